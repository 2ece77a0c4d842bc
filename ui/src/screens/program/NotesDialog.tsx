import type { CSSProperties } from 'react';

import { texts } from '../../i18n/texts';
import { Modal, ModalTitle } from '../shell/Modal';
import type { LatestRelease } from './installTarget';

export function NotesDialog({ latest, accent, onClose }: { latest: LatestRelease; accent: string; onClose(): void }) {
  return (
    <Modal
      onClose={onClose}
      overlayClassName="notes-backdrop"
      className="notes-box"
      // Drawn outside the program page, so its colour is handed over.
      style={{ '--accent': accent } as CSSProperties}
    >
      <header className="notes-head">
        <ModalTitle>
          {texts.program.patchHeading} · v{latest.version}
        </ModalTitle>
        <button className="notes-close" onClick={onClose}>
          {texts.program.close}
        </button>
      </header>
      <div className="notes-body">{latest.releaseNotes}</div>
    </Modal>
  );
}
