// Services that sign their webhooks send an HMAC-SHA256 of the raw body in a
// header of their choosing, written in one of a few common ways.
import { v } from 'convex/values';

export const signatureFormat = v.union(v.literal('hex'), v.literal('sha256=hex'), v.literal('base64'));
export type SignatureFormat = typeof signatureFormat.type;

const HEX_DIGEST = /^[0-9a-fA-F]{64}$/;
const BASE64_DIGEST = /^[A-Za-z0-9+/]{43}=$/;

/** The 32 digest bytes a header value carries, or null when it is not written in `format`. */
export function decodeSignature(value: string, format: SignatureFormat): Uint8Array<ArrayBuffer> | null {
  let text = value.trim();
  if (format === 'sha256=hex') {
    if (!text.toLowerCase().startsWith('sha256=')) return null;
    text = text.slice('sha256='.length);
  }
  if (format === 'base64') {
    if (!BASE64_DIGEST.test(text)) return null;
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  }
  if (!HEX_DIGEST.test(text)) return null;
  return Uint8Array.from(text.match(/../g)!, (pair) => parseInt(pair, 16));
}

/**
 * Whether `header` is the body's HMAC under `secret`. The comparison is the
 * platform's HMAC verify, which does not stop at the first differing byte.
 */
export async function signatureMatches(
  secret: string,
  format: SignatureFormat,
  header: string | null,
  body: Uint8Array<ArrayBuffer>,
): Promise<boolean> {
  if (header === null) return false;
  const claimed = decodeSignature(header, format);
  if (claimed === null) return false;
  const key = await crypto.subtle.importKey(
    'raw',
    new TextEncoder().encode(secret),
    { name: 'HMAC', hash: 'SHA-256' },
    false,
    ['verify'],
  );
  return await crypto.subtle.verify('HMAC', key, claimed, body);
}
