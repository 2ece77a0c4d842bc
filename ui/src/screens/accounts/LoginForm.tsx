import { useRef, useState, type FormEvent } from 'react';

import { signIn, signUp, type AuthOutcome } from '../../backend/authOperations';
import { texts } from '../../i18n/texts';
import { ModalTitle } from '../shell/Modal';
import { authErrorText } from './accountText';
import { openForgotPassword, openPrivacyPolicy } from './externalLinks';

export interface LoginValues {
  mode: 'login' | 'signup';
  name: string;
  email: string;
  password: string;
}

const minPasswordLength = 8;

function outcomeText(outcome: AuthOutcome): string | null {
  if (outcome.ok) return null;
  return 'network' in outcome ? texts.auth.errors.network : authErrorText(outcome.code);
}

interface Props {
  values: LoginValues;
  onChange(values: LoginValues): void;
  onConfirmationSent(address: string): void;
}

/** The log-in and create-account screen; the mode switch keeps what was typed. */
export function LoginForm({ values, onChange, onConfirmationSent }: Props) {
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const password = useRef<HTMLInputElement>(null);
  const signup = values.mode === 'signup';
  const a = texts.auth;

  const set = (field: 'name' | 'email' | 'password', value: string) => {
    if (field === 'password') password.current?.setCustomValidity('');
    onChange({ ...values, [field]: value });
  };

  // The browser enforces a minimum length only on typed values, so it is
  // checked here too: a short password never reaches the service.
  const valid = (form: HTMLFormElement) => {
    const tooShort = values.password.length > 0 && values.password.length < minPasswordLength;
    password.current?.setCustomValidity(tooShort ? a.errors.weakPassword : '');
    return form.reportValidity();
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (submitting || !valid(event.currentTarget)) return;
    setError(null);
    setSubmitting(true);
    const { name, email } = values;
    const outcome = signup ? await signUp(name, email, values.password) : await signIn(email, values.password);
    setError(outcomeText(outcome));
    // A successful sign-in closes the dialog through the new session.
    if (signup && outcome.ok) onConfirmationSent(email);
    setSubmitting(false);
  };

  const switchMode = () => {
    setError(null);
    onChange({ ...values, mode: signup ? 'login' : 'signup' });
  };

  return (
    <form className="login-screen" onSubmit={submit} noValidate>
      <div className="login-head">
        <div className="login-eyebrow">{signup ? a.eyebrowSignup : a.eyebrowLogin}</div>
        <ModalTitle className="login-title">{signup ? a.titleSignup : a.titleLogin}</ModalTitle>
        <p className="login-subtitle">{signup ? a.subtitleSignup : a.subtitleLogin}</p>
      </div>
      {signup && (
        <label className="login-field">
          <span>{a.nameLabel}</span>
          <input
            name="name"
            autoComplete="nickname"
            required
            value={values.name}
            onChange={(e) => set('name', e.target.value)}
          />
        </label>
      )}
      <label className="login-field">
        <span>{a.emailLabel}</span>
        <input
          name="email"
          type="email"
          autoComplete={signup ? 'email' : 'username'}
          required
          value={values.email}
          onChange={(e) => set('email', e.target.value)}
        />
      </label>
      <label className="login-field">
        <span>{a.passwordLabel}</span>
        <input
          ref={password}
          name="password"
          type="password"
          autoComplete={signup ? 'new-password' : 'current-password'}
          required
          minLength={minPasswordLength}
          value={values.password}
          onChange={(e) => set('password', e.target.value)}
        />
      </label>
      {signup && <small className="login-hint login-password-hint">{a.passwordHint}</small>}
      {signup ? (
        <p className="login-legal">
          {a.legalPrefix}{' '}
          <button type="button" className="login-link" onClick={openPrivacyPolicy}>
            {a.legalLink}
          </button>
          {a.legalSuffix}
        </p>
      ) : (
        <button type="button" className="login-link login-forgot" onClick={openForgotPassword}>
          {a.forgotPassword}
        </button>
      )}
      {error && (
        <p className="login-error" role="alert">
          {error}
        </p>
      )}
      <button type="submit" className="login-submit" disabled={submitting}>
        {submitting ? (
          <>
            <span className="spinner spinner-small" />
            {a.submitting}
          </>
        ) : signup ? (
          a.submitSignup
        ) : (
          a.submitLogin
        )}
      </button>
      <p className="login-switch">
        {signup ? a.switchToLogin : a.switchToSignup}{' '}
        <button type="button" className="login-link" onClick={switchMode}>
          {signup ? a.switchToLoginAction : a.switchToSignupAction}
        </button>
      </p>
    </form>
  );
}
