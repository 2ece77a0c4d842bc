import { logFailure } from '../native/bridge';
import { endBackendAuth, resumeBackendAuth } from './backendAuth';
import { authClient } from './clients';
import { expectNewSession } from './session';

/** What an auth request came to: done, refused with the service's code, or unreachable. */
export type AuthOutcome = { ok: true } | { ok: false; code: string | undefined } | { ok: false; network: true };

type Answer = { error?: { code?: string; message?: string; status?: number } | null };

async function settle(request: () => Promise<Answer>, onSuccess?: () => void): Promise<AuthOutcome> {
  let answer: Answer;
  try {
    answer = await request();
  } catch (error) {
    logFailure('auth request failed:', error);
    return { ok: false, network: true };
  }
  if (answer.error) {
    logFailure('auth request refused:', answer.error.code ?? `status ${answer.error.status}`);
    return { ok: false, code: answer.error.code };
  }
  onSuccess?.();
  return { ok: true };
}

const newSession = () => {
  resumeBackendAuth();
  expectNewSession();
};

export function signIn(email: string, password: string): Promise<AuthOutcome> {
  return settle(() => authClient.signIn.email({ email, password }), newSession);
}

// The confirmation link leads to the website's account page.
export function signUp(name: string, email: string, password: string): Promise<AuthOutcome> {
  return settle(() => authClient.signUp.email({ name, email, password, callbackURL: '/account' }), newSession);
}

export async function signOut(): Promise<AuthOutcome> {
  endBackendAuth();
  const outcome = await settle(() => authClient.signOut());
  if (!outcome.ok) resumeBackendAuth();
  return outcome;
}
