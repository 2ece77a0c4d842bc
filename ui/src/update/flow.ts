import { withinTimeLimit } from '../backend/timeLimit';
import { logFailure } from '../native/bridge';
import { runningGames } from '../native/runningGames';
import { report } from '../telemetry/telemetry';
import { devChannelHeaders } from './devHeaders';
import type { ProgramChange } from '../native/commands';
import {
  checkForUpdate,
  downloadAndInstall,
  downloadUpdate,
  installDownloaded,
  programChanges,
  restartLauncher,
  stopWaiting,
  type ChannelMessage,
  type UpdateHandle,
} from './nativeUpdater';
import { percentTracker } from './progress';
import { getUpdateState, resetUpdateStateForTests, setUpdateState } from './updateState';

/**
 * The native check's own limit on its request: a backend that accepts the
 * connection and never answers must not hold the boot gate. Ten seconds is
 * several times a slow connection's answer to a small JSON request.
 */
export const updateCheckLimitMs = 10_000;
// The native side's limit normally ends the check with its own error text; this
// one also covers a check command that never answers at all.
const checkGraceMs = 2_000;

async function check(): Promise<UpdateHandle | null> {
  const headers = await devChannelHeaders();
  return withinTimeLimit(updateCheckLimitMs + checkGraceMs, 'updater.check', () =>
    checkForUpdate(headers, updateCheckLimitMs),
  );
}

export type HandOffChoice = 'wait' | 'cancel' | 'later';

let answerHandOff: ((choice: HandOffChoice) => void) | null = null;

function askHandOff(changes: ProgramChange[]): Promise<HandOffChoice> {
  setUpdateState({ handOff: { changes, step: 'choosing' } });
  return new Promise((resolve) => {
    answerHandOff = resolve;
  });
}

/** The user's answer while program changes hold the update back. */
export function chooseHandOff(choice: HandOffChoice): void {
  const answer = answerHandOff;
  answerHandOff = null;
  answer?.(choice);
}

/** Ends the native wait for program changes; the user is asked again. */
export function stopWaitingForPrograms(): void {
  if (getUpdateState().handOff?.step !== 'waiting') return;
  stopWaiting().catch((error) => logFailure('stopping the update wait failed:', error));
}

/**
 * The update while programs change natively. The page that pauses, resumes and
 * cancels their downloads is hidden, so the user chooses here: cancel the
 * downloads, wait for them (never for a paused one), or not update now. Short
 * uninstalls alone are waited for without asking first. Any wait can be
 * stopped; the user is then asked again with the changes still running.
 */
async function installPastProgramChanges(
  handle: UpdateHandle,
  first: ProgramChange[],
  onMessage: (message: ChannelMessage) => void,
): Promise<'handed' | 'later'> {
  let changes = first;
  let downloaded = false;
  for (let round = 0; ; round++) {
    const onlyUninstalls = changes.every((change) => change.change === 'uninstall');
    const choice = round === 0 && onlyUninstalls ? 'wait' : await askHandOff(changes);
    if (choice === 'later') return 'later';
    if (!downloaded) {
      setUpdateState({ handOff: { changes, step: 'downloading' } });
      await downloadUpdate(handle, onMessage);
      downloaded = true;
    }
    setUpdateState({ handOff: { changes, step: 'waiting' } });
    try {
      await installDownloaded(handle, choice);
      return 'handed';
    } catch (error) {
      changes = await programChanges();
      if (changes.length === 0) throw error;
      logFailure('update held back by program changes:', error);
    }
  }
}

/** Installs `handle` and restarts; 'later' when the user put it off. */
async function install(handle: UpdateHandle): Promise<'restarting' | 'later'> {
  const onMessage = percentTracker((percent) => setUpdateState({ percent }));
  const changes = await programChanges();
  if (changes.length === 0) {
    await downloadAndInstall(handle, onMessage);
  } else {
    try {
      if ((await installPastProgramChanges(handle, changes, onMessage)) === 'later') return 'later';
    } finally {
      answerHandOff = null;
      setUpdateState({ handOff: null });
    }
  }
  await restartLauncher();
  return 'restarting';
}

let startup: Promise<void> | null = null;

/** The mandatory update at start, once per process; any failure opens the gate. */
export function runStartupUpdate(): Promise<void> {
  startup ??= (async () => {
    try {
      const handle = await check();
      setUpdateState({ lastChecked: Date.now() });
      if (!handle) {
        setUpdateState({ boot: 'ready' });
        return;
      }
      setUpdateState({ boot: 'updating', percent: 0 });
      if ((await install(handle)) === 'later') setUpdateState({ boot: 'ready' });
    } catch (error) {
      logFailure('startup update check failed:', error);
      report({ severity: 'warning', area: 'update', code: 'startup_update_check_failed', message: error });
      setUpdateState({ boot: 'ready' });
    }
  })();
  return startup;
}

// A check already running is neither awaited nor refused: the flag only
// disables the settings button, so an hourly check may overlap a manual one.
export async function checkNow(): Promise<void> {
  setUpdateState({ checking: true });
  try {
    const handle = await check();
    setUpdateState({ available: handle, lastChecked: Date.now() });
  } catch (error) {
    logFailure('update check failed:', error);
    report({ severity: 'warning', area: 'update', code: 'update_check_failed', message: error });
  } finally {
    setUpdateState({ checking: false });
  }
}

/**
 * The update the user starts: installing restarts the launcher, and with it
 * the relay, so while games are registered the user is asked first, naming
 * them. Only the hourly check's offer leads here; the start-up update runs
 * before any game can have registered.
 */
export async function installNow(): Promise<void> {
  const { available, installing, askingGames } = getUpdateState();
  if (!available || installing || askingGames) return;
  const games = await runningGames();
  if (games.length > 0) {
    setUpdateState({ askingGames: games });
    return;
  }
  await installAvailable();
}

/** The user saw the running games and installs anyway. */
export async function confirmInstall(): Promise<void> {
  if (!getUpdateState().askingGames) return;
  setUpdateState({ askingGames: null });
  await installAvailable();
}

export function cancelInstall(): void {
  setUpdateState({ askingGames: null });
}

async function installAvailable(): Promise<void> {
  const { available, installing } = getUpdateState();
  if (!available || installing) return;
  setUpdateState({ installing: true, percent: 0 });
  try {
    if ((await install(available)) === 'later') setUpdateState({ installing: false });
  } catch (error) {
    logFailure('update install failed:', error);
    report({
      severity: 'error',
      area: 'update',
      code: 'update_install_failed',
      message: error,
      context: { version: available.version },
    });
    setUpdateState({ installing: false });
  }
}

export function resetUpdaterForTests(): void {
  startup = null;
  answerHandOff = null;
  resetUpdateStateForTests();
}
