import { texts } from '../../i18n/catalogue';

export function ConfirmEmail({ address, onBack }: { address: string; onBack(): void }) {
  return (
    <div className="login-screen">
      <div className="login-head">
        <div className="login-eyebrow">{texts.auth.verifyEyebrow}</div>
        <h2 className="login-title">{texts.auth.verifyTitle}</h2>
        <p className="login-subtitle">{texts.auth.verifyBody(address)}</p>
      </div>
      <p className="login-hint">{texts.auth.verifyHint}</p>
      <button className="login-submit" onClick={onBack}>
        {texts.auth.verifyBack}
      </button>
    </div>
  );
}
