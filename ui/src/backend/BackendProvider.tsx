import { ConvexProviderWithAuth } from 'convex/react';
import type { ReactNode } from 'react';

import { useBackendToken } from './backendAuth';
import { backend } from './clients';

/** The backend client, acting for the signed-in user through the auth service's token. */
export function BackendProvider({ children }: { children: ReactNode }) {
  return (
    <ConvexProviderWithAuth client={backend} useAuth={useBackendToken}>
      {children}
    </ConvexProviderWithAuth>
  );
}
