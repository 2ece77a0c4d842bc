// The deployment's data on disk: one JSON file, replaced atomically.
import { existsSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { convexToJson, jsonToConvex } from 'convex/values';

export class Store {
  constructor(dataDir) {
    this.path = join(dataDir, 'db.json');
  }

  load() {
    if (!existsSync(this.path)) return null;
    const saved = JSON.parse(readFileSync(this.path, 'utf8'));
    for (const component of Object.values(saved)) {
      for (const [table, docs] of Object.entries(component.tables)) {
        component.tables[table] = docs.map((doc) => jsonToConvex(doc));
      }
    }
    return saved;
  }

  save(snapshot) {
    const encoded = {};
    for (const [path, component] of Object.entries(snapshot)) {
      const tables = {};
      for (const [table, docs] of Object.entries(component.tables)) {
        tables[table] = docs.map((doc) => convexToJson(doc));
      }
      encoded[path] = { ...component, tables };
    }
    const temp = `${this.path}.tmp`;
    writeFileSync(temp, JSON.stringify(encoded), { mode: 0o600 });
    renameSync(temp, this.path);
  }
}
