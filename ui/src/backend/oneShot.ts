import { getFunctionName, type FunctionArgs, type FunctionReference, type FunctionReturnType } from 'convex/server';

import { backend } from './clients';
import { backendReadLimitMs, withinTimeLimit } from './timeLimit';

/**
 * One answer of a query, not a subscription, failing after the read time limit.
 * The client would otherwise keep an unanswered read waiting for the connection
 * to come back; here the expiry drops it, so a late answer acts on nothing.
 */
export function readOnce<Query extends FunctionReference<'query'>>(
  query: Query,
  args: FunctionArgs<Query>,
): Promise<FunctionReturnType<Query>> {
  return withinTimeLimit(backendReadLimitMs, getFunctionName(query), (expired) => {
    const watch = backend.watchQuery(query as FunctionReference<'query'>, args);
    return new Promise((resolve, reject) => {
      const answer = () => {
        try {
          const result = watch.localQueryResult();
          if (result === undefined) return false;
          resolve(result);
        } catch (error) {
          reject(error);
        }
        return true;
      };
      // A read another part of the page subscribes to already holds its answer.
      if (answer()) return;
      const stop = watch.onUpdate(() => {
        if (answer()) stop();
      });
      expired.addEventListener('abort', stop);
    });
  });
}

/** A mutation failing after the same limit; a queued one may still run once the connection returns. */
export function mutateOnce<Mutation extends FunctionReference<'mutation'>>(
  mutation: Mutation,
  args: FunctionArgs<Mutation>,
): Promise<FunctionReturnType<Mutation>> {
  return withinTimeLimit(backendReadLimitMs, getFunctionName(mutation), () => backend.mutation(mutation, args));
}
