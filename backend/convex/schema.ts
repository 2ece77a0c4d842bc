import { defineSchema, defineTable } from 'convex/server';
import { v } from 'convex/values';
import { signatureFormat } from './lib/hookSignature';

export const programKind = v.union(v.literal('tool'), v.literal('game'));
export const programStatus = v.union(v.literal('live'), v.literal('soon'));
export const launcherChannel = v.union(v.literal('stable'), v.literal('dev'));
export const telemetrySeverity = v.union(v.literal('warning'), v.literal('error'));
/** How a cloud webhook ended, as the launcher acknowledged it or the sweep found it. */
export const hookOutcome = v.union(
  v.literal('delivered'),
  v.literal('gameFailed'),
  v.literal('unknown'),
  v.literal('expired'),
);
export const platformPackage = v.object({ url: v.string(), signature: v.string() });
/** A webhook a program understands, for rehearsing before going live; `body` is JSON text. */
export const sampleEvent = v.object({ name: v.string(), label: v.string(), body: v.string() });

export default defineSchema({
  programs: defineTable({
    slug: v.string(),
    name: v.string(),
    kind: programKind,
    status: programStatus,
    devUnlock: v.boolean(),
    // Records written before sample events existed have none.
    sampleEvents: v.optional(v.array(sampleEvent)),
  }).index('by_slug', ['slug']),

  toolVersions: defineTable({
    productSlug: v.string(),
    version: v.string(),
    releaseNotes: v.string(),
    url: v.string(),
    entrypoint: v.optional(v.string()),
    archiveType: v.optional(v.string()),
    sha256: v.string(),
    // The packer's manifest beside the zip: updates then fetch only what changed.
    manifestUrl: v.optional(v.string()),
    manifestSha256: v.optional(v.string()),
    publishedAt: v.number(),
  }).index('by_product', ['productSlug', 'publishedAt']),

  // Keyed by the verified e-mail claim so that the admin route can mark a
  // tester before or after the account exists.
  devTesters: defineTable({ email: v.string() }).index('by_email', ['email']),

  statusBanner: defineTable({
    severity: v.string(),
    message: v.string(),
    version: v.number(),
    active: v.boolean(),
  }),

  telemetryEvents: defineTable({
    userSubject: v.string(),
    severity: telemetrySeverity,
    area: v.string(),
    code: v.string(),
    message: v.string(),
    slug: v.optional(v.string()),
    launcherVersion: v.optional(v.string()),
    platform: v.optional(v.string()),
    context: v.optional(v.string()),
  }).index('by_user', ['userSubject']),

  launcherReleases: defineTable({
    channel: launcherChannel,
    version: v.string(),
    notes: v.optional(v.string()),
    pub_date: v.optional(v.string()),
    platforms: v.record(v.string(), platformPackage),
  }).index('by_channel', ['channel']),

  emailOutbox: defineTable({
    to: v.string(),
    subject: v.string(),
    text: v.string(),
    url: v.string(),
    status: v.union(v.literal('queued'), v.literal('sent'), v.literal('failed')),
    attempts: v.number(),
    // When the next try is due; rows queued before it was kept have none.
    nextTryAt: v.optional(v.number()),
    providerId: v.optional(v.string()),
    lastError: v.optional(v.string()),
  }).index('by_status_due', ['status', 'nextTryAt']),

  // One private webhook address per streamer; the token itself is never stored.
  hookAddresses: defineTable({
    userSubject: v.string(),
    tokenHash: v.string(),
    createdAt: v.number(),
    // Kept as given: checking a signature needs the secret itself.
    secret: v.optional(v.string()),
    signatureHeader: v.optional(v.string()),
    signatureFormat: v.optional(signatureFormat),
    // Events stored and not yet finished, and events dropped to stay in bound.
    stored: v.number(),
    dropped: v.number(),
  })
    .index('by_user', ['userSubject'])
    .index('by_token_hash', ['tokenHash']),

  hookEvents: defineTable({
    userSubject: v.string(),
    slug: v.string(),
    eventPath: v.string(),
    body: v.string(),
    expiresAt: v.number(),
    status: v.union(v.literal('waiting'), v.literal('started')),
    startedAt: v.optional(v.number()),
  })
    .index('by_user_status', ['userSubject', 'status'])
    .index('by_expiry', ['expiresAt'])
    .index('by_status_started', ['status', 'startedAt']),

  hookDeliveries: defineTable({
    userSubject: v.string(),
    slug: v.string(),
    eventPath: v.string(),
    outcome: hookOutcome,
    receivedAt: v.number(),
    finishedAt: v.number(),
  }).index('by_user', ['userSubject']),
});
