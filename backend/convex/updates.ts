import semver from 'semver';
import { internal } from './_generated/api';
import { httpAction } from './_generated/server';
import { verifyChannelToken } from './lib/channelToken';

const noUpdate = () => new Response(null, { status: 204 });

/**
 * GET /updates/launcher/{target}/{current_version}: 204 when the caller is up to
 * date, otherwise the manifest of the newest release for its channel. A bearer
 * channel token selects the dev channel; a bad one is refused rather than
 * silently downgraded, so a tester notices an expired token.
 */
export const launcherUpdate = httpAction(async (ctx, request) => {
  const parts = new URL(request.url).pathname.split('/').slice(3);
  if (parts.length !== 2 || parts[0] === '' || parts[1] === '') {
    return new Response('expected /updates/launcher/{target}/{current_version}', { status: 404 });
  }
  let target: string;
  let current: string | null;
  try {
    target = decodeURIComponent(parts[0]);
    current = semver.valid(decodeURIComponent(parts[1]));
  } catch {
    return new Response('the path is not validly percent-encoded', { status: 400 });
  }
  if (current === null) {
    return new Response('current_version is not a semantic version', { status: 400 });
  }

  let channel: 'stable' | 'dev' = 'stable';
  const authorization = request.headers.get('Authorization');
  if (authorization !== null) {
    const match = /^Bearer (\S+)$/.exec(authorization);
    const granted = match ? await verifyChannelToken(match[1], Date.now()) : null;
    if (granted === null) {
      return new Response('invalid or expired channel token', { status: 401 });
    }
    channel = granted;
  }

  const release = await ctx.runQuery(internal.launcherReleases.newest, { channel });
  if (release === null || !semver.gt(release.version, current)) return noUpdate();
  const offersTarget = Object.keys(release.platforms).some((key) => key === target || key.startsWith(`${target}-`));
  if (!offersTarget) return noUpdate();
  return new Response(JSON.stringify(release), {
    status: 200,
    headers: { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' },
  });
});
