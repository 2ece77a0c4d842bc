import { v } from 'convex/values';
import { internal } from './_generated/api';
import { internalAction, internalMutation, internalQuery } from './_generated/server';
import { requireEnv } from './lib/env';

// Account mail goes to the provider's HTTP API (Resend, POST /emails) from a
// scheduled action: the auth flow only writes a row, never waits on the
// provider, and a provider failure ends in the logs, not in a failed sign-up.
const PROVIDER_URL = 'https://api.resend.com';

/** Waits before each retry of a mail the provider did not take; then it is given up. */
export const RETRY_DELAYS_MS = [1_000, 10_000, 60_000, 5 * 60_000, 30 * 60_000];

const mail = { to: v.string(), subject: v.string(), text: v.string(), url: v.string() };
type Mail = { to: string; subject: string; text: string; url: string };

export const send = internalMutation({
  args: mail,
  returns: v.id('emailOutbox'),
  handler: async (ctx, message) => {
    // Checked while the request that sends the mail is still running, so that
    // a deployment without mail settings says so instead of queueing forever.
    requireEnv('RESEND_API_KEY');
    requireEnv('MAIL_FROM');
    const id = await ctx.db.insert('emailOutbox', { ...message, status: 'queued', attempts: 0 });
    await ctx.scheduler.runAfter(0, internal.emails.deliver, { id });
    return id;
  },
});

export const queued = internalQuery({
  args: { id: v.id('emailOutbox') },
  returns: v.union(v.null(), v.object(mail)),
  handler: async (ctx, { id }) => {
    const row = await ctx.db.get(id);
    if (row === null || row.status !== 'queued') return null;
    return { to: row.to, subject: row.subject, text: row.text, url: row.url };
  },
});

const outcome = v.union(
  v.object({ kind: v.literal('sent'), providerId: v.optional(v.string()) }),
  v.object({ kind: v.literal('retry'), detail: v.string() }),
  v.object({ kind: v.literal('failed'), detail: v.string() }),
);
type Outcome = typeof outcome.type;

export const deliver = internalAction({
  args: { id: v.id('emailOutbox') },
  returns: v.null(),
  handler: async (ctx, { id }) => {
    const message = await ctx.runQuery(internal.emails.queued, { id });
    if (message === null) return null;
    const result = await postToProvider(message, id);
    await ctx.runMutation(internal.emails.recordAttempt, { id, outcome: result });
    return null;
  },
});

export const recordAttempt = internalMutation({
  args: { id: v.id('emailOutbox'), outcome },
  returns: v.null(),
  handler: async (ctx, { id, outcome }) => {
    const row = await ctx.db.get(id);
    if (row === null || row.status !== 'queued') return null;
    const attempts = row.attempts + 1;
    if (outcome.kind === 'sent') {
      await ctx.db.patch(id, { status: 'sent', attempts, providerId: outcome.providerId });
      return null;
    }
    if (outcome.kind === 'retry' && attempts <= RETRY_DELAYS_MS.length) {
      console.warn(`mail ${id} to ${row.to} not taken (attempt ${attempts}), retrying: ${outcome.detail}`);
      await ctx.db.patch(id, { attempts, lastError: outcome.detail });
      await ctx.scheduler.runAfter(RETRY_DELAYS_MS[attempts - 1], internal.emails.deliver, { id });
      return null;
    }
    console.error(`mail ${id} to ${row.to} given up after ${attempts} attempt(s): ${outcome.detail}`);
    await ctx.db.patch(id, { status: 'failed', attempts, lastError: outcome.detail });
    return null;
  },
});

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
  let response: Response;
  try {
    response = await fetch(`${base}/emails`, request);
  } catch (error) {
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
  const paragraphs = text
    .split('\n\n')
    .map(
      (p) => `<p>${escapeHtml(p).replace(escapeHtml(url), `<a href="${escapeHtml(url)}">${escapeHtml(url)}</a>`)}</p>`,
    );
  return `<!doctype html><html><body style="font-family:sans-serif">${paragraphs.join('')}</body></html>`;
}
