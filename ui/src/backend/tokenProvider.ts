/** One answer of GET /convex/token; a missing token means none. */
export type TokenRequest = () => Promise<{ data?: { token?: string | null } | null }>;

export interface TokenProvider {
  fetchAccessToken(args: { forceRefreshToken: boolean }): Promise<string | null>;
  cached(): string | null;
  drop(): void;
  subscribe(listener: () => void): () => void;
}

/**
 * Gives the backend client its credential: a cached token unless a fresh one
 * is forced, and only one token request on the wire for concurrent callers.
 */
export function createTokenProvider(request: TokenRequest): TokenProvider {
  let cached: string | null = null;
  let inFlight: Promise<string | null> | null = null;
  const listeners = new Set<() => void>();

  const setCached = (token: string | null) => {
    if (token === cached) return;
    cached = token;
    listeners.forEach((listener) => listener());
  };

  return {
    fetchAccessToken({ forceRefreshToken }) {
      if (!forceRefreshToken && cached !== null) return Promise.resolve(cached);
      if (!forceRefreshToken && inFlight) return inFlight;
      const current = request()
        .then((answer) => answer.data?.token || null)
        .catch(() => null)
        .then((token) => {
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
    drop: () => setCached(null),
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
