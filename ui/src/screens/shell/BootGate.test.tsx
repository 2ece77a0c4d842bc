import { render, screen } from '@testing-library/react';

import { initialUpdateState, type UpdateState } from '../../update/UpdaterProvider';
import { BootGate } from './BootGate';

const state = (change: Partial<UpdateState>): UpdateState => ({ ...initialUpdateState, ...change });

describe('boot gate', () => {
  test('what it shows for each update state', () => {
    const rows = [
      { name: 'checking at start', update: state({}), line: 'Checking for updates...', bar: null, body: false },
      {
        name: 'start-up update',
        update: state({ boot: 'updating', percent: 42 }),
        line: 'Downloading update...',
        bar: '42',
        body: false,
      },
      {
        name: 'install started by the user',
        update: state({ boot: 'ready', installing: true, percent: 7 }),
        line: 'Downloading update...',
        bar: '7',
        body: false,
      },
      { name: 'ready', update: state({ boot: 'ready' }), line: null, bar: null, body: true },
    ];
    for (const row of rows) {
      const view = render(
        <BootGate update={row.update}>
          <div>body</div>
        </BootGate>,
      );
      expect(screen.queryByText('body') !== null, row.name).toBe(row.body);
      if (row.line) expect(screen.getByText(row.line), row.name).toBeInTheDocument();
      const downloading = row.bar !== null;
      expect(view.container.querySelector('.spinner') !== null, row.name).toBe(!row.body && !downloading);
      expect(screen.queryByText('A required update is being installed.') !== null, row.name).toBe(downloading);
      if (downloading) {
        expect(screen.getByRole('progressbar').getAttribute('aria-valuenow'), row.name).toBe(row.bar);
        expect(screen.getByText(`${row.bar}%`), row.name).toBeInTheDocument();
      }
      view.unmount();
    }
  });
});
