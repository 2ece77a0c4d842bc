import { useEffect, useState } from 'react';

import { useSignInSession } from '../../backend/session';
import { texts } from '../../i18n/texts';
import { CloseIcon } from '../shell/icons';
import { useLoginDialog } from '../shell/loginDialogState';
import { Modal } from '../shell/Modal';
import { ConfirmEmail } from './ConfirmEmail';
import { LoginForm, type LoginValues } from './LoginForm';
import './accounts.css';

const emptyValues: LoginValues = { mode: 'login', name: '', email: '', password: '' };

/** The modal for logging in and creating an account; its state ends when it closes. */
export function LoginDialog() {
  const { closeLogin } = useLoginDialog();
  const { session } = useSignInSession();
  const [values, setValues] = useState<LoginValues>(emptyValues);
  const [confirmAddress, setConfirmAddress] = useState<string | null>(null);

  useEffect(() => {
    if (session) closeLogin();
  }, [session, closeLogin]);

  // Only a press that starts outside the card closes: a drag that begins in a
  // field and ends outside must not lose the entered values.
  return (
    <Modal onClose={closeLogin} overlayClassName="backdrop" className="login-card">
      <button className="login-close" aria-label={texts.window.close} title={texts.window.close} onClick={closeLogin}>
        <CloseIcon />
      </button>
      {confirmAddress === null ? (
        <LoginForm values={values} onChange={setValues} onConfirmationSent={setConfirmAddress} />
      ) : (
        <ConfirmEmail
          address={confirmAddress}
          onBack={() => {
            setConfirmAddress(null);
            setValues((current) => ({ ...current, mode: 'login', password: '' }));
          }}
        />
      )}
    </Modal>
  );
}
