// Module maps in the shape convex-test expects from `import.meta.glob`: the
// key carries the path (convex-test finds the root by its "_generated" folder),
// the value loads the module.
import { readdirSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const backendDir = join(dirname(fileURLToPath(import.meta.url)), "..");

function collect(dir, accept) {
  const out = {};
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.parentPath ?? entry.path, entry.name);
    if (accept(entry.name)) out[path] = () => import(pathToFileURL(path).href);
  }
  return out;
}

const isSource = (name) => !name.endsWith(".d.ts") && /\.(ts|js|mjs)$/.test(name);

export const appModules = () => collect(join(backendDir, "convex"), isSource);

export function betterAuthComponent() {
  const require = createRequire(import.meta.url);
  const clientEntry = require.resolve("@convex-dev/better-auth");
  const componentDir = join(dirname(clientEntry), "..", "component");
  return {
    modules: collect(componentDir, (name) => name.endsWith(".js")),
    schemaUrl: pathToFileURL(join(componentDir, "schema.js")).href,
  };
}
