import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';

import type { AuthOutcome } from '../../backend/authOperations';
import { LoginDialogProvider, useLoginDialog } from '../shell/loginDialogState';
import { LoginDialog } from './LoginDialog';

const auth = vi.hoisted(() => ({
  signIn: vi.fn<(email: string, password: string) => Promise<AuthOutcome>>(),
  signUp: vi.fn<(name: string, email: string, password: string) => Promise<AuthOutcome>>(),
  session: null as null | { user: { id: string; name: string; email: string } },
}));
vi.mock('../../backend/authOperations', () => ({ signIn: auth.signIn, signUp: auth.signUp, signOut: vi.fn() }));
vi.mock('../../backend/session', () => ({ useSignInSession: () => ({ session: auth.session, pending: false }) }));

function Harness() {
  const { open, openLogin } = useLoginDialog();
  return open ? <LoginDialog /> : <button onClick={openLogin}>open</button>;
}

function openDialog() {
  const view = render(
    <LoginDialogProvider>
      <Harness />
    </LoginDialogProvider>,
  );
  fireEvent.click(screen.getByText('open'));
  return view;
}

/** A mouse press and release on `target`; a dialog listens for presses outside from the task after it opens. */
async function press(target: Element) {
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  await act(async () => {
    fireEvent.pointerDown(target, { button: 0 });
    fireEvent.pointerUp(target, { button: 0 });
    fireEvent.click(target);
  });
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const submit = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

describe('login dialog', () => {
  beforeEach(() => {
    auth.signIn.mockReset();
    auth.signUp.mockReset();
    auth.session = null;
  });

  test.each([
    ['login', 'Log in'],
    ['signup', 'Create account'],
  ])('a 7-character password is refused in %s mode before any request', (mode, submitText) => {
    openDialog();
    if (mode === 'signup') {
      fireEvent.click(screen.getByRole('button', { name: 'Create an account' }));
      type('Display name', 'Mira');
    }
    type('Email', 'mira@example.com');
    type('Password', '1234567');
    submit(submitText);
    expect(auth.signIn).not.toHaveBeenCalled();
    expect(auth.signUp).not.toHaveBeenCalled();
    expect(screen.getByLabelText('Password')).toBeInvalid();
  });

  test.each([
    [
      { ok: false, code: 'EMAIL_NOT_VERIFIED' } as AuthOutcome,
      'Please confirm your email first - check your inbox for the link.',
    ],
    [{ ok: false, network: true } as AuthOutcome, "Couldn't reach the server. Check your connection and try again."],
  ])('a failed log-in shows its text and keeps the values: %o', async (outcome, text) => {
    auth.signIn.mockResolvedValue(outcome);
    openDialog();
    type('Email', 'mira@example.com');
    type('Password', 'correct horse');
    submit('Log in');
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(auth.signIn).toHaveBeenCalledWith('mira@example.com', 'correct horse');
    expect(screen.getByRole('button', { name: 'Log in' })).toBeEnabled();
    expect(screen.getByLabelText('Email')).toHaveValue('mira@example.com');
  });

  test('switching mode after an error clears it and keeps e-mail and password', async () => {
    auth.signUp.mockResolvedValue({ ok: false, code: 'USER_ALREADY_EXISTS' });
    openDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Create an account' }));
    type('Display name', 'Mira');
    type('Email', 'mira@example.com');
    type('Password', 'correct horse');
    submit('Create account');
    expect(await screen.findByRole('alert')).toHaveTextContent('An account with this email already exists.');
    expect(screen.getByText('Create your account')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Log in' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('Log in to Zandori')).toBeInTheDocument();
    expect(screen.getByLabelText('Email')).toHaveValue('mira@example.com');
    expect(screen.getByLabelText('Password')).toHaveValue('correct horse');
  });

  test('sign-up leads to the confirmation screen; going back keeps the e-mail only', async () => {
    let answer!: (outcome: AuthOutcome) => void;
    auth.signUp.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    openDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Create an account' }));
    type('Display name', 'Mira');
    type('Email', 'mira@example.com');
    type('Password', 'correct horse');
    submit('Create account');
    expect(screen.getByRole('button', { name: 'Please wait...' })).toBeDisabled();
    expect(auth.signUp).toHaveBeenCalledWith('Mira', 'mira@example.com', 'correct horse');

    answer({ ok: true });
    expect(await screen.findByText('Confirm your email')).toBeInTheDocument();
    expect(
      screen.getByText(
        'We sent a confirmation link to mira@example.com. Click it to activate your account, then log in here.',
      ),
    ).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Back to log in' }));
    expect(screen.getByText('Log in to Zandori')).toBeInTheDocument();
    expect(screen.getByLabelText('Email')).toHaveValue('mira@example.com');
    expect(screen.getByLabelText('Password')).toHaveValue('');
  });

  test('closes on a backdrop press, on Close, on Escape and by itself once a session exists; state starts over', async () => {
    const view = openDialog();
    expect(screen.getByRole('dialog')).toHaveAccessibleName('Log in to Zandori');
    type('Email', 'mira@example.com');
    await press(screen.getByRole('dialog'));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    await press(screen.getByRole('dialog').parentElement!);
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(screen.getByText('open'));
    fireEvent.keyDown(screen.getByLabelText('Email'), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(screen.getByText('open'));
    expect(screen.getByLabelText('Email')).toHaveValue('');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(screen.getByText('open'));
    auth.session = { user: { id: 'u1', name: 'Mira', email: 'mira@example.com' } };
    view.rerender(
      <LoginDialogProvider>
        <Harness />
      </LoginDialogProvider>,
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});
