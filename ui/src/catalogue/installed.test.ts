import { fakeLauncher } from '../testing/fakeLauncher';
import { readInstalledSet } from './installed';

describe('installed set', () => {
  test('asks every program; empty or failed answers count as not installed', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const launcher = fakeLauncher({
      tool_installed_version: ({ slug }) => {
        if (slug === 'heartbar') throw 'registry unreadable: Permission denied (os error 13)';
        return { keyjam: '1.0.2', 'goo-arena': '0.9.0', 'crowd-quiz': '' }[slug as string] ?? null;
      },
    });
    expect([...(await readInstalledSet())].sort()).toEqual(['goo-arena', 'keyjam']);
    expect(launcher.calls('tool_installed_version')).toHaveLength(6);
  });
});
