import { useQuery } from 'convex/react';
import { makeFunctionReference } from 'convex/server';

const amIDevTester = makeFunctionReference<'query', Record<string, never>, unknown>('devTesters:amIDevTester');

/** Only a literal `true` marks a dev tester; `ask` false skips the subscription. */
export function useDevTester(ask: boolean = true): boolean {
  return useQuery(amIDevTester, ask ? {} : 'skip') === true;
}
