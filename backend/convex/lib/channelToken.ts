import { SignJWT, jwtVerify } from 'jose';
import { requireEnv } from './env';

const ISSUER = 'zandori-launcher-channel';
const AUDIENCE = 'launcher-updates';
export const CHANNEL_TOKEN_LIFETIME_SECONDS = 15 * 60;

function secretKey(): Uint8Array {
  return new TextEncoder().encode(requireEnv('LAUNCHER_CHANNEL_SECRET'));
}

export async function signChannelToken(subject: string, nowMs: number): Promise<string> {
  const iat = Math.floor(nowMs / 1000);
  return await new SignJWT({ channel: 'dev' })
    .setProtectedHeader({ alg: 'HS256', typ: 'JWT' })
    .setIssuer(ISSUER)
    .setAudience(AUDIENCE)
    .setSubject(subject)
    .setIssuedAt(iat)
    .setExpirationTime(iat + CHANNEL_TOKEN_LIFETIME_SECONDS)
    .sign(secretKey());
}

/** The channel the token grants, or null when it is forged, expired or malformed. */
export async function verifyChannelToken(token: string, nowMs: number): Promise<'dev' | null> {
  const key = secretKey();
  try {
    const { payload } = await jwtVerify(token, key, {
      issuer: ISSUER,
      audience: AUDIENCE,
      algorithms: ['HS256'],
      currentDate: new Date(nowMs),
    });
    return payload.channel === 'dev' ? 'dev' : null;
  } catch {
    return null;
  }
}
