// First-run and every-run data: the catalogue, a notice to change, and a
// release for each package the build produced.
import { readPackageList } from "./packages.mjs";

export const WELCOME_NOTICE = {
  severity: "info",
  message: "You are on the local Zandori backend. Change this notice through the admin route.",
};

export async function seed(deployment, { packagesDir, siteUrl, log }) {
  const { runtime } = deployment;
  await deployment.internal("mutation", "programs:seedCatalogue", {});

  const banner = await runtime.t.run((ctx) => ctx.db.query("statusBanner").first());
  if (banner === null) await deployment.internal("mutation", "statusBanner:setStatusBanner", WELCOME_NOTICE);

  const packages = packagesDir ? readPackageList(packagesDir) : [];
  if (packages.length === 0) log(`no packages in ${packagesDir}: programs have no release to install`);
  for (const pkg of packages) {
    const url = `${siteUrl}/packages/${pkg.file}`;
    const latest = await runtime.t.run((ctx) =>
      ctx.db.query("toolVersions").withIndex("by_product", (q) => q.eq("productSlug", pkg.slug)).order("desc").first());
    if (latest && latest.version === pkg.version && latest.sha256 === pkg.sha256 && latest.url === url) continue;
    await deployment.internal("mutation", "toolVersions:publish", {
      productSlug: pkg.slug,
      version: pkg.version,
      releaseNotes: pkg.releaseNotes ?? "",
      url,
      sha256: pkg.sha256,
      ...(pkg.entrypoint ? { entrypoint: pkg.entrypoint } : {}),
      ...(pkg.archiveType ? { archiveType: pkg.archiveType } : {}),
    });
    log(`published ${pkg.slug} ${pkg.version} (${pkg.file})`);
  }
}
