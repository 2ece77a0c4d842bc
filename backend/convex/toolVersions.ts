import { v } from 'convex/values';
import { internalMutation, query, type QueryCtx } from './_generated/server';
import { isDevTester } from './devTesters';
import { programBySlug } from './programs';

const SHA256_HEX = /^[0-9a-f]{64}$/;

async function latestRelease(ctx: QueryCtx, slug: string) {
  return await ctx.db
    .query('toolVersions')
    .withIndex('by_product', (q) => q.eq('productSlug', slug))
    .order('desc')
    .first();
}

export const getPublicLatest = query({
  args: { productSlug: v.string() },
  returns: v.union(v.null(), v.object({ version: v.string(), releaseNotes: v.string() })),
  handler: async (ctx, { productSlug }) => {
    const program = await programBySlug(ctx, productSlug);
    if (program === null || program.status !== 'live') return null;
    const release = await latestRelease(ctx, productSlug);
    if (release === null) return null;
    return { version: release.version, releaseNotes: release.releaseNotes };
  },
});

export const getInstallTarget = query({
  args: { slug: v.string() },
  returns: v.union(
    v.null(),
    v.object({
      version: v.string(),
      url: v.string(),
      entrypoint: v.union(v.string(), v.null()),
      archiveType: v.union(v.string(), v.null()),
      sha256: v.string(),
      manifestUrl: v.union(v.string(), v.null()),
      manifestSha256: v.union(v.string(), v.null()),
    }),
  ),
  handler: async (ctx, { slug }) => {
    const program = await programBySlug(ctx, slug);
    if (program === null) return null;
    if (program.status !== 'live') {
      // An unreleased program's package is only for dev testers, and only
      // once the program is unlocked for them.
      if (!program.devUnlock || !(await isDevTester(ctx))) return null;
    }
    const release = await latestRelease(ctx, slug);
    if (release === null) return null;
    return {
      version: release.version,
      url: release.url,
      entrypoint: release.entrypoint ?? null,
      archiveType: release.archiveType ?? null,
      sha256: release.sha256,
      manifestUrl: release.manifestUrl ?? null,
      manifestSha256: release.manifestSha256 ?? null,
    };
  },
});

export const publish = internalMutation({
  args: {
    productSlug: v.string(),
    version: v.string(),
    releaseNotes: v.string(),
    url: v.string(),
    entrypoint: v.optional(v.string()),
    archiveType: v.optional(v.string()),
    sha256: v.string(),
    manifestUrl: v.optional(v.string()),
    manifestSha256: v.optional(v.string()),
  },
  returns: v.id('toolVersions'),
  handler: async (ctx, release) => {
    if ((await programBySlug(ctx, release.productSlug)) === null) {
      throw new Error(`Unknown program "${release.productSlug}"`);
    }
    if (!SHA256_HEX.test(release.sha256)) {
      throw new Error('sha256 must be 64 lower-case hex digits');
    }
    if ((release.manifestUrl === undefined) !== (release.manifestSha256 === undefined)) {
      throw new Error('manifestUrl and manifestSha256 go together');
    }
    if (release.manifestSha256 !== undefined && !SHA256_HEX.test(release.manifestSha256)) {
      throw new Error('manifestSha256 must be 64 lower-case hex digits');
    }
    if (release.manifestUrl !== undefined && release.archiveType !== 'zip') {
      throw new Error('Only a zip release has a manifest');
    }
    if (release.archiveType === 'zip' && !release.entrypoint) {
      throw new Error('A zip release needs an entrypoint');
    }
    return await ctx.db.insert('toolVersions', { ...release, publishedAt: Date.now() });
  },
});
