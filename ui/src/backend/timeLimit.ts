/**
 * How long the interface waits on a one-shot backend read or mutation, or for
 * the backend to accept a signed-in user, before that counts as failed. Long
 * enough for a slow but working connection, short enough that a press made
 * offline still feels like an answer to the press.
 */
export const backendReadLimitMs = 5_000;

/** A wait that ran out; its text names what did not answer and the limit. */
export class TimeLimitExpired extends Error {
  constructor(what: string, limitMs: number) {
    super(`${what} did not answer within ${limitMs} ms`);
    this.name = 'TimeLimitExpired';
  }
}

/**
 * Settles as `start`'s work does, or fails with `TimeLimitExpired` once
 * `limitMs` have passed. The work is told through the signal, so it can drop
 * what it holds: an answer arriving later must not act on anything.
 */
export function withinTimeLimit<T>(
  limitMs: number,
  what: string,
  start: (signal: AbortSignal) => Promise<T>,
): Promise<T> {
  const expiry = new AbortController();
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => {
      expiry.abort();
      reject(new TimeLimitExpired(what, limitMs));
    }, limitMs);
    let work: Promise<T>;
    try {
      work = Promise.resolve(start(expiry.signal));
    } catch (error) {
      work = Promise.reject(error);
    }
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}
