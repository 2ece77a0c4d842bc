import { act, fireEvent, render, screen } from '@testing-library/react';

import { fakeLauncher } from '../../testing/fakeLauncher';
import { DownloadsPanel } from './DownloadsPanel';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: string) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Role and label queries are slow over a long table: the names are checked
// once where the panel opens, then the elements are found by their classes.
const field = () => document.querySelector<HTMLInputElement>('.settings-input')!;
const limitState = () => document.querySelectorAll('.settings-hint')[1].textContent;
const complaint = () => document.querySelector('[role="alert"]')?.textContent ?? null;

/** Types into the field and presses Save. */
async function save(typed: string) {
  fireEvent.change(field(), { target: { value: typed } });
  await act(async () => fireEvent.click(document.querySelector('button[type="submit"]')!));
}

test('the stored limit is read once when the panel opens', async () => {
  const rows = [
    { name: 'no limit', answer: () => 0, field: '', state: 'Downloads are not limited.' },
    { name: 'a limit', answer: () => 2_500_000, field: '2.5', state: 'Downloads are limited to 2.5 MB/s.' },
    {
      name: 'a limit set in bytes',
      answer: () => 123_456,
      field: '0.123',
      state: 'Downloads are limited to 0.123 MB/s.',
    },
    {
      name: 'the read fails',
      answer: () => Promise.reject('settings file unreadable'),
      field: '',
      state: "Couldn't read the current limit.",
    },
  ];
  const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => {});
  for (const row of rows) {
    const answered = deferred<void>();
    const launcher = fakeLauncher({ 'download_limit.get': () => answered.promise.then(row.answer) });
    const view = render(<DownloadsPanel />);
    if (row === rows[0]) {
      expect(screen.getByLabelText('Download speed limit (MB/s)')).toBe(field());
      expect(screen.getByRole('status')).toHaveTextContent(limitState()!);
      expect(screen.getByRole('button', { name: 'Save' })).toBeDisabled();
    }
    expect(field(), row.name).toBeDisabled();
    expect(limitState(), row.name).toBe('Reading the current limit...');
    await act(async () => answered.resolve());
    expect(field(), row.name).toBeEnabled();
    expect(field().value, row.name).toBe(row.field);
    expect(limitState(), row.name).toBe(row.state);
    expect(launcher.calls('download_limit.get'), row.name).toEqual([{}]);
    view.unmount();
  }
  expect(console.mock.calls).toEqual([
    ['[launcher] reading the download speed limit failed:', 'settings file unreadable'],
  ]);
});

test('a typed speed is written in bytes per second; a bad one is refused with a clear text', async () => {
  const launcher = fakeLauncher({ 'download_limit.get': () => 0 });
  render(<DownloadsPanel />);
  await act(async () => {});
  const invalid = 'Enter a speed from 0.1 to 1000 MB/s, or leave the field empty for no limit.';
  const rows = [
    { typed: '5', written: 5_000_000, field: '5', state: 'Downloads are limited to 5 MB/s.' },
    { typed: ' 0.5 ', written: 500_000, field: '0.5', state: 'Downloads are limited to 0.5 MB/s.' },
    { typed: '2,5', written: 2_500_000, field: '2.5', state: 'Downloads are limited to 2.5 MB/s.' },
    { typed: '0.1', written: 100_000, field: '0.1', state: 'Downloads are limited to 0.1 MB/s.' },
    { typed: '1000', written: 1_000_000_000, field: '1000', state: 'Downloads are limited to 1000 MB/s.' },
    { typed: '', written: 0, field: '', state: 'Downloads are not limited.' },
    { typed: '12', written: 12_000_000, field: '12', state: 'Downloads are limited to 12 MB/s.' },
    // Refused: the stored limit stays as it was.
    { typed: '0', written: null, field: '0', state: 'Downloads are limited to 12 MB/s.' },
    { typed: '0.05', written: null, field: '0.05', state: 'Downloads are limited to 12 MB/s.' },
    { typed: '1000.5', written: null, field: '1000.5', state: 'Downloads are limited to 12 MB/s.' },
    { typed: '-3', written: null, field: '-3', state: 'Downloads are limited to 12 MB/s.' },
    { typed: '1e3', written: null, field: '1e3', state: 'Downloads are limited to 12 MB/s.' },
    { typed: '5 MB/s', written: null, field: '5 MB/s', state: 'Downloads are limited to 12 MB/s.' },
    { typed: 'fast', written: null, field: 'fast', state: 'Downloads are limited to 12 MB/s.' },
  ];
  for (const row of rows) {
    launcher.invoke.mockClear();
    await save(row.typed);
    const name = JSON.stringify(row.typed);
    expect(launcher.calls('download_limit.set'), name).toEqual(
      row.written === null ? [] : [{ bytesPerSecond: row.written }],
    );
    expect(field().value, name).toBe(row.field);
    expect(limitState(), name).toBe(row.state);
    if (row.written === null) {
      expect(complaint(), name).toBe(invalid);
      expect(field(), name).toHaveAttribute('aria-invalid', 'true');
      expect(
        field()
          .getAttribute('aria-describedby')!
          .split(' ')
          .map((id) => document.getElementById(id)?.textContent),
        name,
      ).toContain(invalid);
      expect(document.activeElement, name).toBe(field());
    } else {
      expect(complaint(), name).toBeNull();
      expect(field(), name).toHaveAttribute('aria-invalid', 'false');
    }
  }
  // Typing again takes the complaint away.
  fireEvent.change(field(), { target: { value: '3' } });
  expect(complaint()).toBeNull();
});

test('a refused write says so and keeps the stored limit', async () => {
  const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => {});
  fakeLauncher({
    'download_limit.get': () => 1_000_000,
    'download_limit.set': () => Promise.reject('settings file not writable (os error 13)'),
  });
  render(<DownloadsPanel />);
  await act(async () => {});
  await save('4');
  expect(screen.getByRole('alert')).toHaveTextContent("Couldn't save the speed limit. Try again.");
  expect(field()).toHaveAttribute('aria-invalid', 'false');
  expect(limitState()).toBe('Downloads are limited to 1 MB/s.');
  expect(console.mock.calls).toEqual([
    ['[launcher] setting the download speed limit failed:', 'settings file not writable (os error 13)'],
  ]);
});
