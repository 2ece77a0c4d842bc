import { SignJWT, jwtVerify } from "jose";

const ISSUER = "zandori-launcher-channel";
const AUDIENCE = "launcher-updates";
export const CHANNEL_TOKEN_LIFETIME_SECONDS = 15 * 60;

function secretKey(): Uint8Array {
  const secret = process.env.LAUNCHER_CHANNEL_SECRET;
  if (!secret || secret.length < 32) {
    throw new Error("LAUNCHER_CHANNEL_SECRET is not configured");
  }
  return new TextEncoder().encode(secret);
}

export async function signChannelToken(subject: string, nowMs: number): Promise<string> {
  const iat = Math.floor(nowMs / 1000);
  return await new SignJWT({ channel: "dev" })
    .setProtectedHeader({ alg: "HS256", typ: "JWT" })
    .setIssuer(ISSUER)
    .setAudience(AUDIENCE)
    .setSubject(subject)
    .setIssuedAt(iat)
    .setExpirationTime(iat + CHANNEL_TOKEN_LIFETIME_SECONDS)
    .sign(secretKey());
}

/** The channel the token grants, or null when it is forged, expired or malformed. */
export async function verifyChannelToken(token: string, nowMs: number): Promise<"dev" | null> {
  try {
    const { payload } = await jwtVerify(token, secretKey(), {
      issuer: ISSUER,
      audience: AUDIENCE,
      algorithms: ["HS256"],
      currentDate: new Date(nowMs),
    });
    return payload.channel === "dev" ? "dev" : null;
  } catch {
    return null;
  }
}
