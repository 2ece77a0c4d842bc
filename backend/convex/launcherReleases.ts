import { v } from 'convex/values';
import semver from 'semver';
import { internalMutation, internalQuery } from './_generated/server';
import { launcherChannel, platformPackage } from './schema';

const manifest = v.object({
  version: v.string(),
  notes: v.optional(v.string()),
  pub_date: v.optional(v.string()),
  platforms: v.record(v.string(), platformPackage),
});

export const publish = internalMutation({
  args: { channel: launcherChannel, manifest },
  returns: v.id('launcherReleases'),
  handler: async (ctx, { channel, manifest }) => {
    if (semver.valid(manifest.version) === null) {
      throw new Error(`"${manifest.version}" is not a semantic version`);
    }
    if (manifest.pub_date !== undefined && Number.isNaN(Date.parse(manifest.pub_date))) {
      throw new Error('pub_date must be an RFC 3339 time');
    }
    if (Object.keys(manifest.platforms).length === 0) {
      throw new Error('A release needs at least one platform');
    }
    return await ctx.db.insert('launcherReleases', { channel, ...manifest });
  },
});

/** The newest release visible on a channel; the dev channel also sees stable releases. */
export const newest = internalQuery({
  args: { channel: launcherChannel },
  returns: v.union(v.null(), manifest),
  handler: async (ctx, { channel }) => {
    const channels = channel === 'dev' ? (['stable', 'dev'] as const) : (['stable'] as const);
    let best = null;
    for (const c of channels) {
      const rows = await ctx.db
        .query('launcherReleases')
        .withIndex('by_channel', (q) => q.eq('channel', c))
        .collect();
      for (const row of rows) {
        if (best === null || semver.gt(row.version, best.version)) best = row;
      }
    }
    if (best === null) return null;
    const { version, notes, pub_date, platforms } = best;
    return { version, notes, pub_date, platforms };
  },
});
