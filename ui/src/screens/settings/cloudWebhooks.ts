import { useAction, useMutation, useQuery } from 'convex/react';
import { makeFunctionReference } from 'convex/server';

import { useBackendOff } from '../../backend/backendOff';
import { settings } from '../../backend/settings';

export type SignatureFormat = 'hex' | 'sha256=hex' | 'base64';
export const signatureFormats: SignatureFormat[] = ['hex', 'sha256=hex', 'base64'];

export type CloudAddress = {
  createdAt: number;
  signed: boolean;
  signatureHeader: string | null;
  signatureFormat: SignatureFormat | null;
  stored: number;
  dropped: number;
};

export type SigningArgs = { secret: string | null; signatureHeader: string; signatureFormat: SignatureFormat };

const myAddress = makeFunctionReference<'query', Record<string, never>, CloudAddress | null>('cloudHooks:myAddress');
const newAddress = makeFunctionReference<'action', Record<string, never>, { token: string }>('cloudHooks:newAddress');
const setSigning = makeFunctionReference<'mutation', SigningArgs, null>('cloudHooks:setSigning');

/** Senders add the game's slug and the event path after it. */
export const cloudAddressOf = (token: string) => `${settings.backendSiteUrl}/hooks/${token}/`;

/** The shortest shared secret taken; the backend refuses shorter ones too. */
export const MIN_SECRET_LENGTH = 16;

export function useCloudWebhooks(signedIn: boolean) {
  const off = useBackendOff();
  const address = useQuery(myAddress, signedIn && !off ? {} : 'skip');
  const makeAddress = useAction(newAddress);
  const saveSigning = useMutation(setSigning);
  return {
    address,
    makeAddress: () => makeAddress({}),
    saveSigning: (args: SigningArgs) => saveSigning(args),
  };
}
