import { createClient, type GenericCtx } from '@convex-dev/better-auth';
import { convex, crossDomain } from '@convex-dev/better-auth/plugins';
import { betterAuth } from 'better-auth/minimal';
import type { Infer } from 'convex/values';
import { components, internal } from './_generated/api';
import type { DataModel } from './_generated/dataModel';
import authConfig from './auth.config';
import type { mailKind } from './emails';
import { requireEnv, websiteUrl } from './lib/env';

export const authComponent = createClient<DataModel>(components.betterAuth);

/** The launcher's web view loads its pages from this origin. */
export const LAUNCHER_ORIGIN = 'zandori://localhost';

/** Origins whose pages may call the auth service: the launcher and the website. */
export const trustedOrigins = () => [LAUNCHER_ORIGIN, new URL(websiteUrl()).origin];

// The mail is queued by a mutation and sent by a scheduled action, so the auth
// request returns without waiting for the provider.
type AccountMail = { to: string; subject: string; text: string; url: string; kind: Infer<typeof mailKind> };

async function sendMail(ctx: GenericCtx<DataModel>, mail: AccountMail) {
  if (!('runMutation' in ctx)) {
    throw new Error('Mail can only be sent from an action');
  }
  await ctx.runMutation(internal.emails.send, mail);
}

export const createAuth = (ctx: GenericCtx<DataModel>) =>
  betterAuth({
    baseURL: process.env.CONVEX_SITE_URL,
    secret: requireEnv('BETTER_AUTH_SECRET'),
    trustedOrigins: trustedOrigins(),
    database: authComponent.adapter(ctx),
    emailAndPassword: {
      enabled: true,
      requireEmailVerification: true,
      minPasswordLength: 8,
      revokeSessionsOnPasswordReset: true,
      // A sign-up for a taken address answers like a fresh one, so the form
      // cannot be used to find out who has an account; the owner is told.
      onExistingUserSignUp: async ({ user }) => {
        const url = `${websiteUrl()}/forgot-password`;
        await sendMail(ctx, {
          kind: 'accountExists',
          to: user.email,
          subject: 'Someone tried to create a Zandori account with your e-mail',
          text:
            'Someone tried to create a Zandori account with this e-mail address, which already has one.\n\n' +
            `If it was you and you forgot your password, you can reset it here: ${url}\n\n` +
            'If it was not you, you can ignore this mail.',
          url,
        });
      },
      sendResetPassword: async ({ user, url }) =>
        await sendMail(ctx, {
          kind: 'passwordReset',
          to: user.email,
          subject: 'Reset your Zandori password',
          text:
            `Open this link to choose a new password for your Zandori account: ${url}\n\n` +
            'The link works for one hour. If you did not ask for it, you can ignore this mail.',
          url,
        }),
    },
    emailVerification: {
      sendOnSignUp: true,
      sendOnSignIn: true,
      sendVerificationEmail: async ({ user, url }) =>
        await sendMail(ctx, {
          kind: 'confirmation',
          to: user.email,
          subject: 'Confirm your Zandori account',
          text: `Open this link to confirm your e-mail address and finish creating your Zandori account: ${url}`,
          url,
        }),
    },
    plugins: [convex({ authConfig }), crossDomain({ siteUrl: websiteUrl() })],
  });
