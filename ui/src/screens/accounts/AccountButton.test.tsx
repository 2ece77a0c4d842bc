import { fireEvent, render, screen } from '@testing-library/react';

import { LoginDialogProvider, useLoginDialog } from '../shell/loginDialogState';
import { NavigationProvider, useNavigation } from '../shell/viewState';
import { AccountButton } from './AccountButton';

const auth = vi.hoisted(() => ({
  signOut: vi.fn(),
  session: null as null | { user: { id: string; name: string; email: string } },
}));
vi.mock('../../backend/authOperations', () => ({ signOut: auth.signOut }));
vi.mock('../../backend/session', () => ({ useSignInSession: () => ({ session: auth.session, pending: false }) }));

function Probe() {
  const { open } = useLoginDialog();
  const { view } = useNavigation();
  return <output>{`login ${open ? 'open' : 'closed'}, view ${view.kind}`}</output>;
}

function renderButton() {
  render(
    <LoginDialogProvider>
      <NavigationProvider>
        <AccountButton />
        <Probe />
      </NavigationProvider>
    </LoginDialogProvider>,
  );
}

beforeEach(() => {
  auth.signOut.mockReset();
  auth.session = null;
});

test('signed out, the pill says Sign in and opens the login dialog', () => {
  renderButton();
  fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
  expect(screen.getByRole('status')).toHaveTextContent('login open');
});

test('signed in, the pill shows the user; its menu shows settings, logs out, and closes on the layer', () => {
  auth.session = { user: { id: 'u1', name: '', email: 'zed@example.com' } };
  renderButton();
  const pill = screen.getByText('zed@example.com').closest('button')!;
  expect(pill).toHaveTextContent(/^Zzed@example\.com$/);
  fireEvent.click(pill);
  expect(screen.getByRole('menu')).toHaveTextContent('Signed in aszed@example.com');

  fireEvent.click(screen.getByTestId('account-menu-layer'));
  expect(screen.queryByRole('menu')).toBeNull();

  fireEvent.click(pill);
  fireEvent.click(screen.getByRole('menuitem', { name: 'Settings' }));
  expect(screen.queryByRole('menu')).toBeNull();
  expect(screen.getByRole('status')).toHaveTextContent('view settings');

  fireEvent.click(pill);
  fireEvent.click(screen.getByRole('menuitem', { name: 'Log out' }));
  expect(screen.queryByRole('menu')).toBeNull();
  expect(auth.signOut).toHaveBeenCalledTimes(1);
});
