// The HTTP-actions address: convex/http.ts routes, plus the local host's own
// package files, admin route and stand-ins for the website's pages.
import { handleAdmin } from './admin.mjs';
import { BodyTooLarge, readBody, sendText } from './http-util.mjs';
import { readPackageList, servePackage } from './packages.mjs';
import { publishPackage } from './seed.mjs';
import { websitePage } from './pages.mjs';

const MAX_BODY_BYTES = 1024 * 1024;

export function siteHandler({ deployment, packagesDir, siteUrl, log }) {
  const packages = {
    list: () => (packagesDir ? readPackageList(packagesDir) : []),
    publish: (target, pkg) => publishPackage(target, pkg, { siteUrl, log }),
  };
  return (req, res) => {
    handle(req, res).catch((error) => {
      log(`site request failed: ${error.stack ?? error}`);
      if (!res.headersSent) sendText(res, 500, 'internal error');
      else res.destroy();
    });
  };

  async function programName(slug) {
    const program = await deployment.runtime.t.run((ctx) =>
      ctx.db
        .query('programs')
        .withIndex('by_slug', (q) => q.eq('slug', slug))
        .unique(),
    );
    return program?.name ?? null;
  }

  async function handle(req, res) {
    const { pathname } = new URL(req.url, 'http://127.0.0.1');
    if (pathname.startsWith('/admin/')) return await handleAdmin(deployment, req, res, pathname, packages);
    if (pathname.startsWith('/packages/') && (req.method === 'GET' || req.method === 'HEAD')) {
      if (packagesDir && servePackage(packagesDir, pathname.slice('/packages/'.length), req, res)) return;
      return sendText(res, 404, 'no such package');
    }
    if (req.method === 'GET') {
      const html = await websitePage(pathname, programName);
      if (html !== null) {
        res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(html) });
        return res.end(html);
      }
    }

    let body;
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      try {
        body = await readBody(req, MAX_BODY_BYTES);
      } catch (error) {
        if (error instanceof BodyTooLarge) return sendText(res, 413, 'request body too large');
        throw error;
      }
    }
    const headers = new Headers();
    for (const [name, value] of Object.entries(req.headers)) {
      headers.set(name, Array.isArray(value) ? value.join(', ') : value);
    }
    const response = await deployment.http(req.url, { method: req.method, headers, body });
    const out = {};
    for (const [name, value] of response.headers) if (name !== 'set-cookie') out[name] = value;
    const cookies = response.headers.getSetCookie();
    if (cookies.length > 0) out['set-cookie'] = cookies;
    const bytes = Buffer.from(await response.arrayBuffer());
    delete out['content-encoding'];
    out['content-length'] = String(bytes.length);
    res.writeHead(response.status, out);
    res.end(req.method === 'HEAD' ? undefined : bytes);
  }
}
