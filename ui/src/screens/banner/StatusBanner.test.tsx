import { act, fireEvent, render, screen } from '@testing-library/react';

import { dismissedVersionKey, type StatusNotice } from './notice';
import { StatusBanner } from './StatusBanner';

// The subscription's current answer, as the backend would push it.
let answer: StatusNotice | null | undefined;
vi.mock('convex/react', () => ({ useQuery: () => answer }));

const warning = (version: number): StatusNotice => ({
  severity: 'warning',
  message: 'Relay maintenance at 18:00',
  version,
});

beforeEach(() => localStorage.clear());

describe('status banner', () => {
  test.each([
    { notice: undefined, stored: null, shown: false, dismissible: false },
    { notice: null, stored: '3', shown: false, dismissible: false },
    { notice: warning(3), stored: '3', shown: false, dismissible: false },
    { notice: warning(4), stored: '3', shown: true, dismissible: true },
    { notice: warning(3), stored: 'three', shown: true, dismissible: true },
    {
      notice: { severity: 'info', message: 'New games soon', version: 1 },
      stored: null,
      shown: true,
      dismissible: true,
    },
    {
      notice: { severity: 'critical', message: 'Sign-in is down', version: 3 },
      stored: '3',
      shown: true,
      dismissible: false,
    },
  ])('$notice.severity v$notice.version with $stored stored', ({ notice, stored, shown, dismissible }) => {
    answer = notice;
    if (stored !== null) localStorage.setItem(dismissedVersionKey, stored);
    render(<StatusBanner />);
    expect(screen.queryByRole('status') !== null).toBe(shown);
    expect(screen.queryByRole('button', { name: 'Dismiss' }) !== null).toBe(dismissible);
  });

  test('dismissal hides the notice until a new version comes', () => {
    answer = warning(3);
    const { rerender } = render(<StatusBanner />);
    expect(screen.getByRole('status')).toHaveTextContent('Relay maintenance at 18:00');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('status')).toBeNull();
    expect(localStorage.getItem(dismissedVersionKey)).toBe('3');
    act(() => {
      answer = warning(4);
    });
    rerender(<StatusBanner />);
    expect(screen.getByRole('status')).toBeInTheDocument();
  });
});
