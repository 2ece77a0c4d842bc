import { convexClient, crossDomainClient } from '@convex-dev/better-auth/client/plugins';
import { createAuthClient } from 'better-auth/react';
import { ConvexReactClient } from 'convex/react';

import { authBaseUrl, settings } from './settings';

// The page lives on zandori://localhost while the auth service answers on
// another site, where the browser would not send its SameSite cookies. The
// cross-domain plugin keeps the service's cookies in the web view's local
// storage (persistent under the launcher's data folder) and sends them in a
// request header instead, with the page's origin trusted by the service.
export const backend = new ConvexReactClient(settings.backendUrl);

export const authClient = createAuthClient({
  baseURL: authBaseUrl,
  plugins: [convexClient(), crossDomainClient({ storagePrefix: 'zandori.auth' })],
});

export type AuthClient = typeof authClient;
