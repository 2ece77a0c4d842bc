// axe-core run inside the real window on each view and dialog: no serious or
// critical violation may remain. Each view's result is printed, so a failure
// names the rule and the elements.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { closeGuardDialog, pressDialogButton, requestWindowClose } from './close_guard.mjs';
import { clickButton, loginDialog } from './login_dialog.mjs';
import { repoRoot, startLauncher, until } from './webdriver.mjs';

// Installed with the interface's packages by the build.
const axeSource = readFileSync(join(repoRoot, 'ui/node_modules/axe-core/axe.min.js'), 'utf8');

let launcher;

before(async () => {
  launcher = await startLauncher();
  await until('the first view', () =>
    launcher.run(`return document.querySelector('main[data-view="detail"]') !== null;`),
  );
  await launcher.run(`${axeSource}\nreturn typeof axe.run === 'function';`);
});

after(async () => {
  await launcher?.stop();
});

async function audit(view) {
  const violations = await launcher.run(`
    const result = await axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => n.target.join(' ') + (n.failureSummary ? ' - ' + n.failureSummary.replace(/\\s+/g, ' ') : '')),
    }));`);
  console.log(`axe-core on ${view}: ${violations.length} violation(s)`);
  for (const v of violations) console.log(`  [${v.impact}] ${v.id}: ${v.help}\n    ${v.nodes.join('\n    ')}`);
  const blocking = violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  assert.deepEqual(
    blocking.map((v) => `${v.id} on ${v.nodes.length} element(s)`),
    [],
    `serious or critical violations on ${view}`,
  );
}

const show = (label) =>
  launcher.run(`document.querySelector('nav button[aria-label="' + arguments[0] + '"]').click();`, [label]);

test('the first view: the program page', async () => {
  await audit('the program page');
});

test('every control of the program page is reached by Tab and shows a focus ring', async () => {
  const seen = [];
  for (let i = 0; i < 40; i++) {
    await launcher.pressKeys('\uE004');
    const focused = await launcher.run(`
      const el = document.activeElement;
      if (!el || el === document.body) return null;
      // A tile's ring is drawn round the tile its open button fills.
      const ringed = el.closest('.tile') ?? el;
      const style = getComputedStyle(ringed);
      const ring = style.outlineStyle !== 'none' && style.outlineColor !== 'rgba(0, 0, 0, 0)' && parseFloat(style.outlineWidth) > 0;
      return { name: el.getAttribute('aria-label') ?? el.textContent.trim(), ring };`);
    if (focused === null || seen.some((s) => s.name === focused.name)) break;
    seen.push(focused);
  }
  console.log(`reached by Tab: ${seen.map((s) => s.name).join(', ')}`);
  for (const name of ['Sign in', 'Minimize', 'Close', 'All programs', 'Keyjam', 'Settings']) {
    assert.ok(
      seen.some((s) => s.name === name),
      `${name} is reached by Tab`,
    );
  }
  assert.deepEqual(
    seen.filter((s) => !s.ring).map((s) => s.name),
    [],
    'controls without a focus ring',
  );
});

test('the library', async () => {
  await show('All programs');
  await until('the library', () =>
    launcher.run(`return document.querySelector('main[data-view="all"] .tile') !== null;`),
  );
  await audit('the library');
});

test('settings', async () => {
  await show('Settings');
  await until('settings', () =>
    launcher.run(`return document.querySelector('main[data-view="settings"] .settings-panel') !== null;`),
  );
  await audit('settings');
});

test('the login dialog', async () => {
  await clickButton(launcher, 'Sign in');
  await until('the login dialog', () => loginDialog(launcher));
  await audit('the login dialog');
  await launcher.pressKeys('\uE00C');
  await until('the login dialog to go', async () => (await loginDialog(launcher)) === null);
});

test('the close-guard dialog', async () => {
  const registered = await fetch('http://127.0.0.1:9870/register', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ slug: 'crowd-quiz', port: 9 }),
  });
  assert.equal(await registered.text(), 'ok');
  await requestWindowClose(launcher);
  await until('the close guard', () => closeGuardDialog(launcher));
  await audit('the close-guard dialog');
  assert.ok(await pressDialogButton(launcher, 'Cancel'));
});
