import { v } from 'convex/values';
import { internalMutation, query, type MutationCtx, type QueryCtx } from './_generated/server';

async function currentRow(ctx: QueryCtx) {
  return await ctx.db.query('statusBanner').first();
}

export const getStatusBanner = query({
  args: {},
  returns: v.union(v.null(), v.object({ severity: v.string(), message: v.string(), version: v.number() })),
  handler: async (ctx) => {
    const row = await currentRow(ctx);
    if (row === null || !row.active) return null;
    return { severity: row.severity, message: row.message, version: row.version };
  },
});

/** Publishes a notice; every change gets a new version so a dismissal does not hide it. */
export async function publishNotice(ctx: MutationCtx, { severity, message }: { severity: string; message: string }) {
  const row = await currentRow(ctx);
  if (row === null) {
    await ctx.db.insert('statusBanner', { severity, message, version: 1, active: true });
    return 1;
  }
  const version = row.version + 1;
  await ctx.db.patch(row._id, { severity, message, version, active: true });
  return version;
}

/** True once any notice was published, even if it was withdrawn since. */
export async function anyNoticeEver(ctx: QueryCtx) {
  return (await currentRow(ctx)) !== null;
}

export const setStatusBanner = internalMutation({
  args: { severity: v.string(), message: v.string() },
  returns: v.number(),
  handler: async (ctx, notice) => await publishNotice(ctx, notice),
});

export const clearStatusBanner = internalMutation({
  args: {},
  returns: v.null(),
  handler: async (ctx) => {
    const row = await currentRow(ctx);
    if (row !== null && row.active) await ctx.db.patch(row._id, { active: false });
    return null;
  },
});
