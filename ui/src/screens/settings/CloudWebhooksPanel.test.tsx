import { act, fireEvent, render, screen } from '@testing-library/react';

import type { CloudAddress } from './cloudWebhooks';
import { CloudWebhooksPanel } from './CloudWebhooksPanel';

const fake = vi.hoisted(() => ({
  session: null as null | { user: { id: string; name: string; email: string } },
  address: undefined as CloudAddress | null | undefined,
  makeAddress: vi.fn(),
  saveSigning: vi.fn(),
}));
vi.mock('../../backend/session', () => ({ useSignInSession: () => ({ session: fake.session, pending: false }) }));
vi.mock('./cloudWebhooks', async (original) => ({
  ...(await original<typeof import('./cloudWebhooks')>()),
  useCloudWebhooks: () => ({ address: fake.address, makeAddress: fake.makeAddress, saveSigning: fake.saveSigning }),
}));

const address = (extra: Partial<CloudAddress> = {}): CloudAddress => ({
  createdAt: 1,
  signed: false,
  signatureHeader: null,
  signatureFormat: null,
  stored: 0,
  dropped: 0,
  ...extra,
});
const token = 'T'.repeat(43);

beforeEach(() => {
  fake.session = { user: { id: 'u', name: 'S', email: 's@example.com' } };
  fake.address = null;
  fake.makeAddress.mockReset().mockResolvedValue({ token });
  fake.saveSigning.mockReset().mockResolvedValue(null);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

test('the address is shown, with its copy button, only right after it was made', async () => {
  const writeText = vi.fn().mockResolvedValue(undefined);
  Object.assign(navigator, { clipboard: { writeText } });
  fake.address = address();
  render(<CloudWebhooksPanel />);
  expect(screen.getByText(/shown only when it is made/)).toBeInTheDocument();
  expect(screen.queryByText(new RegExp(token))).toBeNull();

  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'New address' })));
  expect(fake.makeAddress).toHaveBeenCalledTimes(1);
  const shown = screen.getByText(new RegExp(`/hooks/${token}/$`));
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy' })));
  expect(writeText).toHaveBeenCalledWith(shown.textContent);
});

test('signed out there is no address to make; a failed renewal says so', async () => {
  fake.session = null;
  const { unmount } = render(<CloudWebhooksPanel />);
  expect(screen.getByText('Sign in to get your address.')).toBeInTheDocument();
  expect(screen.queryByRole('button', { name: 'New address' })).toBeNull();
  unmount();

  fake.session = { user: { id: 'u', name: 'S', email: 's@example.com' } };
  fake.makeAddress.mockRejectedValue(new Error('offline'));
  render(<CloudWebhooksPanel />);
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'New address' })));
  expect(screen.getByText("Couldn't make a new address. Try again.")).toBeInTheDocument();
});

test('the secret is saved with its header and format, refused when short, and can be removed', async () => {
  const cases = [
    {
      name: 'a short secret is not sent',
      signed: false,
      secret: 'short',
      press: 'Save secret',
      sent: null,
      text: 'The secret needs at least 16 characters.',
    },
    {
      name: 'a secret in base64 form',
      signed: false,
      secret: 'a secret long enough',
      press: 'Save secret',
      sent: { secret: 'a secret long enough', signatureHeader: 'X-Shop-Hmac', signatureFormat: 'base64' },
      text: null,
    },
    {
      name: 'removed',
      signed: true,
      secret: '',
      press: 'Remove secret',
      sent: { secret: null, signatureHeader: 'X-Shop-Hmac', signatureFormat: 'base64' },
      text: null,
    },
  ];
  for (const row of cases) {
    fake.saveSigning.mockClear();
    fake.address = address({ signed: row.signed });
    const { unmount } = render(<CloudWebhooksPanel />);
    fireEvent.change(screen.getByLabelText('Secret'), { target: { value: row.secret } });
    fireEvent.change(screen.getByLabelText('Signature header'), { target: { value: 'X-Shop-Hmac' } });
    fireEvent.change(screen.getByLabelText('Signature format'), { target: { value: 'base64' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: row.press })));
    if (row.sent === null) expect(fake.saveSigning, row.name).not.toHaveBeenCalled();
    else expect(fake.saveSigning, row.name).toHaveBeenCalledWith(row.sent);
    if (row.text !== null) expect(screen.getByText(row.text)).toBeInTheDocument();
    unmount();
  }
});
