// Brings up the local deployment: data folder and secrets, the site server
// (its address is the auth issuer, so it is bound first), the functions, the
// seed, then the deployment address.
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { resolve } from 'node:path';
import { createCloudServer } from './cloud.mjs';
import { startCrons } from './crons.mjs';
import { Deployment } from './deployment.mjs';
import { listen } from './http-util.mjs';
import { createVerifier } from './identity.mjs';
import { startMailProvider } from './mail-provider.mjs';
import { createRuntime } from './runtime.mjs';
import { loadOrCreateSecrets } from './secrets.mjs';
import { seed } from './seed.mjs';
import { siteHandler } from './site.mjs';
import { Store } from './store.mjs';

export const DEFAULTS = {
  cloudPort: 3210,
  sitePort: 3211,
  allowedOrigins: ['zandori://localhost'],
};

export async function startHost(options) {
  const log = options.log ?? ((line) => console.log(`[backend] ${line}`));
  const dataDir = resolve(options.dataDir);
  mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const packagesDir = options.packagesDir ? resolve(options.packagesDir) : null;

  // The site port is bound first because its address is part of the
  // functions' environment; until they are loaded, callers (who may know the
  // default port) are told to come back rather than left without an answer.
  let handleSite = (request, response) => {
    response.writeHead(503, { 'content-type': 'text/plain; charset=utf-8', 'retry-after': '1' });
    response.end('starting');
  };
  const site = createServer((request, response) => handleSite(request, response));
  const sitePort = await listen(site, options.sitePort ?? DEFAULTS.sitePort);
  const siteUrl = `http://127.0.0.1:${sitePort}`;

  const secrets = loadOrCreateSecrets(dataDir);
  const mail = await startMailProvider({ dataDir, apiKey: secrets.RESEND_API_KEY, log });
  // The settings a hosted deployment gets with `npx convex env set`; here the
  // website is the host's own stand-in pages and mail goes to the stand-in.
  Object.assign(process.env, secrets, {
    CONVEX_SITE_URL: siteUrl,
    WEBSITE_URL: siteUrl,
    MAIL_FROM: 'Zandori <account@zandori.localhost>',
    RESEND_BASE_URL: mail.url,
  });
  const runtime = await createRuntime();
  const store = new Store(dataDir);
  const saved = store.load();
  if (saved) runtime.restore(saved);
  const deployment = new Deployment({ runtime, store, log });
  handleSite = siteHandler({ deployment, packagesDir, siteUrl, log });

  await seed(deployment, { packagesDir, siteUrl, log });
  const crons = await startCrons({ deployment, log });
  const verify = await createVerifier();
  const cloud = createCloudServer({
    deployment,
    verify,
    allowedOrigins: options.allowedOrigins ?? DEFAULTS.allowedOrigins,
    log,
    now: options.now,
  });
  const cloudPort = await listen(cloud, options.cloudPort ?? DEFAULTS.cloudPort);
  const cloudUrl = `http://127.0.0.1:${cloudPort}`;
  process.env.CONVEX_CLOUD_URL = cloudUrl;

  return {
    cloudUrl,
    siteUrl,
    dataDir,
    mail,
    deployment,
    async close() {
      crons.stop();
      cloud.closeAll();
      for (const session of deployment.sessions) session.close();
      await Promise.all([
        mail.close(),
        ...[cloud, site].map(
          (server) =>
            new Promise((done) => {
              server.close(() => done());
              server.closeAllConnections?.();
            }),
        ),
      ]);
    },
  };
}
