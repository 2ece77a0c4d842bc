// One client connection of the sync protocol: the query set it subscribes to,
// the identity it authenticated as, and the versions both sides agree on.
import { convexToJson, jsonToConvex } from 'convex/values';
import { describeFailure, encodeTs } from './wire.mjs';

const PING_INTERVAL_MS = 15_000;
const MAX_FRAME_BYTES = 8 * 1024 * 1024;

export class ProtocolError extends Error {}

export class SyncSession {
  constructor({ socket, deployment, verify, log, now = Date.now }) {
    this.socket = socket;
    this.now = now;
    this.deployment = deployment;
    this.verify = verify;
    this.log = log;
    this.version = { querySet: 0, identity: 0, ts: 0n };
    this.identity = null;
    this.queries = new Map(); // queryId -> { udfPath, args, answer }
    this.inbox = Promise.resolve();
    this.closed = false;
    // A client may hold its socket open without starting the session (it
    // waits for a token first); pushes before its Connect would be lost.
    this.connected = false;

    socket.on('message', (data, isBinary) => {
      this.inbox = this.inbox.then(() => this.#receive(data, isBinary)).catch((error) => this.#fail(error));
    });
    socket.on('close', () => this.close());
    socket.on('error', () => this.close());
    this.ping = setInterval(() => this.#send({ type: 'Ping' }), PING_INTERVAL_MS);
    deployment.sessions.add(this);
  }

  close() {
    if (this.closed) return;
    this.closed = true;
    clearInterval(this.ping);
    this.deployment.sessions.delete(this);
    if (this.socket.readyState === this.socket.OPEN) this.socket.close(1000);
  }

  /** Called inside the deployment's serial order after every write. */
  async refresh(ts) {
    if (this.closed || !this.connected || this.#identityExpired()) return;
    const modifications = await this.#rerun([...this.queries.keys()]);
    this.#transition({ ts }, modifications);
  }

  // A verified token stops counting once it expires; the client is told so
  // that it fetches a fresh one and reconnects.
  #identityExpired() {
    if (this.identity === null || typeof this.identity.exp !== 'number') return false;
    if (this.identity.exp * 1000 > this.now()) return false;
    this.#send({
      type: 'AuthError',
      error: 'Token expired',
      baseVersion: this.version.identity - 1,
      authUpdateAttempted: false,
    });
    this.close();
    return true;
  }

  #send(message) {
    if (!this.closed && this.socket.readyState === this.socket.OPEN) {
      this.socket.send(JSON.stringify(message));
    }
  }

  #fail(error) {
    if (this.closed) return;
    const text = error instanceof ProtocolError ? error.message : `Internal error: ${error.message}`;
    this.#send({ type: 'FatalError', error: text });
    this.log(`sync connection closed: ${text}`);
    this.close();
  }

  #transition(changes, modifications) {
    const startVersion = this.version;
    const endVersion = { ...startVersion, ...changes };
    this.version = endVersion;
    this.#send({
      type: 'Transition',
      startVersion: { ...startVersion, ts: encodeTs(startVersion.ts) },
      endVersion: { ...endVersion, ts: encodeTs(endVersion.ts) },
      modifications,
    });
  }

  // Runs queries straight on the runtime: the caller already holds the
  // deployment's order. Only answers that changed are sent again.
  async #rerun(queryIds) {
    const modifications = [];
    for (const queryId of queryIds) {
      const query = this.queries.get(queryId);
      if (!query) continue;
      let answer;
      try {
        const { result } = await this.deployment.runtime.callPublic(
          query.udfPath,
          query.args,
          this.identity ?? undefined,
          'query',
        );
        answer = { type: 'QueryUpdated', queryId, value: convexToJson(result), logLines: [], journal: null };
      } catch (error) {
        answer = { type: 'QueryFailed', queryId, ...describeFailure(error), logLines: [], journal: null };
      }
      const key = JSON.stringify(answer);
      if (key !== query.answer) {
        query.answer = key;
        modifications.push(answer);
      }
    }
    return modifications;
  }

  async #receive(data, isBinary) {
    if (this.closed) return;
    if (isBinary || data.length > MAX_FRAME_BYTES) throw new ProtocolError('Expected a text frame of JSON');
    let message;
    try {
      message = JSON.parse(data.toString('utf8'));
    } catch {
      throw new ProtocolError('Invalid JSON in client message');
    }
    if (message === null || typeof message !== 'object') throw new ProtocolError('Client message must be an object');
    if (message.type === 'Connect') {
      this.connected = true;
      return;
    }
    if (!this.connected) throw new ProtocolError(`Expected Connect before ${JSON.stringify(message.type)}`);
    if (message.type !== 'Authenticate' && this.#identityExpired()) return;
    switch (message.type) {
      case 'Event':
        return;
      case 'Authenticate':
        return await this.#authenticate(message);
      case 'ModifyQuerySet':
        return await this.#modifyQuerySet(message);
      case 'Mutation':
      case 'Action':
        return await this.#request(message);
      default:
        throw new ProtocolError(`Unknown client message type: ${JSON.stringify(message.type)}`);
    }
  }

  async #authenticate({ baseVersion, tokenType, value }) {
    if (baseVersion !== this.version.identity) {
      throw new ProtocolError(`Identity base version ${baseVersion} does not match ${this.version.identity}`);
    }
    let identity = null;
    if (tokenType === 'User') {
      if (typeof value !== 'string') throw new ProtocolError('Authenticate needs a token value');
      try {
        identity = await this.verify(value);
      } catch (error) {
        this.#send({ type: 'AuthError', error: error.message, baseVersion, authUpdateAttempted: true });
        this.close();
        return;
      }
    } else if (tokenType !== 'None') {
      this.#send({
        type: 'AuthError',
        error: `Token type ${tokenType} is not accepted`,
        baseVersion,
        authUpdateAttempted: true,
      });
      this.close();
      return;
    }
    await this.deployment.exclusive(async () => {
      this.identity = identity;
      for (const query of this.queries.values()) query.answer = undefined;
      const modifications = await this.#rerun([...this.queries.keys()]);
      this.#transition({ identity: baseVersion + 1, ts: this.deployment.clock.now() }, modifications);
    });
  }

  async #modifyQuerySet({ baseVersion, newVersion, modifications }) {
    if (baseVersion !== this.version.querySet || !Array.isArray(modifications) || !Number.isInteger(newVersion)) {
      throw new ProtocolError(`Query set base version ${baseVersion} does not match ${this.version.querySet}`);
    }
    await this.deployment.exclusive(async () => {
      const added = [];
      const removed = [];
      for (const change of modifications) {
        if (change?.type === 'Add') {
          if (!Number.isInteger(change.queryId) || typeof change.udfPath !== 'string' || !Array.isArray(change.args)) {
            throw new ProtocolError('Malformed query Add');
          }
          this.queries.set(change.queryId, { udfPath: change.udfPath, args: decodeArgs(change.args) });
          added.push(change.queryId);
        } else if (change?.type === 'Remove') {
          this.queries.delete(change.queryId);
          removed.push({ type: 'QueryRemoved', queryId: change.queryId });
        } else {
          throw new ProtocolError('Unknown query set modification');
        }
      }
      const updated = await this.#rerun(added);
      this.#transition({ querySet: newVersion, ts: this.deployment.clock.now() }, [...updated, ...removed]);
    });
  }

  async #request(message) {
    const { requestId, udfPath, args, type } = message;
    if (!Number.isInteger(requestId) || typeof udfPath !== 'string' || !Array.isArray(args)) {
      throw new ProtocolError(`Malformed ${type}`);
    }
    const responseType = type === 'Mutation' ? 'MutationResponse' : 'ActionResponse';
    const kind = type === 'Mutation' ? 'mutation' : 'action';
    const announce = ({ result, error, ts }) => {
      if (error !== undefined) {
        this.#send({
          type: responseType,
          requestId,
          success: false,
          result: describeFailure(error).errorMessage,
          ...errorDataOf(error),
          logLines: [],
        });
      } else {
        this.#send({
          type: responseType,
          requestId,
          success: true,
          result: convexToJson(result ?? null),
          ...(kind === 'mutation' ? { ts: encodeTs(ts) } : {}),
          logLines: [],
        });
      }
    };
    await this.deployment
      .call(udfPath, decodeArgs(args), this.identity ?? undefined, kind, announce)
      .catch(() => undefined);
  }
}

function decodeArgs(args) {
  return args.length === 0 ? {} : jsonToConvex(args[0]);
}

function errorDataOf(error) {
  const { errorData } = describeFailure(error);
  return errorData === undefined ? {} : { errorData };
}
