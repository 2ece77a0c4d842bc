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
    const digest = (name) =>
      createHash('sha256')
        .update(readFileSync(join(dir, name)))
        .digest('hex');
    return {
      ...entry,
      sha256: digest(entry.file),
      ...(entry.manifest ? { manifestSha256: digest(entry.manifest) } : {}),
    };
  });
}

// One `bytes=first-last` range (either end may be left out), as the launcher
// asks for a block of a package; null for none or for several, which are
// then answered with the whole file.
function requestedRange(header, size) {
  const match = /^bytes=(\d*)-(\d*)$/.exec(header ?? '');
  if (!match || (match[1] === '' && match[2] === '')) return null;
  if (match[1] === '') {
    const suffix = Math.min(Number(match[2]), size);
    return { start: size - suffix, end: size - 1 };
  }
  return { start: Number(match[1]), end: match[2] === '' ? size - 1 : Math.min(Number(match[2]), size - 1) };
}

/** Streams a package file, or the one range asked for; answers false when there is no such file. */
export function servePackage(dir, name, req, res) {
  if (!FILE_NAME.test(name) || name === 'packages.json') return false;
  const path = join(dir, name);
  if (!existsSync(path) || !statSync(path).isFile()) return false;
  const { size, mtimeMs } = statSync(path);
  const etag = `"${size}-${Math.floor(mtimeMs)}"`;
  const headers = { 'Content-Type': 'application/octet-stream', 'Accept-Ranges': 'bytes', ETag: etag };
  const ifRange = req.headers['if-range'];
  const range = ifRange === undefined || ifRange === etag ? requestedRange(req.headers.range, size) : null;
  if (range && (range.start > range.end || range.start >= size)) {
    res.writeHead(416, { ...headers, 'Content-Range': `bytes */${size}` });
    res.end();
    return true;
  }
  if (range) {
    res.writeHead(206, {
      ...headers,
      'Content-Length': range.end - range.start + 1,
      'Content-Range': `bytes ${range.start}-${range.end}/${size}`,
    });
  } else {
    res.writeHead(200, { ...headers, 'Content-Length': size });
  }
  if (req.method === 'HEAD') res.end();
  else createReadStream(path, range ?? {}).pipe(res);
  return true;
}
