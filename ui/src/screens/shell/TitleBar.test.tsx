import { fireEvent, render, screen } from '@testing-library/react';

import { fakeLauncher } from '../../testing/fakeLauncher';
import { TitleBar } from './TitleBar';

describe('title bar', () => {
  test('the bar and its left group drag the window; the controls do not', () => {
    const launcher = fakeLauncher();
    const view = render(<TitleBar account={<button>account</button>} />);
    const rows: [string, Element, number][] = [
      ['bar', view.container.querySelector('.titlebar')!, 1],
      ['logo', screen.getByAltText('Zandori'), 1],
      ['label', screen.getByText('LAUNCHER'), 1],
      ['account slot', screen.getByText('account'), 0],
      ['minimize', screen.getByRole('button', { name: 'Minimize' }), 0],
      ['close', screen.getByRole('button', { name: 'Close' }), 0],
    ];
    for (const [name, element, drags] of rows) {
      launcher.invoke.mockClear();
      fireEvent.mouseDown(element, { button: 0 });
      expect(launcher.calls('window.start_dragging'), name).toHaveLength(drags);
    }
  });

  test('window buttons minimise and ask to close', () => {
    const launcher = fakeLauncher();
    render(<TitleBar />);
    fireEvent.click(screen.getByRole('button', { name: 'Minimize' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(launcher.invoke.mock.calls.map(([name]) => name)).toEqual(['window.minimize', 'window.close']);
  });
});
