import type { Auth } from 'convex/server';

// Dev-tester rights follow the e-mail address, so only an address the auth
// service has confirmed may grant them.
export async function verifiedEmail(auth: Auth): Promise<string | null> {
  const identity = await auth.getUserIdentity();
  if (identity === null || typeof identity.email !== 'string') return null;
  if (identity.emailVerified === false) return null;
  return identity.email.toLowerCase();
}
