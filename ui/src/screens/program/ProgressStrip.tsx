import type { CSSProperties } from 'react';

import { texts } from '../../i18n/texts';
import type { InstallProgress } from '../../native/commands';
import type { BusyPhase } from './actionLabel';
import { progressFigures, progressPercent } from './sizes';

/** Shown instead of the status line while an install of this program reports progress. */
export function ProgressStrip({ progress, busy }: { progress: InstallProgress; busy: BusyPhase }) {
  const installing = progress.phase === 'install';
  // Unpacking and downloads of unknown size have no honest percent: a sweep instead.
  const sweeping = installing || !(progress.total > 0);
  const percent = progressPercent(progress);
  const label = installing
    ? texts.program.installingPhase
    : busy === 'updating'
      ? texts.program.downloadingUpdate
      : texts.program.downloadingInstall;
  return (
    <div className="progress-strip" data-phase={progress.phase}>
      <div className="progress-head">
        <span className="progress-label">{label}</span>
        {!installing && <span className="progress-figures">{progressFigures(progress)}</span>}
      </div>
      <div
        className={`progress-track${sweeping ? ' is-sweeping' : ''}`}
        role="progressbar"
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={sweeping ? undefined : Math.floor(percent)}
      >
        <div className="progress-fill" style={{ width: sweeping ? '100%' : `${percent}%` } as CSSProperties} />
      </div>
    </div>
  );
}
