import { v } from 'convex/values';
import { internalMutation } from './_generated/server';
import { seedCatalogue } from './programs';
import { anyNoticeEver, publishNotice } from './statusBanner';

export const FIRST_NOTICE = {
  severity: 'info',
  message: 'Welcome to the Zandori launcher. News about maintenance and new programs shows up here.',
};

/**
 * Brings a deployment to a usable state: the catalogue programs, and a first
 * notice when none was ever published. Safe to run any number of times
 * (`npx convex run init`); the local host runs it at every start.
 */
export default internalMutation({
  args: {},
  returns: v.null(),
  handler: async (ctx) => {
    await seedCatalogue(ctx);
    if (!(await anyNoticeEver(ctx))) await publishNotice(ctx, FIRST_NOTICE);
    return null;
  },
});
