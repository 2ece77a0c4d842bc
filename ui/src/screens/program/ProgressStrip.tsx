import { useState, type CSSProperties } from 'react';

import { texts } from '../../i18n/texts';
import type { InstallProgress } from '../../native/commands';
import type { BusyPhase } from './actionLabel';
import { progressFigures, progressPercent } from './sizes';

interface ProgressStripProps {
  progress: InstallProgress;
  busy: BusyPhase;
  /** As the page shows it: a pause takes effect on the press, before its event. */
  paused: boolean;
}

/** Shown instead of the status line while an install of this program reports progress. */
export function ProgressStrip({ progress, busy, paused }: ProgressStripProps) {
  const installing = progress.phase === 'install';
  // The figure went back to 0 once: the line says why for the rest of the download.
  const [startedOver, setStartedOver] = useState(false);
  if (progress.phase === 'restarted' && !startedOver) setStartedOver(true);
  // Unpacking and downloads of unknown size have no honest percent: a sweep
  // instead, which stops while nothing moves.
  const unmeasured = installing || !(progress.total > 0);
  const sweeping = unmeasured && !paused;
  const percent = progressPercent(progress);
  const label = installing
    ? texts.program.installingPhase
    : paused
      ? texts.program.pausedPhase
      : startedOver
        ? texts.program.restartedPhase
        : busy === 'updating'
          ? texts.program.downloadingUpdate
          : texts.program.downloadingInstall;
  return (
    <div className="progress-strip" data-phase={paused ? 'paused' : progress.phase}>
      <div className="progress-head">
        {/* Announces the phase (downloading, paused, installing), never the figures. */}
        <span className="progress-label" role="status">
          {label}
        </span>
        {!installing && <span className="progress-figures">{progressFigures(progress)}</span>}
      </div>
      <div
        className={`progress-track${sweeping ? ' is-sweeping' : ''}`}
        role="progressbar"
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={unmeasured ? undefined : Math.floor(percent)}
      >
        <div className="progress-fill" style={{ width: unmeasured ? '100%' : `${percent}%` } as CSSProperties} />
      </div>
    </div>
  );
}
