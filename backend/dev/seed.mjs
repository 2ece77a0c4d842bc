// Every start: the deployment's own init function (catalogue and first
// notice, as on a hosted deployment), then a release for each package the
// build produced, except those held back (`publishAtStart: false`) for the
// admin route to publish later, as a maker publishes an update.
import { readPackageList } from './packages.mjs';

export async function seed(deployment, { packagesDir, siteUrl, log }) {
  await deployment.internal('mutation', 'init', {});

  const packages = packagesDir ? readPackageList(packagesDir) : [];
  if (packages.length === 0) log(`no packages in ${packagesDir}: programs have no release to install`);
  for (const pkg of packages) {
    if (pkg.publishAtStart !== false) await publishPackage(deployment, pkg, { siteUrl, log });
  }
}

/** Publishes a built package as a release, unless that very release is already there. */
export async function publishPackage(deployment, pkg, { siteUrl, log }) {
  const url = `${siteUrl}/packages/${pkg.file}`;
  const manifestUrl = pkg.manifest ? `${siteUrl}/packages/${pkg.manifest}` : undefined;
  const latest = await deployment.runtime.t.run((ctx) =>
    ctx.db
      .query('toolVersions')
      .withIndex('by_product', (q) => q.eq('productSlug', pkg.slug))
      .order('desc')
      .first(),
  );
  const unchanged =
    latest &&
    latest.version === pkg.version &&
    latest.sha256 === pkg.sha256 &&
    latest.url === url &&
    latest.manifestSha256 === pkg.manifestSha256;
  if (unchanged) return;
  await deployment.internal('mutation', 'toolVersions:publish', {
    productSlug: pkg.slug,
    version: pkg.version,
    releaseNotes: pkg.releaseNotes ?? '',
    url,
    sha256: pkg.sha256,
    ...(pkg.entrypoint ? { entrypoint: pkg.entrypoint } : {}),
    ...(pkg.archiveType ? { archiveType: pkg.archiveType } : {}),
    ...(manifestUrl ? { manifestUrl, manifestSha256: pkg.manifestSha256 } : {}),
  });
  log(`published ${pkg.slug} ${pkg.version} (${pkg.file})`);
}
