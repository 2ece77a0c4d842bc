import { texts } from '../../i18n/texts';
import type { CloseGuard } from './closeGuard';
import { Modal, ModalTitle } from './Modal';

/** Drawn above every other layer; only its buttons or Escape (as Cancel) close it. */
export function CloseGuardDialog({ guard }: { guard: CloseGuard }) {
  const { running } = guard;
  if (!running) return null;
  const t = texts.closeGuard;
  return (
    <Modal
      onClose={guard.cancel}
      closeOnOutsidePress={false}
      overlayClassName="backdrop is-topmost"
      className="dialog close-guard"
    >
      <ModalTitle className="dialog-title">{t.title}</ModalTitle>
      <p className="dialog-body">{t.body(running.length)}</p>
      <div className="close-guard-label">{t.runningHeading}</div>
      <ul className="close-guard-games">
        {running.map((slug) => (
          <li key={slug}>{slug}</li>
        ))}
      </ul>
      <div className="dialog-actions">
        <button className="btn btn-quiet" onClick={guard.cancel}>
          {t.cancel}
        </button>
        <button className="btn btn-quiet" onClick={guard.minimize}>
          {t.minimize}
        </button>
        <button className="btn btn-danger" onClick={guard.confirm}>
          {t.confirm}
        </button>
      </div>
    </Modal>
  );
}
