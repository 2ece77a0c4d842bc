import { textsFor } from './texts';

describe('text catalogue', () => {
  test('texts built from one value', () => {
    const t = textsFor('en');
    const rows: [string, string, string][] = [
      [
        'close guard, one game',
        t.closeGuard.body(1),
        '1 game is still running. The launcher routes their webhooks - closing it means viewer interactions stop reaching the game.',
      ],
      [
        'close guard, two games',
        t.closeGuard.body(2),
        '2 games are still running. The launcher routes their webhooks - closing it means viewer interactions stop reaching the game.',
      ],
      [
        'confirmation address',
        t.auth.verifyBody('ada@example.com'),
        'We sent a confirmation link to ada@example.com. Click it to activate your account, then log in here.',
      ],
      [
        'update guard, one game',
        t.updateGuard.body(1),
        "1 game is still running. Installing restarts the launcher: their viewers' webhooks stop reaching them until they check in again.",
      ],
      ['update line', t.settings.updateReady('2.0.0'), 'Version 2.0.0 is ready to install.'],
    ];
    for (const [name, actual, expected] of rows) expect(actual, name).toBe(expected);
  });

  test('every locale is answered in English', () => {
    for (const locale of ['de', 'fr-CA', '', undefined]) {
      expect(textsFor(locale).update.checking, String(locale)).toBe('Checking for updates...');
    }
  });
});
