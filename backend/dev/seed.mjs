// Every start: the deployment's own init function (catalogue and first
// notice, as on a hosted deployment), then a release for each package the
// build produced.
import { readPackageList } from './packages.mjs';

export async function seed(deployment, { packagesDir, siteUrl, log }) {
  const { runtime } = deployment;
  await deployment.internal('mutation', 'init', {});

  const packages = packagesDir ? readPackageList(packagesDir) : [];
  if (packages.length === 0) log(`no packages in ${packagesDir}: programs have no release to install`);
  for (const pkg of packages) {
    const url = `${siteUrl}/packages/${pkg.file}`;
    const latest = await runtime.t.run((ctx) =>
      ctx.db
        .query('toolVersions')
        .withIndex('by_product', (q) => q.eq('productSlug', pkg.slug))
        .order('desc')
        .first(),
    );
    if (latest && latest.version === pkg.version && latest.sha256 === pkg.sha256 && latest.url === url) continue;
    await deployment.internal('mutation', 'toolVersions:publish', {
      productSlug: pkg.slug,
      version: pkg.version,
      releaseNotes: pkg.releaseNotes ?? '',
      url,
      sha256: pkg.sha256,
      ...(pkg.entrypoint ? { entrypoint: pkg.entrypoint } : {}),
      ...(pkg.archiveType ? { archiveType: pkg.archiveType } : {}),
    });
    log(`published ${pkg.slug} ${pkg.version} (${pkg.file})`);
  }
}
