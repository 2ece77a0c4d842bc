import { makeFunctionReference } from 'convex/server';

import { readOnce } from '../../backend/oneShot';

/** A published release as `install_tool` takes it. */
export interface InstallTarget {
  version: string;
  url: string;
  entrypoint?: string | null;
  archiveType?: string | null;
  sha256?: string | null;
  /** The packer's manifest: an update then fetches only what changed. */
  manifestUrl?: string | null;
  manifestSha256?: string | null;
}

export interface LatestRelease {
  version: string;
  releaseNotes: string;
}

export const getInstallTarget = makeFunctionReference<'query', { slug: string }, InstallTarget | null>(
  'toolVersions:getInstallTarget',
);

export const getPublicLatest = makeFunctionReference<'query', { productSlug: string }, LatestRelease | null>(
  'toolVersions:getPublicLatest',
);

/** One read, not a subscription: a press installs what was published at that moment. */
export function readInstallTarget(slug: string): Promise<InstallTarget | null> {
  return readOnce(getInstallTarget, { slug });
}
