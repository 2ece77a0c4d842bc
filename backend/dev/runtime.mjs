// Runs the app's convex/ functions in-process on convex-test and exposes what
// a deployment offers: calling public functions by name, HTTP actions, and
// whole-database snapshots for persistence.
import { AsyncLocalStorage } from 'node:async_hooks';
import { convexTest } from 'convex-test';
import { makeFunctionReference } from 'convex/server';
import { appModules, installedComponents } from './modules.mjs';

export class FunctionNotFound extends Error {}

// convex-test keeps its databases in a context object it never exposes; it is
// the store of an AsyncLocalStorage run, so catching that run hands it over.
async function captureDeploymentState(t) {
  const originalRun = AsyncLocalStorage.prototype.run;
  let state = null;
  AsyncLocalStorage.prototype.run = function run(store, ...rest) {
    if (state === null && store && store.components && store.transactionManager) state = store;
    return originalRun.call(this, store, ...rest);
  };
  try {
    await t.run(async () => null);
  } finally {
    AsyncLocalStorage.prototype.run = originalRun;
  }
  if (state === null) throw new Error('convex-test did not expose its databases');
  return state;
}

export async function createRuntime() {
  const { default: schema } = await import('../convex/schema.ts');
  const t = convexTest(schema, appModules());
  for (const [path, component] of Object.entries(installedComponents())) {
    const { default: componentSchema } = await import(component.schemaUrl);
    t.registerComponent(path, componentSchema, component.modules);
  }
  const state = await captureDeploymentState(t);
  const settledListeners = [];
  const finish = state.scheduler.finish.bind(state.scheduler);
  state.scheduler.finish = (promise) => {
    finish(promise);
    for (const listener of [...settledListeners]) listener();
  };
  const loadModule = state.components[''].modules;

  async function resolvePublic(udfPath) {
    const [modulePath, exportName = 'default'] = udfPath.split(':');
    let fn;
    try {
      fn = (await loadModule(modulePath))[exportName];
    } catch {
      fn = undefined;
    }
    // Internal functions are as invisible to clients as missing ones.
    if (!fn || fn.isPublic !== true || !(fn.isQuery || fn.isMutation || fn.isAction)) {
      throw new FunctionNotFound(
        `Could not find public function for '${udfPath}'. Did you forget to run \`npx convex dev\` or \`npx convex deploy\`?`,
      );
    }
    return fn.isQuery ? 'query' : fn.isMutation ? 'mutation' : 'action';
  }

  const accessorFor = (identity) => (identity ? t.withIdentity(identity) : t);

  return {
    t,
    /** Calls back after each scheduled function has run (it ran outside any client request). */
    onScheduledFunctionSettled(listener) {
      settledListeners.push(listener);
      return () => settledListeners.splice(settledListeners.indexOf(listener), 1);
    },
    /** Runs a public function for a verified identity (or none); kind must match when given. */
    async callPublic(udfPath, args, identity, expectedKind) {
      const kind = await resolvePublic(udfPath);
      if (expectedKind && kind !== expectedKind) {
        throw new FunctionNotFound(`Function '${udfPath}' is not a ${expectedKind}`);
      }
      const result = await accessorFor(identity)[kind](makeFunctionReference(udfPath), args);
      return { kind, result };
    },
    runInternal(kind, udfPath, args) {
      return t[kind](makeFunctionReference(udfPath), args);
    },
    fetch(path, init) {
      return t.fetch(path, init);
    },
    snapshot() {
      const components = {};
      for (const [path, { db }] of Object.entries(state.components)) {
        const tables = {};
        for (const [table, ids] of db._tableIds) {
          tables[table] = [...ids].map((id) => db._documents[id]);
        }
        components[path] = { tables, nextDocId: db._nextDocId, lastCreationTime: db._lastCreationTime };
      }
      return components;
    },
    restore(components) {
      for (const [path, saved] of Object.entries(components)) {
        const db = state.components[path]?.db;
        if (!db) continue;
        db._documents = {};
        db._tableIds = new Map();
        for (const [table, docs] of Object.entries(saved.tables)) {
          db._tableIds.set(table, new Set(docs.map((doc) => doc._id)));
          for (const doc of docs) db._documents[doc._id] = doc;
        }
        db._nextDocId = saved.nextDocId;
        db._lastCreationTime = saved.lastCreationTime;
      }
    },
  };
}
