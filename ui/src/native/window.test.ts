import { fakeLauncher } from '../testing/fakeLauncher';
import { minimizeIfChosenOnGameStart } from './window';

test('after a game starts the window is minimised only when the user chose so', async () => {
  const cases = [
    { name: 'chosen', behaviour: () => ({ minimizeOnGameStart: true }), minimized: 1 },
    { name: 'not chosen', behaviour: () => ({ minimizeOnGameStart: false }), minimized: 0 },
    { name: 'the setting cannot be read', behaviour: () => Promise.reject('no such command'), minimized: 0 },
  ];
  const log = vi.spyOn(console, 'error').mockImplementation(() => {});
  for (const c of cases) {
    const launcher = fakeLauncher({ 'window.behaviour': c.behaviour });
    minimizeIfChosenOnGameStart();
    await vi.waitFor(() => expect(launcher.calls('window.behaviour'), c.name).toHaveLength(1));
    await new Promise((settled) => setTimeout(settled, 0));
    expect(launcher.calls('window.minimize'), c.name).toHaveLength(c.minimized);
  }
  expect(log).toHaveBeenCalledWith('[launcher] minimize on game start failed:', 'no such command');
});
