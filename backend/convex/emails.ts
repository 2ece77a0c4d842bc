import { v } from "convex/values";
import { internalMutation } from "./_generated/server";

// Mail leaves through a delivery worker that drains this table, so that the
// auth flow never waits on a mail provider.
export const enqueue = internalMutation({
  args: { to: v.string(), subject: v.string(), url: v.string() },
  returns: v.null(),
  handler: async (ctx, mail) => {
    await ctx.db.insert("emailOutbox", { ...mail, delivered: false });
    return null;
  },
});

export const takeUndelivered = internalMutation({
  args: {},
  returns: v.array(v.object({ to: v.string(), subject: v.string(), url: v.string() })),
  handler: async (ctx) => {
    const pending = await ctx.db
      .query("emailOutbox")
      .withIndex("by_delivered", (q) => q.eq("delivered", false))
      .collect();
    for (const mail of pending) await ctx.db.patch(mail._id, { delivered: true });
    return pending.map(({ to, subject, url }) => ({ to, subject, url }));
  },
});

