import { v } from 'convex/values';
import { internalMutation, type MutationCtx, type QueryCtx } from './_generated/server';
import { programKind, programStatus } from './schema';

const CATALOGUE = [
  { slug: 'keyjam', name: 'Keyjam', kind: 'tool', status: 'live', devUnlock: false },
  { slug: 'crowd-quiz', name: 'Crowd Quiz', kind: 'game', status: 'live', devUnlock: false },
  { slug: 'gearshift', name: 'Gearshift', kind: 'tool', status: 'soon', devUnlock: true },
  { slug: 'heartbar', name: 'Heartbar', kind: 'tool', status: 'soon', devUnlock: true },
  { slug: 'sky-quarry', name: 'Sky Quarry', kind: 'game', status: 'soon', devUnlock: true },
  { slug: 'goo-arena', name: 'Goo Arena', kind: 'game', status: 'live', devUnlock: false },
] as const;

export async function programBySlug(ctx: QueryCtx, slug: string) {
  return await ctx.db
    .query('programs')
    .withIndex('by_slug', (q) => q.eq('slug', slug))
    .unique();
}

const programFields = {
  slug: v.string(),
  name: v.string(),
  kind: programKind,
  status: programStatus,
  devUnlock: v.boolean(),
};

export const upsert = internalMutation({
  args: programFields,
  returns: v.null(),
  handler: async (ctx, program) => {
    const existing = await programBySlug(ctx, program.slug);
    if (existing === null) {
      await ctx.db.insert('programs', program);
    } else {
      await ctx.db.patch(existing._id, program);
    }
    return null;
  },
});

/** Idempotent: brings the six catalogue programs to their current status. */
export async function seedCatalogue(ctx: MutationCtx) {
  for (const program of CATALOGUE) {
    const existing = await programBySlug(ctx, program.slug);
    if (existing === null) {
      await ctx.db.insert('programs', { ...program });
    } else {
      await ctx.db.patch(existing._id, { ...program });
    }
  }
}
