// Verifies client JWTs against the providers in convex/auth.config.ts, the way
// a deployment does, and turns their claims into a function identity.
import { createRemoteJWKSet, jwtVerify } from 'jose';

const STANDARD_CLAIMS = [
  'name',
  'given_name',
  'family_name',
  'nickname',
  'preferred_username',
  'profile_url',
  'picture_url',
  'email',
  'email_verified',
  'phone_number',
  'phone_number_verified',
  'address',
  'updated_at',
  'gender',
  'birthday',
  'timezone',
  'language',
];
const camel = (claim) => claim.replace(/_([a-z])/g, (_, c) => c.toUpperCase());

export class TokenError extends Error {}

export async function createVerifier() {
  const { default: authConfig } = await import('../convex/auth.config.ts');
  const providers = authConfig.providers.map((provider) => {
    if (provider.type !== 'customJwt') {
      throw new Error('the local host verifies customJwt providers only');
    }
    return {
      issuer: provider.issuer,
      audience: provider.applicationID,
      algorithm: provider.algorithm,
      keys: createRemoteJWKSet(new URL(provider.jwks)),
    };
  });

  return async function verify(token) {
    let lastError = null;
    for (const provider of providers) {
      try {
        const { payload } = await jwtVerify(token, provider.keys, {
          issuer: provider.issuer,
          audience: provider.audience,
          algorithms: [provider.algorithm],
        });
        if (typeof payload.sub !== 'string') throw new Error('token has no subject');
        const identity = { ...payload, subject: payload.sub, issuer: payload.iss };
        for (const claim of STANDARD_CLAIMS) {
          if (payload[claim] !== undefined) identity[camel(claim)] = payload[claim];
        }
        identity.tokenIdentifier = `${payload.iss}|${payload.sub}`;
        return identity;
      } catch (error) {
        lastError = error;
      }
    }
    throw new TokenError(`Could not verify token: ${lastError?.message ?? 'no provider'}`);
  };
}
