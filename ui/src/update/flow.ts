import { withinTimeLimit } from '../backend/timeLimit';
import { logFailure } from '../native/bridge';
import { runningGames } from '../native/runningGames';
import { report } from '../telemetry/telemetry';
import { devChannelHeaders } from './devHeaders';
import { checkForUpdate, downloadAndInstall, restartLauncher, type UpdateHandle } from './nativeUpdater';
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

async function install(handle: UpdateHandle): Promise<void> {
  await downloadAndInstall(
    handle,
    percentTracker((percent) => setUpdateState({ percent })),
  );
  await restartLauncher();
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
      await install(handle);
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
    await install(available);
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
  resetUpdateStateForTests();
}
