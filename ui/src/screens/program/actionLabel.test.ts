import { actionEnabled, actionLabel, type ActionState } from './actionLabel';

test.each<[ActionState, string, boolean]>([
  [{ available: false, busy: null, installedVersion: '1.0.0' }, 'Coming soon', false],
  [{ available: false, busy: 'installing', installedVersion: null }, 'Coming soon', false],
  [{ available: true, busy: 'installing', installedVersion: null }, 'Installing...', false],
  [{ available: true, busy: 'updating', installedVersion: '1.0.0' }, 'Updating...', false],
  [{ available: true, busy: 'launching', installedVersion: '1.0.0' }, 'Launching...', false],
  // Pressed, the release still being read: held, with the label it had.
  [{ available: true, busy: 'reading', installedVersion: '1.0.0' }, 'Play', false],
  [{ available: true, busy: 'reading', installedVersion: null }, 'Install', false],
  [{ available: true, busy: null, installedVersion: '1.0.0' }, 'Play', true],
  [{ available: true, busy: null, installedVersion: null }, 'Install', true],
])('%o reads %s', (state, label, enabled) => {
  expect(actionLabel(state)).toBe(label);
  expect(actionEnabled(state)).toBe(enabled);
});
