import { useQuery } from 'convex/react';
import { makeFunctionReference } from 'convex/server';

import { useBackendOff } from '../backend/backendOff';

const amIDevTester = makeFunctionReference<'query', Record<string, never>, unknown>('devTesters:amIDevTester');

/** Only a literal `true` marks a dev tester; `ask` false, or a region without the backend, skips the subscription. */
export function useDevTester(ask: boolean = true): boolean {
  const off = useBackendOff();
  return useQuery(amIDevTester, ask && !off ? {} : 'skip') === true;
}
