import { v } from 'convex/values';
import { ConvexError } from 'convex/values';
import { internalMutation, mutation, query, type QueryCtx } from './_generated/server';
import { verifiedEmail } from './lib/identity';
import { CHANNEL_TOKEN_LIFETIME_SECONDS, signChannelToken } from './lib/channelToken';

export async function isDevTester(ctx: QueryCtx): Promise<boolean> {
  const email = await verifiedEmail(ctx.auth);
  if (email === null) return false;
  const row = await ctx.db
    .query('devTesters')
    .withIndex('by_email', (q) => q.eq('email', email))
    .unique();
  return row !== null;
}

export const amIDevTester = query({
  args: {},
  returns: v.boolean(),
  handler: async (ctx) => await isDevTester(ctx),
});

export const issueLauncherChannelToken = mutation({
  args: {},
  returns: v.object({ token: v.union(v.string(), v.null()), expiresAt: v.union(v.number(), v.null()) }),
  handler: async (ctx) => {
    const identity = await ctx.auth.getUserIdentity();
    if (identity === null) {
      throw new ConvexError({ code: 'UNAUTHENTICATED', message: 'Sign in first' });
    }
    if (!(await isDevTester(ctx))) {
      return { token: null, expiresAt: null };
    }
    const now = Date.now();
    const token = await signChannelToken(identity.subject, now);
    return { token, expiresAt: now + CHANNEL_TOKEN_LIFETIME_SECONDS * 1000 };
  },
});

export const setDevTester = internalMutation({
  args: { email: v.string(), devTester: v.boolean() },
  returns: v.null(),
  handler: async (ctx, { email, devTester }) => {
    const normalized = email.trim().toLowerCase();
    const existing = await ctx.db
      .query('devTesters')
      .withIndex('by_email', (q) => q.eq('email', normalized))
      .unique();
    if (devTester && existing === null) {
      await ctx.db.insert('devTesters', { email: normalized });
    } else if (!devTester && existing !== null) {
      await ctx.db.delete(existing._id);
    }
    return null;
  },
});
