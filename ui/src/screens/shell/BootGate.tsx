import type { ReactNode } from 'react';

import { texts } from '../../i18n/texts';
import { useProgramChangesRunning } from '../../update/programChanges';
import type { UpdateState } from '../../update/UpdaterProvider';
import { UpdateHandOff } from './UpdateHandOff';

/** Holds the views back while the start-up check runs or an update installs. */
export function BootGate({ update, children }: { update: UpdateState; children: ReactNode }) {
  const programChanging = useProgramChangesRunning();
  if (update.boot === 'ready' && !update.installing) return <>{children}</>;
  const downloading = update.boot === 'updating' || update.installing;
  const percent = Math.max(0, Math.min(100, update.percent));
  // While program changes hold the update back, their screen tells what happens.
  const step = update.handOff?.step;
  const showsDownload = step === undefined || step === 'downloading';
  return (
    <div className="boot-gate" aria-live="polite">
      <img className="boot-logo" src="/zandori_logo.svg" alt={texts.window.logoAlt} draggable={false} />
      {!downloading && <div className="spinner" role="progressbar" aria-label={texts.update.checking} />}
      {showsDownload && (
        <div className="boot-line">{downloading ? texts.update.downloading : texts.update.checking}</div>
      )}
      {downloading && showsDownload && (
        <>
          <div className="boot-bar" role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
            <div className="boot-bar-fill" style={{ width: `${percent}%` }} />
          </div>
          <div className="boot-percent">{percent}%</div>
          <div className="boot-note">{texts.update.mandatoryNote}</div>
          {programChanging && !update.handOff && <div className="boot-note">{texts.update.waitingForPrograms}</div>}
        </>
      )}
      {update.handOff && <UpdateHandOff handOff={update.handOff} />}
    </div>
  );
}
