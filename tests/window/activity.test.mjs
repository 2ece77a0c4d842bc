// The Activity page in the real window: webhooks sent to the launcher's relay
// show up live with their outcomes. Binds the relay's port: run it in a
// network namespace of its own.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';

import { startBackendHost } from './backend_host.mjs';
import { startLauncher, until } from './webdriver.mjs';

let host;
let launcher;
const games = [];

before(async () => {
  host = await startBackendHost();
  launcher = await startLauncher();
});

after(async () => {
  await launcher?.stop();
  host?.stop();
  for (const game of games) game.close();
});

// A game's webhook endpoint on loopback that takes everything with 204.
async function startGame() {
  const server = createServer((request, response) => {
    request.resume();
    request.on('end', () => response.writeHead(204).end());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  games.push(server);
  return server;
}

const relay = (path, body) => fetch(`http://127.0.0.1:9870${path}`, { method: 'POST', body });
const register = (slug, port) => relay('/register', JSON.stringify({ slug, port }));

const shownDeliveries = () =>
  launcher.run(`return [...document.querySelectorAll('.activity-delivery')].map((row) => ({
    outcome: row.dataset.outcome,
    text: row.querySelector('.activity-outcome').textContent,
    game: row.querySelector('.activity-target-game').textContent,
  }));`);

const shownGames = () =>
  launcher.run(`return [...document.querySelectorAll('.activity-game')].map((card) => ({
    name: card.getAttribute('aria-label'),
    delivered: card.querySelector('[data-count="delivered"]').textContent,
    failed: card.querySelector('[data-count="failed"]').textContent,
  }));`);

test('webhooks sent to the relay appear live on the Activity page with their outcomes', async (t) => {
  await until('the rail', () =>
    launcher.run(`return document.querySelector('button[aria-label="Webhook activity"]') !== null;`),
  );
  await launcher.run(`document.querySelector('button[aria-label="Webhook activity"]').click();`);
  const empty = await until('the empty state', () =>
    launcher.run(`return document.querySelector('.activity-address-text')?.textContent ?? null;`),
  );
  assert.equal(empty, 'http://127.0.0.1:9870/webhook/<slug>/<event>');
  await launcher.saveScreenshot('activity-empty.png');

  const keyjam = await startGame();
  const stopping = await startGame();
  assert.equal((await register('keyjam', keyjam.address().port)).status, 200);
  assert.equal((await register('crowd-quiz', stopping.address().port)).status, 200);
  const cards = await until("both games' cards", async () => {
    const shown = await shownGames();
    return shown.length === 2 ? shown : null;
  });
  assert.deepEqual(cards.map((card) => card.name).sort(), ['Crowd Quiz', 'Keyjam']);
  await new Promise((resolve) => stopping.close(resolve));

  const sent = Date.now();
  const answers = [
    await relay('/webhook/keyjam/gift?user=ann', JSON.stringify({ viewer: 'Ann', gift: 'rose' })),
    await relay('/webhook/nobody/follow', '{}'),
    await relay('/webhook/crowd-quiz/vote', '{}'),
  ];
  assert.deepEqual(
    answers.map((answer) => answer.status),
    [200, 404, 502],
  );

  const expected = [
    { outcome: 'unreachable', text: 'Game not reachable502', game: 'Crowd Quiz' },
    { outcome: 'no_game', text: 'No such game404', game: 'nobody' },
    { outcome: 'delivered', text: 'Delivered200', game: 'Keyjam' },
  ];
  let shown;
  await until('the three webhooks on the page', async () => {
    shown = await shownDeliveries();
    return shown.length === expected.length;
  }).catch(() => {});
  await launcher.saveScreenshot('activity-live.png');
  assert.deepEqual(shown, expected);
  t.diagnostic(`shown ${Date.now() - sent} ms after the first webhook was sent`);

  // The game that stopped was dropped; the other shows its one delivery.
  assert.deepEqual(
    await until('the dropped game gone', async () => {
      const shown = await shownGames();
      return shown.length === 1 ? shown : null;
    }),
    [{ name: 'Keyjam', delivered: '1', failed: '0' }],
  );
  const pageText = await launcher.run('return document.body.textContent;');
  assert.ok(!pageText.includes('Ann') && !pageText.includes('rose'), 'no part of a body is shown');
});
