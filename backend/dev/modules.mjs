// Module maps in the shape convex-test expects from `import.meta.glob`: the
// key carries the path (convex-test finds the root by its "_generated" folder),
// the value loads the module.
import { readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const backendDir = join(dirname(fileURLToPath(import.meta.url)), '..');

function collect(dir, accept) {
  const out = {};
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.parentPath ?? entry.path, entry.name);
    if (accept(entry.name)) out[path] = () => import(pathToFileURL(path).href);
  }
  return out;
}

const isSource = (name) => !name.endsWith('.d.ts') && /\.(ts|js|mjs)$/.test(name);

export const appModules = () => collect(join(backendDir, 'convex'), isSource);

// A component package's functions and schema, as its package ships them.
function componentOf(packageName, from = import.meta.url) {
  const require = createRequire(from);
  const clientEntry = require.resolve(packageName);
  const componentDir = join(dirname(clientEntry), '..', 'component');
  return {
    clientEntry,
    modules: collect(componentDir, (name) => name.endsWith('.js')),
    schemaUrl: pathToFileURL(join(componentDir, 'schema.js')).href,
  };
}

/**
 * The components convex/convex.config.ts uses, with the ones they use in
 * turn, by their mount path ("rateLimiter/batchWorker").
 */
export function installedComponents() {
  const rateLimiter = componentOf('@convex-dev/rate-limiter');
  return {
    betterAuth: componentOf('@convex-dev/better-auth'),
    rateLimiter,
    'rateLimiter/batchWorker': componentOf('@convex-dev/batch-worker', pathToFileURL(rateLimiter.clientEntry)),
  };
}
