import { useEffect, useState } from 'react';

import { programs } from '../../catalogue/programs';
import { texts } from '../../i18n/texts';
import { inLauncher } from '../../native/bridge';
import { listen, type InstallProgress, type ProgramChange } from '../../native/commands';
import { chooseHandOff, stopWaitingForPrograms } from '../../update/flow';
import type { HandOff } from '../../update/updateState';

const nameOf = (slug: string) => programs.find((program) => program.slug === slug)?.name ?? slug;

/** The last `install-progress` payload of each program since the screen appeared. */
function useProgressBySlug(): Record<string, InstallProgress> {
  const [progress, setProgress] = useState<Record<string, InstallProgress>>({});
  useEffect(() => {
    if (!inLauncher()) return;
    return listen('install-progress', ({ payload }) =>
      setProgress((current) => ({ ...current, [payload.slug]: payload })),
    );
  }, []);
  return progress;
}

function statusOf(change: ProgramChange, progress: InstallProgress | undefined): string {
  const t = texts.update;
  if (change.change === 'uninstall') return t.changeUninstalling;
  if (progress ? progress.phase === 'paused' : change.paused) return t.changePaused;
  if (progress?.phase === 'install' || progress?.phase === 'done') return t.changeInstalling;
  if (progress && progress.total > 0) {
    return t.changeDownloaded(Math.min(100, Math.floor((progress.downloaded / progress.total) * 100)));
  }
  return t.changeDownloading;
}

/**
 * Names the program changes that hold the update back, with their progress,
 * and lets the user cancel the downloads, wait for them, put the update off,
 * or stop a wait.
 */
export function UpdateHandOff({ handOff }: { handOff: HandOff }) {
  const progress = useProgressBySlug();
  const t = texts.update;
  const { changes, step } = handOff;
  const anyPaused = changes.some(
    (change) => (progress[change.slug]?.phase ?? (change.paused ? 'paused' : '')) === 'paused',
  );
  const anyDownload = changes.some((change) => change.change === 'install');
  return (
    <section className="update-hand-off" aria-label={t.heldTitle}>
      <div className="boot-line">{step === 'waiting' ? t.waitingTitle : t.heldTitle}</div>
      <ul className="update-hand-off-list">
        {changes.map((change) => (
          <li key={change.slug}>
            <span className="update-hand-off-name">{nameOf(change.slug)}</span>
            <span className="update-hand-off-status">{statusOf(change, progress[change.slug])}</span>
          </li>
        ))}
      </ul>
      {step === 'choosing' && (
        <>
          <div className="boot-note">{t.heldBody}</div>
          {anyPaused && <div className="boot-note">{t.pausedNotWaited}</div>}
          <div className="update-hand-off-actions">
            {anyDownload && (
              <button type="button" className="btn btn-danger" onClick={() => chooseHandOff('cancel')}>
                {t.cancelAndUpdate}
              </button>
            )}
            {!anyPaused && (
              <button type="button" className="btn btn-quiet" onClick={() => chooseHandOff('wait')}>
                {t.waitAndUpdate}
              </button>
            )}
            <button type="button" className="btn btn-quiet" onClick={() => chooseHandOff('later')}>
              {t.updateLater}
            </button>
          </div>
        </>
      )}
      {step === 'waiting' && (
        <div className="update-hand-off-actions">
          <button type="button" className="btn btn-quiet" onClick={stopWaitingForPrograms}>
            {t.stopWaiting}
          </button>
        </div>
      )}
    </section>
  );
}
