// A deployment reads its settings from environment variables set with
// `npx convex env set NAME value`. A missing one fails the request that needs
// it, naming the variable, rather than falling back to an address or sender
// that does not exist.
export class MissingEnvironmentVariable extends Error {
  constructor(name: string, problem: string) {
    super(`Environment variable ${name} ${problem} (npx convex env set ${name} ...)`);
    this.name = 'MissingEnvironmentVariable';
  }
}

const HINTS = {
  BETTER_AUTH_SECRET: 'the auth service signs sessions with it, 32 random characters at least',
  LAUNCHER_CHANNEL_SECRET: 'dev-channel tokens are signed with it, 32 random characters at least',
  WEBSITE_URL: 'the website address whose pages the mails and the interface link to',
  RESEND_API_KEY: "the mail provider's API key",
  MAIL_FROM: 'the sender of account mail, e.g. "Zandori <account@example.com>"',
} as const;

export type RequiredVariable = keyof typeof HINTS;

const MIN_SECRET_LENGTH = 32;
const SECRETS: ReadonlySet<RequiredVariable> = new Set(['BETTER_AUTH_SECRET', 'LAUNCHER_CHANNEL_SECRET']);

/**
 * The setting without surrounding whitespace, which a value piped into `npx
 * convex env set` easily carries and which counts towards no secret's strength.
 */
export function requireEnv(name: RequiredVariable): string {
  const value = process.env[name]?.trim();
  if (value === undefined || value === '') {
    throw new MissingEnvironmentVariable(name, `is not set: ${HINTS[name]}`);
  }
  if (SECRETS.has(name) && value.length < MIN_SECRET_LENGTH) {
    throw new MissingEnvironmentVariable(name, `is shorter than ${MIN_SECRET_LENGTH} characters: ${HINTS[name]}`);
  }
  return value;
}

/** The website address without a trailing slash, so paths can be appended. */
export function websiteUrl(): string {
  return requireEnv('WEBSITE_URL').replace(/\/+$/, '');
}
