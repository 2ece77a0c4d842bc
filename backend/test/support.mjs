import { randomBytes } from "node:crypto";
import { createRuntime } from "../dev/runtime.mjs";

// Functions read their secrets from the deployment's environment.
export function setTestEnvironment(siteUrl = "http://127.0.0.1:1") {
  process.env.CONVEX_SITE_URL = siteUrl;
  process.env.BETTER_AUTH_SECRET ??= randomBytes(32).toString("base64url");
  process.env.LAUNCHER_CHANNEL_SECRET ??= randomBytes(32).toString("base64url");
}

export async function seededRuntime() {
  setTestEnvironment();
  const rt = await createRuntime();
  await rt.runInternal("mutation", "programs:seedCatalogue", {});
  return rt;
}

export const SHA = "ab".repeat(32);

export const tester = { subject: "user-tester", email: "Tester@Example.com", emailVerified: true };
export const player = { subject: "user-player", email: "player@example.com", emailVerified: true };

export async function startTestHost(extra = {}) {
  const { mkdtempSync } = await import("node:fs");
  const { tmpdir } = await import("node:os");
  const { join } = await import("node:path");
  const { startHost } = await import("../dev/start.mjs");
  const lines = [];
  const dataDir = extra.dataDir ?? mkdtempSync(join(tmpdir(), "zandori-backend-"));
  const host = await startHost({ dataDir, cloudPort: 0, sitePort: 0, log: (line) => lines.push(line), ...extra });
  return { host, lines, dataDir };
}

/** A localStorage stand-in for the auth client's cross-domain cookie store. */
export function memoryStorage() {
  const items = new Map();
  return { getItem: (k) => items.get(k) ?? null, setItem: (k, v) => void items.set(k, v) };
}

export function admin(host, method, path, body) {
  return fetch(`${host.siteUrl}${path}`, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}
