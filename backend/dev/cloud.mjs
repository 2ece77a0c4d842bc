// The deployment address: the sync WebSocket and the HTTP function API.
import { createServer } from 'node:http';
import { WebSocketServer } from 'ws';
import { convexToJson, jsonToConvex } from 'convex/values';
import { FunctionNotFound } from './runtime.mjs';
import { TokenError } from './identity.mjs';
import { SyncSession } from './sync.mjs';
import { BodyTooLarge, readBody, sendJson, sendText } from './http-util.mjs';
import { describeFailure } from './wire.mjs';

const SYNC_PATH = /^\/api\/[^/]+\/sync$/;
const FUNCTION_PATH = /^\/api\/(query|mutation|action|function)$/;
const MAX_BODY_BYTES = 1024 * 1024;
const UDF_FAILED = 560;

export function createCloudServer({ deployment, verify, allowedOrigins, log, now }) {
  const server = createServer((req, res) => {
    handle(req, res).catch((error) => {
      log(`cloud request failed: ${error.stack ?? error}`);
      if (!res.headersSent) sendText(res, 500, 'internal error');
    });
  });

  function corsHeaders(req) {
    const origin = req.headers.origin;
    if (origin === undefined || !allowedOrigins.includes(origin)) return { Vary: 'Origin' };
    return { 'Access-Control-Allow-Origin': origin, 'Access-Control-Allow-Credentials': 'true', Vary: 'Origin' };
  }

  async function identityFrom(req) {
    const header = req.headers.authorization;
    if (header === undefined) return undefined;
    const match = /^Bearer (\S+)$/.exec(header);
    if (!match) throw new TokenError('Only Bearer tokens are accepted');
    return await verify(match[1]);
  }

  async function handle(req, res) {
    const { pathname } = new URL(req.url, 'http://127.0.0.1');
    const cors = corsHeaders(req);
    const route = FUNCTION_PATH.exec(pathname);
    if (!route) return sendText(res, 404, 'Not found', cors);

    if (req.method === 'OPTIONS') {
      if (!cors['Access-Control-Allow-Origin']) return sendText(res, 403, 'Origin not allowed', cors);
      res.writeHead(204, {
        ...cors,
        'Access-Control-Allow-Methods': 'POST, OPTIONS',
        'Access-Control-Allow-Headers': 'Content-Type, Authorization, Convex-Client',
        'Access-Control-Max-Age': '86400',
      });
      return res.end();
    }
    if (req.method !== 'POST') return sendText(res, 405, 'Method not allowed', { ...cors, Allow: 'POST, OPTIONS' });

    let request;
    try {
      request = JSON.parse((await readBody(req, MAX_BODY_BYTES)).toString('utf8'));
    } catch (error) {
      if (error instanceof BodyTooLarge)
        return sendJson(res, 413, { code: 'RequestTooLarge', message: 'Request body too large' }, cors);
      return sendJson(res, 400, { code: 'BadJsonBody', message: 'Request body is not JSON' }, cors);
    }
    if (request === null || typeof request !== 'object' || typeof request.path !== 'string') {
      return sendJson(res, 400, { code: 'BadRequest', message: 'Expected {path, args}' }, cors);
    }

    let identity;
    try {
      identity = await identityFrom(req);
    } catch (error) {
      return sendJson(res, 401, { code: 'Unauthenticated', message: error.message }, cors);
    }

    let args;
    try {
      const raw = Array.isArray(request.args) ? (request.args[0] ?? {}) : (request.args ?? {});
      args = request.format === 'convex_encoded_json' ? jsonToConvex(raw) : raw;
    } catch (error) {
      return sendJson(res, 400, { code: 'BadConvexValue', message: error.message }, cors);
    }

    const kind = route[1] === 'function' ? undefined : route[1];
    try {
      const { result } = await deployment.call(request.path, args, identity, kind);
      sendJson(res, 200, { status: 'success', value: convexToJson(result ?? null), logLines: [] }, cors);
    } catch (error) {
      if (error instanceof FunctionNotFound) {
        return sendJson(res, 404, { code: 'FunctionNotFound', message: error.message }, cors);
      }
      sendJson(res, UDF_FAILED, { status: 'error', ...describeFailure(error), logLines: [] }, cors);
    }
  }

  const wss = new WebSocketServer({ noServer: true, maxPayload: 8 * 1024 * 1024 });
  server.on('upgrade', (req, socket, head) => {
    const { pathname } = new URL(req.url, 'http://127.0.0.1');
    if (!SYNC_PATH.test(pathname)) {
      socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => new SyncSession({ socket: ws, deployment, verify, log, now }));
  });
  server.closeAll = () => {
    for (const client of wss.clients) client.terminate();
    wss.close();
  };
  return server;
}
