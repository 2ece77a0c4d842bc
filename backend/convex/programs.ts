import { v } from 'convex/values';
import { internalMutation, query, type MutationCtx, type QueryCtx } from './_generated/server';
import type { Doc } from './_generated/dataModel';
import { programKind, programStatus, sampleEvent } from './schema';

const viewer = (fields: Record<string, string | number>) => JSON.stringify({ viewer: 'test-viewer', ...fields });

const CATALOGUE: Omit<Doc<'programs'>, '_id' | '_creationTime'>[] = [
  {
    slug: 'keyjam',
    name: 'Keyjam',
    kind: 'tool',
    status: 'live',
    devUnlock: false,
    sampleEvents: [{ name: 'gift', label: 'Gift', body: viewer({ gift: 'rose', count: 1 }) }],
  },
  {
    slug: 'crowd-quiz',
    name: 'Crowd Quiz',
    kind: 'game',
    status: 'live',
    devUnlock: false,
    sampleEvents: [{ name: 'vote', label: 'Vote', body: viewer({ answer: 'B' }) }],
  },
  { slug: 'gearshift', name: 'Gearshift', kind: 'tool', status: 'soon', devUnlock: true },
  { slug: 'heartbar', name: 'Heartbar', kind: 'tool', status: 'soon', devUnlock: true },
  { slug: 'sky-quarry', name: 'Sky Quarry', kind: 'game', status: 'soon', devUnlock: true },
  {
    slug: 'goo-arena',
    name: 'Goo Arena',
    kind: 'game',
    status: 'live',
    devUnlock: false,
    sampleEvents: [
      { name: 'food', label: 'Food', body: viewer({ amount: 5 }) },
      { name: 'hunters', label: 'Hunters', body: viewer({ count: 3 }) },
      { name: 'freeze', label: 'Freeze', body: viewer({ seconds: 4 }) },
    ],
  },
];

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
  sampleEvents: v.optional(v.array(sampleEvent)),
};

/** A program's sample events; an empty list when it has none, null for no such program. */
export const sampleEvents = query({
  args: { slug: v.string() },
  returns: v.union(v.null(), v.array(sampleEvent)),
  handler: async (ctx, { slug }) => {
    const program = await programBySlug(ctx, slug);
    if (program === null) return null;
    return program.sampleEvents ?? [];
  },
});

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
