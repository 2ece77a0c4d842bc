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
