import { v } from "convex/values";
import { ConvexError } from "convex/values";
import { mutation } from "./_generated/server";

// The interface already cuts message and context to these lengths; anything
// longer did not come from it.
export const FIELD_LIMITS = {
  severity: 32,
  area: 64,
  code: 128,
  message: 600,
  slug: 64,
  launcherVersion: 64,
  platform: 32,
  context: 2000,
} as const;

export const recordEvent = mutation({
  args: {
    severity: v.string(),
    area: v.string(),
    code: v.string(),
    message: v.string(),
    slug: v.optional(v.string()),
    launcherVersion: v.optional(v.string()),
    platform: v.optional(v.string()),
    context: v.optional(v.string()),
  },
  returns: v.null(),
  handler: async (ctx, event) => {
    const identity = await ctx.auth.getUserIdentity();
    if (identity === null) {
      throw new ConvexError({ code: "UNAUTHENTICATED", message: "Sign in first" });
    }
    for (const [field, limit] of Object.entries(FIELD_LIMITS)) {
      const value = event[field as keyof typeof event];
      if (value !== undefined && value.length > limit) {
        throw new ConvexError({ code: "FIELD_TOO_LONG", field, limit });
      }
    }
    await ctx.db.insert("telemetryEvents", { ...event, userSubject: identity.subject });
    return null;
  },
});
