import { accountLabel, authErrorText } from './accountText';

test.each([
  ['INVALID_EMAIL_OR_PASSWORD', 'Email or password is incorrect.'],
  ['INVALID_PASSWORD', 'Email or password is incorrect.'],
  ['USER_NOT_FOUND', 'Email or password is incorrect.'],
  ['USER_ALREADY_EXISTS', 'An account with this email already exists. Try logging in instead.'],
  ['USER_ALREADY_EXISTS_USE_ANOTHER_EMAIL', 'An account with this email already exists. Try logging in instead.'],
  ['EMAIL_NOT_VERIFIED', 'Please confirm your email first - check your inbox for the link.'],
  ['PASSWORD_TOO_SHORT', 'Your password must be at least 8 characters.'],
  ['RATE_LIMITED', 'Something went wrong. Please try again.'],
  ['toString', 'Something went wrong. Please try again.'],
  [undefined, 'Something went wrong. Please try again.'],
])('error code %s shows its text', (code, text) => {
  expect(authErrorText(code)).toBe(text);
});

test.each([
  [{ name: 'mira', email: 'mira@example.com' }, 'M', 'mira'],
  [{ name: '', email: 'zed@example.com' }, 'Z', 'zed@example.com'],
  [{ name: '  ', email: 'ola@example.com' }, 'O', 'ola@example.com'],
  [{ name: 'élodie', email: 'e@example.com' }, 'É', 'élodie'],
])('user %o is shown as %s / %s', (user, initial, label) => {
  expect(accountLabel({ id: 'u1', ...user })).toEqual({ initial, label });
});
