import type { SignInSession } from '../../backend/session';
import { texts } from '../../i18n/texts';

type ErrorKey = keyof typeof texts.auth.errors;

const errorKeys: Record<string, ErrorKey> = {
  INVALID_EMAIL_OR_PASSWORD: 'invalidCredentials',
  INVALID_PASSWORD: 'invalidCredentials',
  USER_NOT_FOUND: 'invalidCredentials',
  USER_ALREADY_EXISTS: 'emailExists',
  USER_ALREADY_EXISTS_USE_ANOTHER_EMAIL: 'emailExists',
  EMAIL_NOT_VERIFIED: 'emailNotVerified',
  PASSWORD_TOO_SHORT: 'weakPassword',
};

/** The text shown for an error code of the auth service; unknown or missing codes get the generic one. */
export function authErrorText(code: string | undefined): string {
  const key = code !== undefined && Object.hasOwn(errorKeys, code) ? errorKeys[code] : 'generic';
  return texts.auth.errors[key];
}

/** How the account button names the user: the name, or the e-mail when the name is empty. */
export function accountLabel(user: SignInSession['user']): { initial: string; label: string } {
  const label = user.name.trim() !== '' ? user.name : user.email;
  return { initial: Array.from(label)[0]?.toUpperCase() ?? '', label };
}
