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

/** The launcher's auth client: the cross-domain plugin keeps the session in headers. */
export async function authClientFor(host) {
  const { createAuthClient } = await import("better-auth/client");
  const { convexClient, crossDomainClient } = await import("@convex-dev/better-auth/client/plugins");
  return createAuthClient({
    baseURL: host.siteUrl,
    plugins: [convexClient(), crossDomainClient({ storage: memoryStorage() })],
    fetchOptions: { headers: { origin: "zandori://localhost" } },
  });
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

/** Signs up, confirms through the outbox link and signs in; answers the Convex token. */
export async function signedInToken(auth, host, dataDir, email, password = "long enough") {
  const { readFileSync } = await import("node:fs");
  const { join } = await import("node:path");
  await auth.signUp.email({ email, password, name: email, callbackURL: "/account" });
  const mails = readFileSync(join(dataDir, "outbox.jsonl"), "utf8").trim().split("\n").map((l) => JSON.parse(l));
  await fetch(mails.filter((mail) => mail.to === email).at(-1).url, { redirect: "manual" });
  const signIn = await auth.signIn.email({ email, password });
  if (signIn.error) throw new Error(signIn.error.code);
  return (await auth.convex.token()).data.token;
}
