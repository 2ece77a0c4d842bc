#!/usr/bin/env node
// Runs the local backend: `node dev/host.mjs [--data DIR] [--cloud-port N]
// [--site-port N] [--packages DIR] [--allow-origin ORIGIN]...`
import { parseArgs } from 'node:util';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { register } from 'tsx/esm/api';

register();
const { DEFAULTS, startHost } = await import('./start.mjs');

const backendDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const { values } = parseArgs({
  options: {
    data: { type: 'string', default: process.env.ZANDORI_BACKEND_DATA ?? join(backendDir, '.data') },
    'cloud-port': { type: 'string', default: String(DEFAULTS.cloudPort) },
    'site-port': { type: 'string', default: String(DEFAULTS.sitePort) },
    packages: {
      type: 'string',
      default: process.env.ZANDORI_PACKAGES_DIR ?? join(backendDir, '..', 'build', 'samples', 'packages'),
    },
    'allow-origin': { type: 'string', multiple: true, default: DEFAULTS.allowedOrigins },
  },
});

let host;
try {
  host = await startHost({
    dataDir: values.data,
    cloudPort: Number(values['cloud-port']),
    sitePort: Number(values['site-port']),
    packagesDir: values.packages,
    allowedOrigins: values['allow-origin'],
  });
} catch (error) {
  const reason = error.code === 'EADDRINUSE' ? `port ${error.port} is already in use` : error.stack;
  console.error(`[backend] could not start: ${reason}`);
  process.exit(1);
}
console.log(`[backend] deployment address   ${host.cloudUrl}`);
console.log(`[backend] HTTP-actions address ${host.siteUrl}`);
console.log(`[backend] data folder          ${host.dataDir}`);

// A development server should report a stray failure and keep serving.
process.on('unhandledRejection', (reason) => console.error('[backend] unhandled rejection:', reason));

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, async () => {
    await host.close();
    process.exit(0);
  });
}
