import { fireEvent, render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';

import { resetUpdaterForTests } from '../../update/flow';
import { UpdaterProvider } from '../../update/UpdaterProvider';
import { LoginDialogProvider, useLoginDialog } from './loginDialogState';
import { Shell } from './Shell';
import { NavigationProvider } from './viewState';

const session = vi.hoisted(() => ({ pending: false }));
vi.mock('../../backend/session', () => ({
  useSignInSession: () => ({ session: null, pending: session.pending }),
}));

function OpenLogin() {
  return <button onClick={useLoginDialog().openLogin}>open login</button>;
}

const views = {
  program: (slug: string) => <p>program {slug}</p>,
  all: () => <p>library</p>,
  activity: () => <p>activity view</p>,
  settings: () => <p>settings view</p>,
};

function frame(children: ReactNode) {
  return (
    <UpdaterProvider>
      <LoginDialogProvider>
        <NavigationProvider>{children}</NavigationProvider>
      </LoginDialogProvider>
    </UpdaterProvider>
  );
}

describe('shell', () => {
  beforeEach(() => {
    resetUpdaterForTests();
    session.pending = false;
  });

  test('opens on the program page of keyjam after the gate, and the rail switches views', async () => {
    render(frame(<Shell views={views} />));
    expect(screen.getByText('Checking for updates...')).toBeInTheDocument();
    expect(await screen.findByText('program keyjam')).toBeInTheDocument();

    const rows: [string, string, string][] = [
      ['All programs', 'library', 'all'],
      ['Webhook activity', 'activity view', 'activity'],
      ['Settings', 'settings view', 'settings'],
    ];
    for (const [button, shown, kind] of rows) {
      fireEvent.click(screen.getByRole('button', { name: button }));
      expect(screen.getByText(shown)).toBeInTheDocument();
      expect(screen.getByRole('main')).toHaveAttribute('data-view', kind);
      expect(screen.getByRole('button', { name: button })).toHaveAttribute('aria-current', 'page');
    }
  });

  test('a pending sign-in session shows only a spinner, and the view state outlives it', async () => {
    const view = render(frame(<Shell views={views} />));
    await screen.findByText('program keyjam');
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));

    session.pending = true;
    view.rerender(frame(<Shell views={views} />));
    expect(screen.queryByRole('navigation')).toBeNull();
    expect(screen.queryByRole('main')).toBeNull();
    expect(view.container.querySelector('.body-pending .spinner')).not.toBeNull();

    session.pending = false;
    view.rerender(frame(<Shell views={views} />));
    expect(screen.getByText('settings view')).toBeInTheDocument();
  });

  test('the login dialog slot shows while its flag is set', async () => {
    render(frame(<Shell views={views} account={<OpenLogin />} loginDialog={<div role="dialog">login</div>} />));
    await screen.findByText('program keyjam');
    expect(screen.queryByText('login')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'open login' }));
    expect(screen.getByRole('dialog')).toHaveTextContent('login');
  });
});
