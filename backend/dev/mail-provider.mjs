// Stands in for the mail provider's HTTP API (POST /emails with a bearer key)
// on loopback: the deployment's mail action reaches it through
// RESEND_BASE_URL. Each mail becomes a line of outbox.jsonl and its link is
// printed, so a developer can confirm an account or reset a password by hand.
import { EventEmitter } from 'node:events';
import { appendFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { BodyTooLarge, listen, readBody, sendJson } from './http-util.mjs';

const LINK = /https?:\/\/[^\s<>"]+/;

export async function startMailProvider({ dataDir, apiKey, log }) {
  const outboxPath = join(dataDir, 'outbox.jsonl');
  const received = new EventEmitter();
  // Answers to give instead of taking the next mails, for trying out failures:
  // a status, or 'stall' for a request read and never answered.
  const failures = [];
  let sent = 0;

  const server = createServer(async (req, res) => {
    if (req.method !== 'POST' || new URL(req.url, 'http://127.0.0.1').pathname !== '/emails') {
      return sendJson(res, 404, { name: 'not_found', message: 'only POST /emails is offered here' });
    }
    if (req.headers.authorization !== `Bearer ${apiKey}`) {
      return sendJson(res, 401, { name: 'validation_error', message: 'API key is invalid' });
    }
    let mail;
    try {
      mail = JSON.parse((await readBody(req, 256 * 1024)).toString('utf8'));
    } catch (error) {
      return sendJson(res, error instanceof BodyTooLarge ? 413 : 400, {
        name: 'validation_error',
        message: 'expected a JSON body',
      });
    }
    const failure = failures.shift();
    if (failure === 'stall') return;
    if (failure !== undefined)
      return sendJson(res, failure, { name: 'application_error', message: 'refused by the test' });
    if (typeof mail?.from !== 'string' || typeof mail.subject !== 'string' || mail.to === undefined) {
      return sendJson(res, 422, { name: 'validation_error', message: 'from, to and subject are required' });
    }
    const to = Array.isArray(mail.to) ? mail.to : [mail.to];
    const url = LINK.exec(mail.text ?? '')?.[0] ?? null;
    const id = `local-${++sent}`;
    const line = {
      id,
      from: mail.from,
      to,
      subject: mail.subject,
      url,
      text: mail.text,
      html: mail.html,
      receivedAt: new Date().toISOString(),
    };
    appendFileSync(outboxPath, JSON.stringify(line) + '\n');
    log(`mail to ${to.join(', ')}: ${mail.subject}${url ? `\n  ${url}` : ''}`);
    sendJson(res, 200, { id });
    received.emit('mail', line);
  });
  const port = await listen(server, 0);

  return {
    url: `http://127.0.0.1:${port}`,
    outboxPath,
    received,
    /** The next `count` mails are answered with `status` instead of being taken. */
    refuseNext(status, count = 1) {
      for (let i = 0; i < count; i++) failures.push(status);
    },
    /** The next mail is read and never answered, as by a provider that hangs. */
    stallNext() {
      failures.push('stall');
    },
    close: () =>
      new Promise((done) => {
        server.close(() => done());
        server.closeAllConnections?.();
      }),
  };
}
