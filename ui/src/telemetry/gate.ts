export const windowMs = 60_000;
export const perWindow = 20;

/**
 * Once per distinct event per run, and at most `perWindow` in any `windowMs`.
 * An event turned away by the rate limit is not remembered, so it may pass later.
 */
export function createGate(now: () => number) {
  const accepted = new Set<string>();
  const times: number[] = [];
  return (key: string): boolean => {
    if (accepted.has(key)) return false;
    const at = now();
    while (times.length > 0 && times[0] < at - windowMs) times.shift();
    if (times.length >= perWindow) return false;
    accepted.add(key);
    times.push(at);
    return true;
  };
}
