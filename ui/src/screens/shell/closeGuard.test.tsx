import { act, fireEvent, render, screen } from '@testing-library/react';

import { fakeLauncher } from '../../testing/fakeLauncher';
import { CloseGuardDialog } from './CloseGuardDialog';
import { useCloseGuard } from './closeGuard';
import { Modal, ModalTitle } from './Modal';

function Guarded({ under }: { under?: boolean }) {
  return (
    <>
      {under && (
        <Modal onClose={() => {}} overlayClassName="backdrop" className="login-card">
          <ModalTitle>Welcome back</ModalTitle>
          <input aria-label="Email" />
        </Modal>
      )}
      <CloseGuardDialog guard={useCloseGuard()} />
    </>
  );
}

function setup(running: () => string[], under = false) {
  const launcher = fakeLauncher({ running_games: () => running() });
  const view = render(<Guarded under={under} />);
  const requestClose = () => act(async () => launcher.emit('close-requested'));
  return { launcher, view, requestClose };
}

describe('close guard', () => {
  test('installed while shown, removed when taken down', () => {
    const { launcher, view } = setup(() => []);
    expect(launcher.calls('window.set_close_guard')).toEqual([{ enabled: true }]);
    expect(launcher.listenerCount('close-requested')).toBe(1);
    view.unmount();
    expect(launcher.calls('window.set_close_guard')).toEqual([{ enabled: true }, { enabled: false }]);
    expect(launcher.listenerCount('close-requested')).toBe(0);
  });

  test('not installed in a plain browser', () => {
    const view = render(<Guarded />);
    expect(view.container).toBeEmptyDOMElement();
  });

  test('with no game running, or when the question fails, the window closes', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const rows: [string, () => string[]][] = [
      ['none registered', () => []],
      [
        'native side unavailable',
        () => {
          throw 'relay unavailable';
        },
      ],
    ];
    for (const [name, running] of rows) {
      const { launcher, requestClose, view } = setup(running);
      await requestClose();
      expect(launcher.calls('window.destroy'), name).toHaveLength(1);
      expect(screen.queryByRole('dialog'), name).toBeNull();
      view.unmount();
    }
    expect(log).toHaveBeenCalledWith('[launcher] running_games failed:', 'relay unavailable');
  });

  test('running games keep the window open and are named', async () => {
    const rows = [
      { games: ['keyjam'], body: /^1 game is still running\. / },
      { games: ['crowd-quiz', 'goo-arena'], body: /^2 games are still running\. / },
    ];
    for (const row of rows) {
      const { launcher, requestClose, view } = setup(() => row.games);
      await requestClose();
      const dialog = screen.getByRole('dialog', { name: 'Close the launcher?' });
      expect(dialog).toContainElement(screen.getByText(row.body));
      expect(screen.getByText('Still running')).toBeInTheDocument();
      expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual(row.games);
      expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual([
        'Cancel',
        'Minimize instead',
        'Close anyway',
      ]);
      expect(launcher.calls('window.destroy')).toHaveLength(0);
      view.unmount();
    }
  });

  test('each choice, and each new request asks again', async () => {
    let games = ['keyjam'];
    const { launcher, requestClose } = setup(() => games);

    await requestClose();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    games = ['keyjam', 'crowd-quiz'];
    await requestClose();
    expect(screen.getAllByRole('listitem')).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'Minimize instead' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(launcher.calls('window.minimize')).toHaveLength(1);
    expect(launcher.calls('window.destroy')).toHaveLength(0);

    await requestClose();
    fireEvent.click(screen.getByRole('button', { name: 'Close anyway' }));
    expect(launcher.calls('window.destroy')).toHaveLength(1);
    expect(launcher.calls('running_games')).toHaveLength(3);
  });

  test('over another dialog it takes focus, a press outside leaves it, Escape cancels it alone', async () => {
    const { requestClose } = setup(() => ['keyjam'], true);
    screen.getByLabelText('Email').focus();
    await requestClose();
    const guard = screen.getByRole('dialog', { name: 'Close the launcher?' });
    expect(guard).toContainElement(document.activeElement as HTMLElement);
    expect(guard.parentElement).toHaveClass('is-topmost');

    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    await act(async () => {
      fireEvent.pointerDown(guard.parentElement!, { button: 0 });
      fireEvent.pointerUp(guard.parentElement!, { button: 0 });
      fireEvent.click(guard.parentElement!);
    });
    expect(screen.getByRole('dialog', { name: 'Close the launcher?' })).toBeInTheDocument();

    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Close the launcher?' })).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Welcome back' })).toBeInTheDocument();
  });
});
