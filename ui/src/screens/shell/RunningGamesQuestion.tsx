import { texts } from '../../i18n/texts';
import { Modal, ModalTitle } from './Modal';

export interface QuestionAction {
  label: string;
  onPress(): void;
  danger?: boolean;
}

interface Props {
  className: string;
  title: string;
  body: string;
  games: string[];
  /** Escape answers Cancel. */
  onCancel(): void;
  /** After Cancel, in this order. */
  actions: QuestionAction[];
}

/**
 * Asks before the launcher stops relaying to running games, naming them.
 * Drawn above every other layer; only its buttons or Escape (as Cancel) close it.
 */
export function RunningGamesQuestion({ className, title, body, games, onCancel, actions }: Props) {
  return (
    <Modal
      onClose={onCancel}
      closeOnOutsidePress={false}
      overlayClassName="backdrop is-topmost"
      className={`dialog ${className}`}
    >
      <ModalTitle className="dialog-title">{title}</ModalTitle>
      <p className="dialog-body">{body}</p>
      <div className="close-guard-label">{texts.closeGuard.runningHeading}</div>
      <ul className="close-guard-games">
        {games.map((slug) => (
          <li key={slug}>{slug}</li>
        ))}
      </ul>
      <div className="dialog-actions">
        <button className="btn btn-quiet" onClick={onCancel}>
          {texts.closeGuard.cancel}
        </button>
        {actions.map((action) => (
          <button
            key={action.label}
            className={action.danger ? 'btn btn-danger' : 'btn btn-quiet'}
            onClick={action.onPress}
          >
            {action.label}
          </button>
        ))}
      </div>
    </Modal>
  );
}
