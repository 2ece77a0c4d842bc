import { texts } from '../../i18n/texts';
import { Modal, ModalTitle } from '../shell/Modal';

interface UninstallDialogProps {
  name: string;
  /** What the program takes on disk, as the page shows it. */
  size: string;
  onConfirm(): void;
  onClose(): void;
}

/** Asks before anything is removed; Escape or Cancel keep the program. */
export function UninstallDialog({ name, size, onConfirm, onClose }: UninstallDialogProps) {
  const t = texts.program;
  return (
    <Modal onClose={onClose} overlayClassName="backdrop" className="dialog uninstall-dialog">
      <ModalTitle className="dialog-title">{t.uninstallTitle(name)}</ModalTitle>
      <p className="dialog-body">{t.uninstallBody(name, size)}</p>
      <div className="dialog-actions">
        <button className="btn btn-quiet" onClick={onClose}>
          {t.cancel}
        </button>
        <button
          className="btn btn-danger"
          onClick={() => {
            onClose();
            onConfirm();
          }}
        >
          {t.uninstallConfirm}
        </button>
      </div>
    </Modal>
  );
}
