import { texts } from '../../i18n/texts';
import { ModalTitle } from '../shell/Modal';

export function ConfirmEmail({ address, onBack }: { address: string; onBack(): void }) {
  return (
    <div className="login-screen">
      <div className="login-head">
        <div className="login-eyebrow">{texts.auth.verifyEyebrow}</div>
        <ModalTitle className="login-title">{texts.auth.verifyTitle}</ModalTitle>
        <p className="login-subtitle">{texts.auth.verifyBody(address)}</p>
      </div>
      <p className="login-hint">{texts.auth.verifyHint}</p>
      <button className="login-submit" onClick={onBack}>
        {texts.auth.verifyBack}
      </button>
    </div>
  );
}
