// Rehearsing before a stream in the real window: a test event with an edited
// body, a tool's webhook sent again from its row, and a soundcheck against a
// game that answers slowly. Binds the relay's port, like the other window
// tests.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';

import { startBackendHost } from './backend_host.mjs';
import { startLauncher, until } from './webdriver.mjs';

let host;
let launcher;
const games = [];
let renewing;

before(async () => {
  host = await startBackendHost();
  launcher = await startLauncher();
});

after(async () => {
  clearInterval(renewing);
  await launcher?.stop();
  host?.stop();
  for (const game of games) game.server.close();
});

// A game's webhook endpoint on loopback: keeps every request's target and
// raw body, and answers 204 after `delayMs`.
async function startGame(delayMs = 0) {
  const received = [];
  const server = createServer((request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      received.push({ url: request.url, body: Buffer.concat(chunks) });
      setTimeout(() => response.writeHead(204).end(), delayMs);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const game = { server, received, port: server.address().port };
  games.push(game);
  return game;
}

const relay = (path, body) => fetch(`http://127.0.0.1:9870${path}`, { method: 'POST', body });
const register = (slug, port) => relay('/register', JSON.stringify({ slug, port }));

const card = (name) => `document.querySelector('.activity-game[aria-label="${name}"]')`;
const buttonIn = (scope, text) =>
  `[...${scope}.querySelectorAll('button')].find((button) => button.textContent === ${JSON.stringify(text)})`;

test('a test event, a replay and a soundcheck go through the relay to the game', async () => {
  const goo = await startGame();
  const slow = await startGame(105);
  const registerBoth = async () => {
    await register('goo-arena', goo.port);
    await register('crowd-quiz', slow.port);
  };
  await registerBoth();
  // The soundcheck outlasts nothing, but the test as a whole may outlast a registration.
  renewing = setInterval(registerBoth, 5000);

  await until('the rail', () =>
    launcher.run(`return document.querySelector('button[aria-label="Webhook activity"]') !== null;`),
  );
  await launcher.run(`document.querySelector('button[aria-label="Webhook activity"]').click();`);
  await until("both games' cards", () => launcher.run(`return ${card('Goo Arena')} && ${card('Crowd Quiz')} ? 1 : 0;`));

  // Send test event, with the sample body edited.
  await launcher.run(`${buttonIn(card('Goo Arena'), 'Send test event')}.click();`);
  const prefilled = await until('the prefilled body', () =>
    launcher.run(`return ${card('Goo Arena')}.querySelector('textarea')?.value ?? null;`),
  );
  assert.equal(JSON.parse(prefilled).viewer, 'test-viewer');
  const edited = '{ "viewer": "Zoë \\"Z\\" O\'Neil", "amount": 7 }\n';
  await launcher.run(
    `const area = ${card('Goo Arena')}.querySelector('textarea');
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, arguments[0]);
     area.dispatchEvent(new Event('input', { bubbles: true }));`,
    [edited],
  );
  await launcher.run(`${buttonIn(card('Goo Arena'), 'Send')}.click();`);
  const told = await until('the answer in the form', () =>
    launcher.run(`return ${card('Goo Arena')}.querySelector('.activity-notice')?.textContent || null;`),
  );
  assert.match(told, /^Goo Arena took it/);
  assert.equal(goo.received.length, 1);
  assert.equal(goo.received[0].url, '/webhook/food');
  assert.deepEqual(goo.received[0].body, Buffer.from(edited, 'utf8'), 'byte for byte');

  // A tool's webhook, then Replay from its row.
  const toolBody = JSON.stringify({ viewer: 'Ann', count: 2 });
  assert.equal((await relay('/webhook/goo-arena/hunters?round=3', toolBody)).status, 200);
  const toolRow = `[...document.querySelectorAll('.activity-delivery')].find((row) =>
      row.querySelector('.activity-target-event')?.textContent === 'hunters' && !row.dataset.test)`;
  await until("the tool's row", () => launcher.run(`return ${toolRow} ? 1 : 0;`));
  const firstRow = await launcher.run(`return document.querySelector('.activity-delivery').textContent;`);
  assert.ok(!firstRow.includes('Ann'), 'a body is shown only when its row is opened');
  await launcher.run(`${buttonIn(toolRow, 'Replay')}.click();`);
  await until('the replay', async () => goo.received.length === 3);
  assert.equal(goo.received[2].url, '/webhook/hunters?round=3');
  assert.equal(goo.received[2].body.toString('utf8'), toolBody);
  await until('the replay marked as a test', () =>
    launcher.run(`return document.querySelector('.activity-delivery')?.dataset.test === 'true';`),
  );

  // Soundcheck against the game that takes 105 ms for each answer: above the
  // 100 ms that reads "slow", and far enough below the relay's 250 ms that a
  // busy machine does not get the game dropped.
  await launcher.run(`${buttonIn(card('Crowd Quiz'), 'Run soundcheck')}.click();`);
  await until('the soundcheck under way', () =>
    launcher.run(`return ${buttonIn(card('Crowd Quiz'), 'Stop soundcheck')} ? 1 : 0;`),
  );
  // A second press while it runs starts nothing.
  await launcher.run(`${buttonIn(card('Crowd Quiz'), 'Run soundcheck')}.click();`);
  const verdict = await until(
    'the verdict',
    () =>
      launcher.run(`const verdict = ${card('Crowd Quiz')}.querySelector('.activity-verdict');
        return verdict ? { state: verdict.dataset.verdict, text: verdict.textContent } : null;`),
    60000,
  );
  await launcher.saveScreenshot('activity-rehearsal.png');
  assert.equal(verdict.state, 'slow', verdict.text);
  assert.match(verdict.text, /^All 50 reached Crowd Quiz, but the slowest answer took \d+\.\d ms/);
  assert.equal(slow.received.length, 50, 'exactly the burst, once');
  const figures = await launcher.run(
    `return Object.fromEntries([...${card('Crowd Quiz')}.querySelectorAll('[data-figure]')].map((d) => [d.dataset.figure, d.textContent]));`,
  );
  assert.equal(figures.delivered, '50');
  assert.equal(figures.failed, '0');
  assert.ok(Number.parseFloat(figures.median) >= 105, `median ${figures.median}`);
});
