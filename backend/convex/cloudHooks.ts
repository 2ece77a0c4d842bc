import { MINUTE, RateLimiter } from '@convex-dev/rate-limiter';
import { ConvexError, v } from 'convex/values';
import { components, internal } from './_generated/api';
import type { Doc, Id } from './_generated/dataModel';
import {
  action,
  internalMutation,
  internalQuery,
  mutation,
  query,
  type MutationCtx,
  type QueryCtx,
} from './_generated/server';
import { hashHookToken, newHookToken } from './lib/hookToken';
import { signatureFormat } from './lib/hookSignature';
import { hookOutcome } from './schema';

/** An event not taken by then is of no use to a live stream any more. */
export const EVENT_LIFETIME_MS = 10 * 60_000;

/** Events kept per streamer; past that the oldest waiting one is dropped and counted. */
export const MAX_STORED_PER_STREAMER = 100;

/** Webhooks accepted per address: far above what a stream's services send, low enough to stop a flood. */
export const HOOK_EVENTS_PER_MINUTE = 120;

/**
 * A delivery the launcher started and did not acknowledge by then will not be
 * acknowledged (a delivery takes a quarter of a second at most): it is
 * reported as unknown, never sent again.
 */
export const STARTED_GRACE_MS = 60_000;

/** The sweep's page; a full page runs it again at once. */
export const HOOK_SWEEP_PAGE = 100;

/** Finished deliveries shown per streamer. */
export const RECENT_DELIVERIES = 50;

/** Waiting events handed to the launcher at a time; it asks again as they are taken. */
const WAITING_PAGE = 20;

const rateLimiter = new RateLimiter(components.rateLimiter, {
  hookEvent: { kind: 'token bucket', rate: HOOK_EVENTS_PER_MINUTE, period: MINUTE, capacity: HOOK_EVENTS_PER_MINUTE },
});

async function subjectOf(ctx: { auth: QueryCtx['auth'] }): Promise<string> {
  const identity = await ctx.auth.getUserIdentity();
  if (identity === null) throw new ConvexError({ code: 'UNAUTHENTICATED', message: 'Sign in first' });
  return identity.subject;
}

const addressOf = (ctx: QueryCtx, userSubject: string) =>
  ctx.db
    .query('hookAddresses')
    .withIndex('by_user', (q) => q.eq('userSubject', userSubject))
    .unique();

/** The streamer's address settings; the token is not among them (only its hash is kept). */
export const myAddress = query({
  args: {},
  returns: v.union(
    v.null(),
    v.object({
      createdAt: v.number(),
      signed: v.boolean(),
      signatureHeader: v.union(v.null(), v.string()),
      signatureFormat: v.union(v.null(), signatureFormat),
      stored: v.number(),
      dropped: v.number(),
    }),
  ),
  handler: async (ctx) => {
    const identity = await ctx.auth.getUserIdentity();
    if (identity === null) return null;
    const address = await addressOf(ctx, identity.subject);
    if (address === null) return null;
    return {
      createdAt: address.createdAt,
      signed: address.secret !== undefined,
      signatureHeader: address.signatureHeader ?? null,
      signatureFormat: address.signatureFormat ?? null,
      stored: address.stored,
      dropped: address.dropped,
    };
  },
});

/**
 * Makes the streamer's address, or replaces its token: the old one stops
 * working with this call. The token is answered this once and never again.
 */
export const newAddress = action({
  args: {},
  returns: v.object({ token: v.string() }),
  handler: async (ctx) => {
    const userSubject = await subjectOf(ctx);
    const token = newHookToken();
    await ctx.runMutation(internal.cloudHooks.saveTokenHash, { userSubject, tokenHash: await hashHookToken(token) });
    return { token };
  },
});

export const saveTokenHash = internalMutation({
  args: { userSubject: v.string(), tokenHash: v.string() },
  returns: v.null(),
  handler: async (ctx, { userSubject, tokenHash }) => {
    const address = await addressOf(ctx, userSubject);
    if (address === null) {
      await ctx.db.insert('hookAddresses', { userSubject, tokenHash, createdAt: Date.now(), stored: 0, dropped: 0 });
    } else {
      await ctx.db.patch(address._id, { tokenHash, createdAt: Date.now() });
    }
    return null;
  },
});

/** Sets or (with `secret` null) removes the shared secret that senders sign with. */
export const setSigning = mutation({
  args: {
    secret: v.union(v.null(), v.string()),
    signatureHeader: v.string(),
    signatureFormat,
  },
  returns: v.null(),
  handler: async (ctx, { secret, signatureHeader, signatureFormat }) => {
    const address = await addressOf(ctx, await subjectOf(ctx));
    if (address === null) throw new ConvexError({ code: 'NO_ADDRESS', message: 'Make an address first' });
    if (secret === null) {
      await ctx.db.patch(address._id, { secret: undefined, signatureHeader: undefined, signatureFormat: undefined });
      return null;
    }
    const header = signatureHeader.trim();
    if (secret.length < 16 || secret.length > 512) {
      throw new ConvexError({ code: 'BAD_SECRET', message: 'The secret must have 16 to 512 characters' });
    }
    if (!/^[A-Za-z0-9-]{1,64}$/.test(header)) {
      throw new ConvexError({ code: 'BAD_HEADER', message: 'Not a header name' });
    }
    await ctx.db.patch(address._id, { secret, signatureHeader: header, signatureFormat });
    return null;
  },
});

/** What the inbox needs to judge a request for an address. */
export const addressByHash = internalQuery({
  args: { tokenHash: v.string() },
  returns: v.union(
    v.null(),
    v.object({
      secret: v.optional(v.string()),
      signatureHeader: v.optional(v.string()),
      signatureFormat: v.optional(signatureFormat),
    }),
  ),
  handler: async (ctx, { tokenHash }) => {
    const address = await ctx.db
      .query('hookAddresses')
      .withIndex('by_token_hash', (q) => q.eq('tokenHash', tokenHash))
      .unique();
    if (address === null) return null;
    const { secret, signatureHeader, signatureFormat } = address;
    return { secret, signatureHeader, signatureFormat };
  },
});

/** Takes one request from the address's allowance; answers the wait in ms when it is used up. */
export const admit = internalMutation({
  args: { tokenHash: v.string() },
  returns: v.union(v.null(), v.number()),
  handler: async (ctx, { tokenHash }) => {
    const { ok, retryAfter } = await rateLimiter.limit(ctx, 'hookEvent', { key: tokenHash });
    return ok ? null : Math.ceil(retryAfter);
  },
});

/** Keeps an event for the launcher; false when the token was replaced meanwhile. */
export const store = internalMutation({
  args: { tokenHash: v.string(), slug: v.string(), eventPath: v.string(), body: v.string() },
  returns: v.boolean(),
  handler: async (ctx, { tokenHash, slug, eventPath, body }) => {
    const address = await ctx.db
      .query('hookAddresses')
      .withIndex('by_token_hash', (q) => q.eq('tokenHash', tokenHash))
      .unique();
    if (address === null) return false;
    const { userSubject } = address;
    let { stored, dropped } = address;
    if (stored >= MAX_STORED_PER_STREAMER) {
      const oldest = await ctx.db
        .query('hookEvents')
        .withIndex('by_user_status', (q) => q.eq('userSubject', userSubject).eq('status', 'waiting'))
        .first();
      if (oldest !== null) {
        await ctx.db.delete(oldest._id);
        stored -= 1;
        dropped += 1;
      }
    }
    await ctx.db.insert('hookEvents', {
      userSubject,
      slug,
      eventPath,
      body,
      expiresAt: Date.now() + EVENT_LIFETIME_MS,
      status: 'waiting',
    });
    await ctx.db.patch(address._id, { stored: stored + 1, dropped });
    return true;
  },
});

const waitingEvent = v.object({
  id: v.id('hookEvents'),
  slug: v.string(),
  eventPath: v.string(),
  body: v.string(),
  receivedAt: v.number(),
  expiresAt: v.number(),
});

/** The streamer's events not yet taken, oldest first. */
export const waitingEvents = query({
  args: {},
  returns: v.array(waitingEvent),
  handler: async (ctx) => {
    const identity = await ctx.auth.getUserIdentity();
    if (identity === null) return [];
    const rows = await ctx.db
      .query('hookEvents')
      .withIndex('by_user_status', (q) => q.eq('userSubject', identity.subject).eq('status', 'waiting'))
      .take(WAITING_PAGE);
    return rows.map((row) => ({
      id: row._id,
      slug: row.slug,
      eventPath: row.eventPath,
      body: row.body,
      receivedAt: row._creationTime,
      expiresAt: row.expiresAt,
    }));
  },
});

async function ownEvent(ctx: MutationCtx, id: Id<'hookEvents'>): Promise<Doc<'hookEvents'> | null> {
  const userSubject = await subjectOf(ctx);
  const event = await ctx.db.get(id);
  return event !== null && event.userSubject === userSubject ? event : null;
}

/**
 * Claims a waiting event for delivery. Only a claimed event may be sent, and
 * an event is claimed once: a launcher that dies after this never sends it.
 */
export const startDelivery = mutation({
  args: { id: v.id('hookEvents') },
  returns: v.boolean(),
  handler: async (ctx, { id }) => {
    const event = await ownEvent(ctx, id);
    if (event === null || event.status !== 'waiting') return false;
    await ctx.db.patch(id, { status: 'started', startedAt: Date.now() });
    return true;
  },
});

/**
 * The launcher's acknowledgement of a claimed event. "noGame" means the relay
 * had no such game and sent nothing, so the event waits again.
 */
export const finishDelivery = mutation({
  args: {
    id: v.id('hookEvents'),
    outcome: v.union(v.literal('delivered'), v.literal('gameFailed'), v.literal('noGame')),
  },
  returns: v.boolean(),
  handler: async (ctx, { id, outcome }) => {
    const event = await ownEvent(ctx, id);
    if (event === null || event.status !== 'started') return false;
    if (outcome === 'noGame') {
      await ctx.db.patch(id, { status: 'waiting', startedAt: undefined });
      return true;
    }
    await finish(ctx, event, outcome);
    return true;
  },
});

async function finish(ctx: MutationCtx, event: Doc<'hookEvents'>, outcome: typeof hookOutcome.type) {
  await ctx.db.delete(event._id);
  const address = await addressOf(ctx, event.userSubject);
  if (address !== null) await ctx.db.patch(address._id, { stored: Math.max(0, address.stored - 1) });
  const { userSubject, slug, eventPath } = event;
  await ctx.db.insert('hookDeliveries', {
    userSubject,
    slug,
    eventPath,
    outcome,
    receivedAt: event._creationTime,
    finishedAt: Date.now(),
  });
  const older = await ctx.db
    .query('hookDeliveries')
    .withIndex('by_user', (q) => q.eq('userSubject', userSubject))
    .order('desc')
    .collect();
  for (const row of older.slice(RECENT_DELIVERIES)) await ctx.db.delete(row._id);
}

/** The streamer's latest finished cloud deliveries, newest first. */
export const recentDeliveries = query({
  args: {},
  returns: v.array(
    v.object({
      slug: v.string(),
      eventPath: v.string(),
      outcome: hookOutcome,
      receivedAt: v.number(),
      finishedAt: v.number(),
    }),
  ),
  handler: async (ctx) => {
    const identity = await ctx.auth.getUserIdentity();
    if (identity === null) return [];
    const rows = await ctx.db
      .query('hookDeliveries')
      .withIndex('by_user', (q) => q.eq('userSubject', identity.subject))
      .order('desc')
      .take(RECENT_DELIVERIES);
    return rows.map(({ slug, eventPath, outcome, receivedAt, finishedAt }) => ({
      slug,
      eventPath,
      outcome,
      receivedAt,
      finishedAt,
    }));
  },
});

/** Ends expired events and claims never acknowledged, a bounded page of each per run. */
export const sweep = internalMutation({
  args: {},
  returns: v.null(),
  handler: async (ctx) => {
    const now = Date.now();
    const expired = await ctx.db
      .query('hookEvents')
      .withIndex('by_expiry', (q) => q.lte('expiresAt', now))
      .take(HOOK_SWEEP_PAGE);
    for (const event of expired) await finish(ctx, event, event.status === 'started' ? 'unknown' : 'expired');
    const abandoned = await ctx.db
      .query('hookEvents')
      .withIndex('by_status_started', (q) => q.eq('status', 'started').lte('startedAt', now - STARTED_GRACE_MS))
      .take(HOOK_SWEEP_PAGE);
    for (const event of abandoned) await finish(ctx, event, 'unknown');
    if (expired.length === HOOK_SWEEP_PAGE || abandoned.length === HOOK_SWEEP_PAGE) {
      await ctx.scheduler.runAfter(0, internal.cloudHooks.sweep, {});
    }
    return null;
  },
});
