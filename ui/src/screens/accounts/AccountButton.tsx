import { useState } from 'react';

import { signOut } from '../../backend/authOperations';
import { useSignInSession, type SignInSession } from '../../backend/session';
import { texts } from '../../i18n/texts';
import { useLoginDialog } from '../shell/loginDialogState';
import { useNavigation } from '../shell/viewState';
import { accountLabel } from './accountText';
import { PersonIcon } from './icons';
import './accounts.css';

function AccountMenu({ user, onClose }: { user: SignInSession['user']; onClose(): void }) {
  const { showSettings } = useNavigation();
  return (
    <>
      <div className="account-menu-layer" data-testid="account-menu-layer" onClick={onClose} />
      <div className="account-menu" role="menu">
        <div className="account-menu-head">{texts.nav.signedInAs}</div>
        <div className="account-menu-email">{user.email}</div>
        <button
          className="account-menu-item"
          role="menuitem"
          onClick={() => {
            onClose();
            showSettings();
          }}
        >
          {texts.nav.settings}
        </button>
        <button
          className="account-menu-item"
          role="menuitem"
          onClick={() => {
            onClose();
            void signOut();
          }}
        >
          {texts.nav.signOut}
        </button>
      </div>
    </>
  );
}

/** The title bar's account pill: "Sign in" when signed out, the user and a menu when signed in. */
export function AccountButton() {
  const { session } = useSignInSession();
  const { openLogin } = useLoginDialog();
  const [menuOpen, setMenuOpen] = useState(false);

  if (!session) {
    return (
      <button className="account-pill" onClick={openLogin}>
        <PersonIcon />
        {texts.nav.signIn}
      </button>
    );
  }
  const { initial, label } = accountLabel(session.user);
  return (
    <div className="account">
      <button className="account-pill" aria-expanded={menuOpen} onClick={() => setMenuOpen((open) => !open)}>
        <span className="account-initial">{initial}</span>
        <span className="account-name">{label}</span>
      </button>
      {menuOpen && <AccountMenu user={session.user} onClose={() => setMenuOpen(false)} />}
    </div>
  );
}
