/* eslint-disable */
  /**
   * Generated `api` utility.
   *
   * THIS CODE IS AUTOMATICALLY GENERATED.
   *
   * To regenerate, run `npx convex dev`.
   * @module
   */
  
  import type { ApiFromModules, FilterApi, FunctionReference } from "convex/server";
  import type * as auth from "../auth.js";
import type * as cloudHookInbox from "../cloudHookInbox.js";
import type * as cloudHooks from "../cloudHooks.js";
import type * as crons from "../crons.js";
import type * as devTesters from "../devTesters.js";
import type * as emails from "../emails.js";
import type * as http from "../http.js";
import type * as init from "../init.js";
import type * as launcherReleases from "../launcherReleases.js";
import type * as lib_channelToken from "../lib/channelToken.js";
import type * as lib_env from "../lib/env.js";
import type * as lib_hookSignature from "../lib/hookSignature.js";
import type * as lib_hookToken from "../lib/hookToken.js";
import type * as lib_identity from "../lib/identity.js";
import type * as lib_relayNames from "../lib/relayNames.js";
import type * as programs from "../programs.js";
import type * as statusBanner from "../statusBanner.js";
import type * as telemetry from "../telemetry.js";
import type * as toolVersions from "../toolVersions.js";
import type * as updates from "../updates.js";

  /**
   * A utility for referencing Convex functions in your app's API.
   *
   * Usage:
   * ```js
   * const myFunctionReference = api.myModule.myFunction;
   * ```
   */
  declare const fullApi: ApiFromModules<{
    "auth": typeof auth,
"cloudHookInbox": typeof cloudHookInbox,
"cloudHooks": typeof cloudHooks,
"crons": typeof crons,
"devTesters": typeof devTesters,
"emails": typeof emails,
"http": typeof http,
"init": typeof init,
"launcherReleases": typeof launcherReleases,
"lib/channelToken": typeof lib_channelToken,
"lib/env": typeof lib_env,
"lib/hookSignature": typeof lib_hookSignature,
"lib/hookToken": typeof lib_hookToken,
"lib/identity": typeof lib_identity,
"lib/relayNames": typeof lib_relayNames,
"programs": typeof programs,
"statusBanner": typeof statusBanner,
"telemetry": typeof telemetry,
"toolVersions": typeof toolVersions,
"updates": typeof updates,
  }>;
  export declare const api: FilterApi<typeof fullApi, FunctionReference<any, "public">>;
  export declare const internal: FilterApi<typeof fullApi, FunctionReference<any, "internal">>;
  
export declare const components: {
  betterAuth: import("@convex-dev/better-auth/_generated/component.js").ComponentApi<"betterAuth">;
  rateLimiter: import("@convex-dev/rate-limiter/_generated/component.js").ComponentApi<"rateLimiter">;
};
