import type { MouseEvent } from 'react';

import { texts } from '../../i18n/catalogue';
import type { LatestRelease } from './installTarget';

export function NotesDialog({ latest, onClose }: { latest: LatestRelease; onClose(): void }) {
  const onBackdrop = (event: MouseEvent) => {
    if (event.target === event.currentTarget) onClose();
  };
  return (
    <div className="notes-backdrop" onMouseDown={onBackdrop}>
      <div className="notes-box" role="dialog" aria-modal="true" aria-label={texts.program.patchHeading}>
        <header className="notes-head">
          <h2>
            {texts.program.patchHeading} · v{latest.version}
          </h2>
          <button className="notes-close" onClick={onClose}>
            {texts.program.close}
          </button>
        </header>
        <div className="notes-body">{latest.releaseNotes}</div>
      </div>
    </div>
  );
}
