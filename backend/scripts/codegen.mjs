// Writes convex/_generated with the convex CLI's own templates. `npx convex
// codegen` needs a deployment to analyse the functions; these templates do not,
// so this runs offline. Run it after adding or removing a module in convex/.
import { readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { format } from 'node:util';

const here = dirname(fileURLToPath(import.meta.url));
const convexDir = join(here, '..', 'convex');
const templates = join(here, '..', 'node_modules', 'convex', 'dist', 'esm', 'cli', 'codegen_templates');
const load = (name) => import(pathToFileURL(join(templates, name)).href);

const { apiCodegen } = await load('api.js');
const { serverCodegen } = await load('server.js');
const { header } = await load('common.js');

const NOT_FUNCTION_MODULES = new Set(['schema', 'convex.config', 'auth.config']);

function modulePaths(dir, prefix = '') {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === '_generated') continue;
    if (entry.isDirectory()) {
      out.push(...modulePaths(join(dir, entry.name), `${prefix}${entry.name}/`));
    } else if (/\.(ts|js)$/.test(entry.name) && !entry.name.endsWith('.d.ts')) {
      const path = `${prefix}${entry.name}`;
      if (!NOT_FUNCTION_MODULES.has(path.replace(/\.(ts|js)$/, ''))) out.push(path);
    }
  }
  return out.sort();
}

// Each component the app uses (convex/convex.config.ts), by its name there and
// the package whose generated component API types it.
const COMPONENTS = [
  ['betterAuth', '@convex-dev/better-auth'],
  ['rateLimiter', '@convex-dev/rate-limiter'],
];
const components = `\nexport declare const components: {\n${COMPONENTS.map(([name, pkg]) =>
  format(
    '  %s: import(%s).ComponentApi<%s>;\n',
    name,
    JSON.stringify(`${pkg}/_generated/component.js`),
    JSON.stringify(name),
  ),
).join('')}};\n`;

// The templates that need a deployment's analysis are replaced by their
// schema-driven forms, which is what codegen emits for an app with a schema.
const apiJS = `${header('Generated `api` utility.')}
import { anyApi, componentsGeneric } from "convex/server";

export const api = anyApi;
export const internal = anyApi;
export const components = componentsGeneric();
`;
const dataModelDTS = `${header('Generated data model types.')}
import type { DataModelFromSchemaDefinition, DocumentByName, TableNamesInDataModel, SystemTableNames } from "convex/server";
import type { GenericId } from "convex/values";
import schema from "../schema.js";

export type TableNames = TableNamesInDataModel<DataModel>;
export type Doc<TableName extends TableNames> = DocumentByName<DataModel, TableName>;
export type Id<TableName extends TableNames | SystemTableNames> = GenericId<TableName>;
export type DataModel = DataModelFromSchemaDefinition<typeof schema>;
`;

const api = apiCodegen(modulePaths(convexDir), { useTypeScript: false });
const server = serverCodegen({ useTypeScript: false, envVars: undefined });
const out = join(convexDir, '_generated');
writeFileSync(join(out, 'api.d.ts'), api.DTS + components);
writeFileSync(join(out, 'api.js'), apiJS);
writeFileSync(join(out, 'server.d.ts'), server.DTS);
writeFileSync(join(out, 'server.js'), server.JS);
writeFileSync(join(out, 'dataModel.d.ts'), dataModelDTS);
console.log(`wrote ${out}`);
