import { signOut } from '../../backend/authOperations';
import { useSignInSession } from '../../backend/session';
import { texts } from '../../i18n/texts';
import { useLoginDialog } from '../shell/loginDialogState';

export function AccountPanel() {
  const { session } = useSignInSession();
  const { openLogin } = useLoginDialog();
  return (
    <section className="page-panel settings-panel">
      <h2 className="page-heading">{texts.settings.accountHeading}</h2>
      {session ? (
        <div className="settings-row">
          <div>
            <div className="settings-caption">{texts.settings.signedInAs}</div>
            <div className="settings-email">{session.user.email}</div>
          </div>
          <button className="settings-button is-quiet" onClick={() => void signOut()}>
            {texts.settings.signOut}
          </button>
        </div>
      ) : (
        <div className="settings-row">
          <div>{texts.settings.signedOut}</div>
          <button className="settings-button is-primary" onClick={openLogin}>
            {texts.settings.signIn}
          </button>
        </div>
      )}
    </section>
  );
}
