import { ConvexBetterAuthProvider } from '@convex-dev/better-auth/react';
import type { ComponentProps, ReactNode } from 'react';

import { authClient, backend } from './clients';

// The provider's declared client type leaves out the cross-domain plugin's
// session shape; the client itself is exactly what it drives.
type ProviderAuthClient = ComponentProps<typeof ConvexBetterAuthProvider>['authClient'];

/** The backend client, acting for the signed-in user through the auth client's token. */
export function BackendProvider({ children }: { children: ReactNode }) {
  return (
    <ConvexBetterAuthProvider client={backend} authClient={authClient as unknown as ProviderAuthClient}>
      {children}
    </ConvexBetterAuthProvider>
  );
}
