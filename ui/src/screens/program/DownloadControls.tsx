import { texts } from '../../i18n/texts';

interface DownloadControlsProps {
  paused: boolean;
  cancelling: boolean;
  onToggle(): void;
  onCancel(): void;
}

/**
 * One button that reads Pause or Resume, so keyboard focus stays on it when it
 * turns; held buttons stay focusable (aria-disabled) for the same reason.
 */
export function DownloadControls({ paused, cancelling, onToggle, onCancel }: DownloadControlsProps) {
  const t = texts.program;
  return (
    <div className="download-controls" role="group" aria-label={t.downloadControls}>
      <button type="button" className="btn btn-quiet" aria-disabled={cancelling} onClick={onToggle}>
        {paused ? t.resumeDownload : t.pauseDownload}
      </button>
      <button type="button" className="btn btn-quiet" aria-disabled={cancelling} onClick={onCancel}>
        {t.cancelDownload}
      </button>
    </div>
  );
}
