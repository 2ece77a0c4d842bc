import { createClient, type GenericCtx } from "@convex-dev/better-auth";
import { convex, crossDomain } from "@convex-dev/better-auth/plugins";
import { betterAuth } from "better-auth/minimal";
import { components, internal } from "./_generated/api";
import type { DataModel } from "./_generated/dataModel";
import authConfig from "./auth.config";

export const authComponent = createClient<DataModel>(components.betterAuth);

/** The launcher's web view loads its pages from this origin. */
export const LAUNCHER_ORIGIN = "zandori://localhost";

// The website hosts the pages a confirmation link lands on.
function websiteUrl(): string {
  return process.env.WEBSITE_URL ?? `${process.env.CONVEX_SITE_URL}`;
}

async function sendMail(ctx: GenericCtx<DataModel>, mail: { to: string; subject: string; url: string }) {
  if (!("runMutation" in ctx)) {
    throw new Error("Mail can only be sent from an action");
  }
  await ctx.runMutation(internal.emails.enqueue, mail);
}

export const createAuth = (ctx: GenericCtx<DataModel>) =>
  betterAuth({
    baseURL: process.env.CONVEX_SITE_URL,
    secret: process.env.BETTER_AUTH_SECRET,
    trustedOrigins: [LAUNCHER_ORIGIN, websiteUrl()],
    database: authComponent.adapter(ctx),
    emailAndPassword: {
      enabled: true,
      requireEmailVerification: true,
      minPasswordLength: 8,
      // A sign-up for a taken address answers like a fresh one, so the form
      // cannot be used to find out who has an account; the owner is told.
      onExistingUserSignUp: async ({ user }) =>
        await sendMail(ctx, {
          to: user.email,
          subject: "Someone tried to create a Zandori account with your e-mail",
          url: `${websiteUrl()}/account`,
        }),
    },
    emailVerification: {
      sendOnSignUp: true,
      sendOnSignIn: true,
      sendVerificationEmail: async ({ user, url }) =>
        await sendMail(ctx, { to: user.email, subject: "Confirm your Zandori account", url }),
    },
    plugins: [convex({ authConfig }), crossDomain({ siteUrl: websiteUrl() })],
  });
