import { httpRouter } from 'convex/server';
import { authComponent, createAuth, LAUNCHER_ORIGIN, trustedOrigins } from './auth';
import { HOOK_PREFIX, receiveHook } from './cloudHookInbox';
import { launcherUpdate } from './updates';

const http = httpRouter();

// Registered lazily: building the auth service reads the deployment's
// settings, which must fail the request that needs them, not the deploy. A
// CORS preflight only answers which origins may ask; without WEBSITE_URL the
// request that follows fails and names it.
authComponent.registerRoutesLazy(http, createAuth, {
  cors: { allowedOrigins: [LAUNCHER_ORIGIN] },
  trustedOrigins: async () => (process.env.WEBSITE_URL ? trustedOrigins() : [LAUNCHER_ORIGIN]),
});

http.route({ pathPrefix: '/updates/launcher/', method: 'GET', handler: launcherUpdate });
http.route({ pathPrefix: HOOK_PREFIX, method: 'POST', handler: receiveHook });

export default http;
