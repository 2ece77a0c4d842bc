import { act, fireEvent, render, screen } from '@testing-library/react';

import { fakeLauncher } from '../../testing/fakeLauncher';
import { LaunchOptionsPanel } from './LaunchOptionsPanel';

/** A stand-in for the launcher's splitter: blanks only, a lone quote refused. */
function split({ text }: Record<string, unknown>) {
  const value = String(text);
  if ((value.match(/"/g) ?? []).length % 2 === 1) throw 'launch options: a quote is not closed';
  return value.split(/\s+/).filter(Boolean);
}

const input = () => screen.getByRole('textbox', { name: 'Arguments passed on every start' });
const saveButton = () => screen.getByRole('button', { name: 'Save' });
const passed = () =>
  screen.queryByRole('list', { name: 'Passed as' })
    ? [...screen.getByRole('list', { name: 'Passed as' }).querySelectorAll('code')].map((code) => code.textContent)
    : [];

async function type(text: string) {
  await act(async () => {
    fireEvent.change(input(), { target: { value: text } });
  });
}

describe('launch options', () => {
  test('shows the kept options as the launcher split them, and saves an edit', async () => {
    const launcher = fakeLauncher({
      'launch_options.get': () => ({ text: '--name "Ann Lee"', args: ['--name', 'Ann Lee'] }),
      'launch_options.split': split,
      'launch_options.set': ({ text }) => ({ text, args: split({ text }) }),
    });
    render(<LaunchOptionsPanel slug="goo-arena" />);
    expect(await screen.findByDisplayValue('--name "Ann Lee"')).toBeInTheDocument();
    expect(passed()).toEqual(['--name', 'Ann Lee']);
    expect(saveButton()).toBeDisabled();

    await type('--fullscreen -w 1280');
    expect(passed()).toEqual(['--fullscreen', '-w', '1280']);
    await act(async () => fireEvent.click(saveButton()));
    expect(launcher.calls('launch_options.set')).toEqual([{ slug: 'goo-arena', text: '--fullscreen -w 1280' }]);
    expect(screen.getByText('Saved. They apply from the next start.')).toBeInTheDocument();
    expect(saveButton()).toBeDisabled();
  });

  test('options that cannot be split are named and cannot be saved', async () => {
    const launcher = fakeLauncher({
      'launch_options.get': () => ({ text: '', args: [] }),
      'launch_options.split': split,
    });
    render(<LaunchOptionsPanel slug="goo-arena" />);
    await screen.findByText('No arguments');
    await type('--name "Ann');
    expect(screen.getByRole('alert')).toHaveTextContent("These options can't be passed");
    expect(saveButton()).toBeDisabled();
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(launcher.calls('launch_options.set')).toEqual([]);
  });

  test('a slow split of an earlier text never replaces the latest one', async () => {
    const answers: ((args: string[]) => void)[] = [];
    fakeLauncher({
      'launch_options.get': () => ({ text: '', args: [] }),
      'launch_options.split': () => new Promise((resolve) => answers.push(resolve)),
    });
    render(<LaunchOptionsPanel slug="goo-arena" />);
    await screen.findByText('No arguments');
    await type('-a');
    await type('-a -b');
    await act(async () => answers[1](['-a', '-b']));
    await act(async () => answers[0](['-a']));
    expect(passed()).toEqual(['-a', '-b']);
  });

  test('a failed save says so and keeps the typed text', async () => {
    fakeLauncher({
      'launch_options.get': () => ({ text: '', args: [] }),
      'launch_options.split': split,
      'launch_options.set': () => {
        throw 'could not keep the launch options: No space left on device (os error 28)';
      },
    });
    render(<LaunchOptionsPanel slug="goo-arena" />);
    await screen.findByText('No arguments');
    await type('-x');
    await act(async () => fireEvent.click(saveButton()));
    expect(screen.getByText("Couldn't save the launch options. Try again.")).toBeInTheDocument();
    expect(input()).toHaveValue('-x');
    expect(saveButton()).toBeEnabled();
  });
});
