// The program packages the build made, described by packages.json in the
// packages folder: [{ slug, version, file, archiveType, entrypoint, releaseNotes, manifest? }],
// `manifest` naming the packer's manifest beside a zip.
import { createHash } from 'node:crypto';
import { createReadStream, existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

const FILE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

export function readPackageList(dir) {
  const manifest = join(dir, 'packages.json');
  if (!existsSync(manifest)) return [];
  return JSON.parse(readFileSync(manifest, 'utf8')).map((entry) => {
    if (!FILE_NAME.test(entry.file)) throw new Error(`bad package file name ${entry.file}`);
    if (entry.manifest !== undefined && !FILE_NAME.test(entry.manifest)) {
      throw new Error(`bad manifest file name ${entry.manifest}`);
    }
    const digest = (name) => createHash('sha256').update(readFileSync(join(dir, name))).digest('hex');
    return {
      ...entry,
      sha256: digest(entry.file),
      ...(entry.manifest ? { manifestSha256: digest(entry.manifest) } : {}),
    };
  });
}

/** Streams a package file; answers false when there is no such file. */
export function servePackage(dir, name, req, res) {
  if (!FILE_NAME.test(name) || name === 'packages.json') return false;
  const path = join(dir, name);
  if (!existsSync(path) || !statSync(path).isFile()) return false;
  const size = statSync(path).size;
  res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': size });
  if (req.method === 'HEAD') res.end();
  else createReadStream(path).pipe(res);
  return true;
}
