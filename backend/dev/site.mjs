// The HTTP-actions address: convex/http.ts routes, plus the local host's own
// package files, confirmation landing page and admin route.
import { handleAdmin } from "./admin.mjs";
import { BodyTooLarge, readBody, sendText } from "./http-util.mjs";
import { servePackage } from "./packages.mjs";

const MAX_BODY_BYTES = 1024 * 1024;

const ACCOUNT_PAGE = `<!doctype html><meta charset="utf-8"><title>Zandori account</title>
<body style="font-family:sans-serif;max-width:32em;margin:4em auto">
<h1>Your e-mail is confirmed</h1><p>Go back to the Zandori launcher and log in.</p></body>`;

export function siteHandler({ deployment, packagesDir, log }) {
  return (req, res) => {
    handle(req, res).catch((error) => {
      log(`site request failed: ${error.stack ?? error}`);
      if (!res.headersSent) sendText(res, 500, "internal error");
      else res.destroy();
    });
  };

  async function handle(req, res) {
    const { pathname } = new URL(req.url, "http://127.0.0.1");
    if (pathname.startsWith("/admin/")) return await handleAdmin(deployment, req, res, pathname);
    if (pathname.startsWith("/packages/") && (req.method === "GET" || req.method === "HEAD")) {
      if (packagesDir && servePackage(packagesDir, pathname.slice("/packages/".length), req, res)) return;
      return sendText(res, 404, "no such package");
    }
    if (pathname === "/account" && req.method === "GET") {
      res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      return res.end(ACCOUNT_PAGE);
    }

    let body;
    if (req.method !== "GET" && req.method !== "HEAD") {
      try {
        body = await readBody(req, MAX_BODY_BYTES);
      } catch (error) {
        if (error instanceof BodyTooLarge) return sendText(res, 413, "request body too large");
        throw error;
      }
    }
    const headers = new Headers();
    for (const [name, value] of Object.entries(req.headers)) {
      headers.set(name, Array.isArray(value) ? value.join(", ") : value);
    }
    const response = await deployment.http(req.url, { method: req.method, headers, body });
    const out = {};
    for (const [name, value] of response.headers) if (name !== "set-cookie") out[name] = value;
    const cookies = response.headers.getSetCookie();
    if (cookies.length > 0) out["set-cookie"] = cookies;
    const bytes = Buffer.from(await response.arrayBuffer());
    delete out["content-encoding"];
    out["content-length"] = String(bytes.length);
    res.writeHead(response.status, out);
    res.end(req.method === "HEAD" ? undefined : bytes);
  }
}
