import { MINUTE, RateLimiter } from '@convex-dev/rate-limiter';
import { v } from 'convex/values';
import { ConvexError } from 'convex/values';
import { components } from './_generated/api';
import { mutation } from './_generated/server';
import { telemetrySeverity } from './schema';

// The interface already cuts message and context to these lengths; anything
// longer did not come from it.
export const FIELD_LIMITS = {
  area: 64,
  code: 128,
  message: 600,
  slug: 64,
  launcherVersion: 64,
  platform: 32,
  context: 2000,
} as const;

/**
 * The interface's reporter sends at most 20 events in any minute; a client
 * sending more is not the interface, and is cut off per account.
 */
export const EVENTS_PER_MINUTE = 30;

const rateLimiter = new RateLimiter(components.rateLimiter, {
  telemetryEvent: { kind: 'token bucket', rate: EVENTS_PER_MINUTE, period: MINUTE, capacity: EVENTS_PER_MINUTE },
});

export const recordEvent = mutation({
  args: {
    severity: telemetrySeverity,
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
      throw new ConvexError({ code: 'UNAUTHENTICATED', message: 'Sign in first' });
    }
    for (const [field, limit] of Object.entries(FIELD_LIMITS)) {
      const value = event[field as keyof typeof FIELD_LIMITS];
      if (value !== undefined && value.length > limit) {
        throw new ConvexError({ code: 'FIELD_TOO_LONG', field, limit });
      }
    }
    const { ok, retryAfter } = await rateLimiter.limit(ctx, 'telemetryEvent', { key: identity.subject });
    if (!ok) {
      throw new ConvexError({ code: 'RATE_LIMITED', retryAfterMs: Math.ceil(retryAfter) });
    }
    await ctx.db.insert('telemetryEvents', { ...event, userSubject: identity.subject });
    return null;
  },
});
