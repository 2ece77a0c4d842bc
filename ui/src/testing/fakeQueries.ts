import type { Watch } from 'convex/react';

type Answer = (name: string, args: unknown) => unknown;

/**
 * A backend client's `watchQuery` whose first answer comes from `answer`
 * (a value, a promise, or a throw). `open` counts the subscriptions still
 * held, so a test sees whether an abandoned read was dropped.
 */
export function fakeWatchQuery(answer: Answer, nameOf: (ref: unknown) => string) {
  const state = { open: 0 };
  const watchQuery = (ref: unknown, args: unknown): Watch<unknown> => {
    let result: { value: unknown } | { error: unknown } | null = null;
    return {
      localQueryResult() {
        if (result === null) return undefined;
        if ('error' in result) throw result.error;
        return result.value;
      },
      onUpdate(callback) {
        let held = true;
        state.open++;
        new Promise((resolve) => resolve(answer(nameOf(ref), args)))
          .then(
            (value) => (result = { value }),
            (error: unknown) => (result = { error }),
          )
          .then(() => held && callback());
        return () => {
          if (held) state.open--;
          held = false;
        };
      },
      journal: () => undefined,
    };
  };
  return { watchQuery, state };
}
