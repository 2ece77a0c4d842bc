// Operator actions for tests and demos. Only a loopback peer that is not a web
// page (no Origin header) may use them: the launcher's page must never reach it.
import { readBody, sendJson, isLoopback, BodyTooLarge } from './http-util.mjs';

const ROUTES = {
  'POST /admin/launcher-releases': (b) => [
    'mutation',
    'launcherReleases:publish',
    { channel: b.channel ?? 'stable', manifest: b.manifest },
  ],
  'POST /admin/tool-releases': (b) => ['mutation', 'toolVersions:publish', b],
  'PUT /admin/status-banner': (b) => [
    'mutation',
    'statusBanner:setStatusBanner',
    { severity: b.severity, message: b.message },
  ],
  'DELETE /admin/status-banner': () => ['mutation', 'statusBanner:clearStatusBanner', {}],
  'POST /admin/dev-testers': (b) => [
    'mutation',
    'devTesters:setDevTester',
    { email: b.email, devTester: b.devTester ?? true },
  ],
};

// A package the build made, published by its file name (packages.json): how a
// held-back sample update is released while the launcher runs.
async function publishBuiltPackage(deployment, body, packages) {
  const pkg = packages.list().find((entry) => entry.file === body.file);
  if (!pkg) throw new Error(`no built package ${body.file}`);
  await packages.publish(deployment, pkg);
}

export async function handleAdmin(deployment, req, res, pathname, packages) {
  if (!isLoopback(req.socket.remoteAddress) || req.headers.origin !== undefined) {
    return sendJson(res, 403, { error: 'the admin route is for local tools only' });
  }
  const key = `${req.method} ${pathname}`;
  const route = key === 'POST /admin/publish-package' ? 'package' : ROUTES[key];
  if (!route) return sendJson(res, 404, { error: `no admin route ${req.method} ${pathname}` });
  let body = {};
  try {
    const raw = await readBody(req, 256 * 1024);
    if (raw.length > 0) body = JSON.parse(raw.toString('utf8'));
  } catch (error) {
    return sendJson(res, error instanceof BodyTooLarge ? 413 : 400, { error: 'expected a JSON body' });
  }
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    return sendJson(res, 400, { error: 'expected a JSON object' });
  }
  try {
    const result =
      route === 'package'
        ? await publishBuiltPackage(deployment, body, packages)
        : await deployment.internal(...route(body));
    sendJson(res, 200, { ok: true, result: result ?? null });
  } catch (error) {
    sendJson(res, 400, { error: error.message });
  }
}
