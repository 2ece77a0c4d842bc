import { HOUR, RateLimiter } from '@convex-dev/rate-limiter';
import { v } from 'convex/values';
import { components, internal } from './_generated/api';
import type { Id } from './_generated/dataModel';
import { internalAction, internalMutation, internalQuery, type MutationCtx } from './_generated/server';
import { requireEnv } from './lib/env';

// Account mail goes to the provider's HTTP API (Resend, POST /emails) from a
// scheduled action: the auth flow only writes a row, never waits on the
// provider, and a provider failure ends in the logs, not in a failed sign-up.
const PROVIDER_URL = 'https://api.resend.com';

/** Waits before each retry of a mail the provider did not take; then it is given up. */
export const RETRY_DELAYS_MS = [1_000, 10_000, 60_000, 5 * 60_000, 30 * 60_000];

/** The provider answers a send within a second or two; a call still open after this is given up and retried. */
export const PROVIDER_TIMEOUT_MS = 10_000;

/**
 * A queued mail whose next try is this far past was dropped by a delivery that
 * died (or whose outcome could not be recorded): the sweep tries it again. Far
 * longer than a delivery can take, so a running one is not doubled.
 */
export const STUCK_AFTER_MS = 2 * 60_000;

/**
 * Account mail of one kind per address: enough for a user who asks again, too
 * few to flood an inbox through the sign-up, sign-in or forgot-password forms.
 */
export const MAILS_PER_ADDRESS_PER_HOUR = 5;

/**
 * Sweep runs read at most this many overdue rows; a full page schedules the
 * next run at once, so a backlog drains without one run reading it all.
 */
export const SWEEP_PAGE = 100;

/**
 * Each kind has its own allowance: anyone can type someone else's address
 * into the sign-up form, and that must not use up the owner's password resets.
 */
export const mailKind = v.union(v.literal('confirmation'), v.literal('passwordReset'), v.literal('accountExists'));

const rateLimiter = new RateLimiter(components.rateLimiter, {
  mailToAddress: {
    kind: 'token bucket',
    rate: MAILS_PER_ADDRESS_PER_HOUR,
    period: HOUR,
    capacity: MAILS_PER_ADDRESS_PER_HOUR,
  },
});

const mail = { to: v.string(), subject: v.string(), text: v.string(), url: v.string() };
type Mail = { to: string; subject: string; text: string; url: string };

/**
 * Queues a mail, or answers null when its address had its share of this kind
 * this hour. The caller answers alike either way, so a limited address looks
 * like any other.
 */
export const send = internalMutation({
  args: { ...mail, kind: mailKind },
  returns: v.union(v.null(), v.id('emailOutbox')),
  handler: async (ctx, { kind, ...message }) => {
    // Checked while the request that sends the mail is still running, so that
    // a deployment without mail settings says so instead of queueing forever.
    requireEnv('RESEND_API_KEY');
    requireEnv('MAIL_FROM');
    const key = `${kind}:${message.to.trim().toLowerCase()}`;
    if (!(await rateLimiter.limit(ctx, 'mailToAddress', { key })).ok) {
      console.warn(
        `${kind} mail to ${message.to} not sent: over ${MAILS_PER_ADDRESS_PER_HOUR} an hour for this address`,
      );
      return null;
    }
    const id = await ctx.db.insert('emailOutbox', { ...message, status: 'queued', attempts: 0, nextTryAt: Date.now() });
    await ctx.scheduler.runAfter(0, internal.emails.deliver, { id, attempt: 0 });
    return id;
  },
});

/** The mail while its try `attempt` is due; null once that try is recorded (or the mail is done). */
export const queued = internalQuery({
  args: { id: v.id('emailOutbox'), attempt: v.number() },
  returns: v.union(v.null(), v.object(mail)),
  handler: async (ctx, { id, attempt }) => {
    const row = await ctx.db.get(id);
    if (row === null || row.status !== 'queued' || row.attempts !== attempt) return null;
    return { to: row.to, subject: row.subject, text: row.text, url: row.url };
  },
});

const outcome = v.union(
  v.object({ kind: v.literal('sent'), providerId: v.optional(v.string()) }),
  v.object({ kind: v.literal('retry'), detail: v.string() }),
  v.object({ kind: v.literal('failed'), detail: v.string() }),
);
type Outcome = typeof outcome.type;

// Each try carries its number: a try the sweep has already counted as lost
// neither sends again nor records a second outcome.
const tryOf = { id: v.id('emailOutbox'), attempt: v.number() };

export const deliver = internalAction({
  args: tryOf,
  returns: v.null(),
  handler: async (ctx, { id, attempt }) => {
    const message = await ctx.runQuery(internal.emails.queued, { id, attempt });
    if (message === null) return null;
    const result = await postToProvider(message, id);
    await ctx.runMutation(internal.emails.recordAttempt, { id, attempt, outcome: result });
    return null;
  },
});

export const recordAttempt = internalMutation({
  args: { ...tryOf, outcome },
  returns: v.null(),
  handler: async (ctx, { id, attempt, outcome }) => {
    const row = await ctx.db.get(id);
    if (row === null || row.status !== 'queued' || row.attempts !== attempt) return null;
    await record(ctx, row._id, row.to, attempt + 1, outcome);
    return null;
  },
});

/**
 * Counts queued mails whose try never reported back as lost tries, which are
 * retried or given up as any other. Only overdue rows are read; each one leaves
 * the overdue range as it is recorded, so the next page is the rest.
 */
export const sweep = internalMutation({
  args: {},
  returns: v.null(),
  handler: async (ctx) => {
    const cutoff = Date.now() - STUCK_AFTER_MS;
    // Rows queued before the due time was kept have none and sort first: they
    // are old enough to count as overdue.
    const overdue = await ctx.db
      .query('emailOutbox')
      .withIndex('by_status_due', (q) => q.eq('status', 'queued').lte('nextTryAt', cutoff))
      .take(SWEEP_PAGE);
    for (const row of overdue) {
      await record(ctx, row._id, row.to, row.attempts + 1, {
        kind: 'retry',
        detail: 'the delivery ended without recording an outcome',
      });
    }
    if (overdue.length === SWEEP_PAGE) await ctx.scheduler.runAfter(0, internal.emails.sweep, {});
    return null;
  },
});

async function record(ctx: MutationCtx, id: Id<'emailOutbox'>, to: string, attempts: number, outcome: Outcome) {
  if (outcome.kind === 'sent') {
    await ctx.db.patch(id, { status: 'sent', attempts, providerId: outcome.providerId });
    return;
  }
  if (outcome.kind === 'retry' && attempts <= RETRY_DELAYS_MS.length) {
    console.warn(`mail ${id} to ${to} not taken (attempt ${attempts}), retrying: ${outcome.detail}`);
    const delay = RETRY_DELAYS_MS[attempts - 1];
    await ctx.db.patch(id, { attempts, lastError: outcome.detail, nextTryAt: Date.now() + delay });
    await ctx.scheduler.runAfter(delay, internal.emails.deliver, { id, attempt: attempts });
    return;
  }
  console.error(`mail ${id} to ${to} given up after ${attempts} attempt(s): ${outcome.detail}`);
  await ctx.db.patch(id, { status: 'failed', attempts, lastError: outcome.detail });
}

// Statuses worth another try: the provider is overloaded, down or racing a
// retry of the same mail; anything else in 4xx will not change by waiting.
const RETRYABLE = new Set([408, 409, 429]);

async function postToProvider(message: Mail, idempotencyKey: string): Promise<Outcome> {
  let request: RequestInit;
  let base: string;
  try {
    base = (process.env.RESEND_BASE_URL ?? PROVIDER_URL).replace(/\/+$/, '');
    request = {
      method: 'POST',
      headers: {
        Authorization: `Bearer ${requireEnv('RESEND_API_KEY')}`,
        'Content-Type': 'application/json',
        'Idempotency-Key': idempotencyKey,
      },
      body: JSON.stringify({
        from: requireEnv('MAIL_FROM'),
        to: [message.to],
        subject: message.subject,
        text: message.text,
        html: htmlOf(message),
      }),
    };
  } catch (error) {
    return { kind: 'failed', detail: (error as Error).message };
  }
  // The limit covers the answer's body too: a provider that stalls midway is as
  // silent as one that never answers.
  const signal = AbortSignal.timeout(PROVIDER_TIMEOUT_MS);
  let response: Response;
  try {
    response = await fetch(`${base}/emails`, { ...request, signal });
  } catch (error) {
    if (signal.aborted) return { kind: 'retry', detail: `provider did not answer within ${PROVIDER_TIMEOUT_MS} ms` };
    return { kind: 'retry', detail: `provider unreachable: ${(error as Error).message}` };
  }
  if (response.ok) {
    const body = (await response.json().catch(() => null)) as { id?: unknown } | null;
    return { kind: 'sent', ...(typeof body?.id === 'string' ? { providerId: body.id } : {}) };
  }
  const detail = `provider answered ${response.status}: ${(await response.text().catch(() => '')).slice(0, 500)}`;
  const retry = RETRYABLE.has(response.status) || response.status >= 500;
  return { kind: retry ? 'retry' : 'failed', detail };
}

const escapeHtml = (text: string) =>
  text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]!);

function htmlOf({ text, url }: Mail): string {
  // Split and joined rather than replaced: a replacement string would expand
  // `$&`, `$'` and the like that a link may carry.
  const link = `<a href="${escapeHtml(url)}">${escapeHtml(url)}</a>`;
  const paragraphs = text.split('\n\n').map((p) => `<p>${escapeHtml(p).split(escapeHtml(url)).join(link)}</p>`);
  return `<!doctype html><html><body style="font-family:sans-serif">${paragraphs.join('')}</body></html>`;
}
