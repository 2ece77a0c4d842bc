import { makeFunctionReference } from 'convex/server';

import { mutateOnce } from '../backend/oneShot';

const issueLauncherChannelToken = makeFunctionReference<'mutation', Record<string, never>, unknown>(
  'devTesters:issueLauncherChannelToken',
);

/** The backend's answer for the signed-in user; only dev testers get a token. */
export function mintChannelToken(): Promise<unknown> {
  return mutateOnce(issueLauncherChannelToken, {});
}
