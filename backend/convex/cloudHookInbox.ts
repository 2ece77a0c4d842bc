import { internal } from './_generated/api';
import { httpAction } from './_generated/server';
import { signatureMatches } from './lib/hookSignature';
import { isPlainEventPath, isPlainSlug } from './lib/relayNames';
import { hashHookToken } from './lib/hookToken';

/** Largest webhook body taken; services send a few KiB at most. */
export const MAX_HOOK_BODY_BYTES = 64 * 1024;

export const HOOK_PREFIX = '/hooks/';

// The router's own answer to a path it does not know: a request with a token
// that is not (or no longer) an address gets exactly this, so probing tokens
// learns nothing.
const noSuchRoute = (pathname: string) => new Response(`No HttpAction routed for ${pathname}`, { status: 404 });

const text = (status: number, body: string, headers: Record<string, string> = {}) =>
  new Response(body, { status, headers: { 'Content-Type': 'text/plain; charset=utf-8', ...headers } });

const isJsonType = (contentType: string | null) => {
  const type = (contentType ?? '').split(';')[0].trim().toLowerCase();
  return type === 'application/json' || /^application\/[a-z0-9.+-]+\+json$/.test(type);
};

/**
 * A service's check that the address is willing: a JSON object carrying a
 * `challenge` to be echoed, marked as a verification by its `type` or by a
 * message-type header. It is answered, not stored.
 */
function verificationChallenge(request: Request, parsed: unknown): string | null {
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null;
  const { challenge, type } = parsed as { challenge?: unknown; type?: unknown };
  if (typeof challenge !== 'string') return null;
  if (type === 'url_verification') return challenge;
  let marked = false;
  request.headers.forEach((value) => {
    if (value === 'webhook_callback_verification') marked = true;
  });
  return marked ? challenge : null;
}

/**
 * POST /hooks/<token>/<game>/<event path>: a cloud service's webhook for the
 * streamer's running game, kept until the launcher takes it. The body is never
 * logged: it may carry viewers' names and messages.
 */
export const receiveHook = httpAction(async (ctx, request) => {
  const url = new URL(request.url);
  const rest = url.pathname.slice(HOOK_PREFIX.length);
  const tokenEnd = rest.indexOf('/');
  const token = tokenEnd === -1 ? rest : rest.slice(0, tokenEnd);
  const tokenHash = await hashHookToken(token);
  const address = await ctx.runQuery(internal.cloudHooks.addressByHash, { tokenHash });
  if (address === null) return noSuchRoute(url.pathname);

  const retryAfterMs = await ctx.runMutation(internal.cloudHooks.admit, { tokenHash });
  if (retryAfterMs !== null) {
    return text(429, 'too many webhooks for this address', {
      'Retry-After': String(Math.max(1, Math.ceil(retryAfterMs / 1000))),
    });
  }

  const target = (tokenEnd === -1 ? '' : rest.slice(tokenEnd + 1)) + url.search;
  const slugEnd = target.indexOf('/');
  const slug = slugEnd === -1 ? target : target.slice(0, slugEnd);
  const eventPath = slugEnd === -1 ? '' : target.slice(slugEnd + 1);
  if (!isPlainSlug(slug) || !isPlainEventPath(eventPath)) {
    return text(400, "usage: /hooks/<token>/<game>/<event>, names of letters, digits, '-', '_' and '.'");
  }

  if (!isJsonType(request.headers.get('Content-Type'))) return text(415, 'only application/json is taken');
  // Refused on the declared length before reading: a sender need not get to
  // upload what will be thrown away.
  const declared = Number(request.headers.get('Content-Length') ?? '0');
  if (!(declared <= MAX_HOOK_BODY_BYTES)) return text(413, 'body larger than 64 KiB');
  const bytes = new Uint8Array(await request.arrayBuffer()) as Uint8Array<ArrayBuffer>;
  if (bytes.length > MAX_HOOK_BODY_BYTES) return text(413, 'body larger than 64 KiB');

  if (address.secret !== undefined && address.signatureFormat !== undefined && address.signatureHeader !== undefined) {
    const header = request.headers.get(address.signatureHeader);
    if (!(await signatureMatches(address.secret, address.signatureFormat, header, bytes))) {
      return text(401, 'signature missing or wrong');
    }
  }

  let body: string;
  let parsed: unknown;
  try {
    body = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    parsed = JSON.parse(body);
  } catch {
    return text(400, 'body is not JSON');
  }
  const challenge = verificationChallenge(request, parsed);
  if (challenge !== null) return text(200, challenge);

  const stored = await ctx.runMutation(internal.cloudHooks.store, { tokenHash, slug, eventPath, body });
  if (!stored) return noSuchRoute(url.pathname);
  return text(202, 'accepted');
});
