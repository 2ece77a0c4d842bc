/** One answer of GET /convex/token; a missing token means none. */
export type TokenRequest = () => Promise<{ data?: { token?: string | null } | null }>;

export interface TokenProvider {
  fetchAccessToken(args: { forceRefreshToken: boolean }): Promise<string | null>;
  cached(): string | null;
  drop(): void;
  /** Signing out: no token from now on, not even one already on its way, until `resume`. */
  end(): void;
  resume(): void;
  ended(): boolean;
  subscribe(listener: () => void): () => void;
}

/**
 * Gives the backend client its credential: a cached token unless a fresh one
 * is forced, and only one token request on the wire for concurrent callers.
 */
export function createTokenProvider(request: TokenRequest): TokenProvider {
  let cached: string | null = null;
  let inFlight: Promise<string | null> | null = null;
  let isEnded = false;
  // Answers to requests made before the last `drop` or `end` are not kept.
  let generation = 0;
  const listeners = new Set<() => void>();
  const notify = () => listeners.forEach((listener) => listener());

  const setCached = (token: string | null) => {
    if (token === cached) return;
    cached = token;
    notify();
  };
  const drop = () => {
    generation++;
    inFlight = null;
    setCached(null);
  };

  return {
    fetchAccessToken({ forceRefreshToken }) {
      if (isEnded) return Promise.resolve(null);
      if (!forceRefreshToken && cached !== null) return Promise.resolve(cached);
      if (!forceRefreshToken && inFlight) return inFlight;
      const asked = generation;
      const current = request()
        .then((answer) => answer.data?.token || null)
        .catch(() => null)
        .then((token) => {
          if (asked !== generation) return null;
          setCached(token);
          return token;
        })
        .finally(() => {
          if (inFlight === current) inFlight = null;
        });
      inFlight = current;
      return current;
    },
    cached: () => cached,
    drop,
    end() {
      if (isEnded) return;
      isEnded = true;
      drop();
      notify();
    },
    resume() {
      if (!isEnded) return;
      isEnded = false;
      notify();
    },
    ended: () => isEnded,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
