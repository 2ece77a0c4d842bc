import { act, render, screen, waitFor } from '@testing-library/react';

import type { TakenLink } from '../../native/commands';
import { fakeLauncher } from '../../testing/fakeLauncher';
import { NavigationProvider, useNavigation } from '../shell/viewState';
import { LinkNotice } from './LinkNotice';

function ShownView() {
  const { view } = useNavigation();
  return <p data-testid="view">{view.kind === 'detail' ? `detail ${view.slug}` : view.kind}</p>;
}

function launcher(waiting: TakenLink[], installed: Record<string, string>, launchFails = false) {
  return fakeLauncher({
    'window.take_links': () => waiting.splice(0),
    tool_installed_version: ({ slug }) => installed[slug as string] ?? null,
    launch_tool: () => {
      if (launchFails) throw 'Could not launch "keyjam": No such file (os error 2)';
      return null;
    },
    'window.behaviour': () => ({ minimizeOnGameStart: true }),
  });
}

function ShowAll() {
  const { showAll } = useNavigation();
  return <button onClick={showAll}>all</button>;
}

const render_ = () =>
  render(
    <NavigationProvider>
      <LinkNotice />
      <ShownView />
      <ShowAll />
    </NavigationProvider>,
  );

describe('links handed to the launcher', () => {
  test('each link opens its page, starts the program as Play does, or is refused with its text', async () => {
    const rows: {
      name: string;
      link: TakenLink;
      installed?: Record<string, string>;
      launchFails?: boolean;
      view: string;
      launched: boolean;
      notice: string | null;
    }[] = [
      {
        name: 'program page',
        link: { action: 'program', slug: 'crowd-quiz' },
        view: 'detail crowd-quiz',
        launched: false,
        notice: null,
      },
      {
        name: 'launch of an installed program',
        link: { action: 'launch', slug: 'goo-arena' },
        installed: { 'goo-arena': '1.0.0' },
        view: 'detail goo-arena',
        launched: true,
        notice: null,
      },
      {
        name: 'launch of a program not installed',
        link: { action: 'launch', slug: 'goo-arena' },
        view: 'detail goo-arena',
        launched: false,
        notice: "Goo Arena isn't installed, so the link can't start it. Install it on its page first.",
      },
      {
        name: 'launch that fails',
        link: { action: 'launch', slug: 'keyjam' },
        installed: { keyjam: '2.0.0' },
        launchFails: true,
        view: 'detail keyjam',
        launched: true,
        notice: "Keyjam couldn't be started from the link. Try Play on its page.",
      },
      {
        name: 'refused by the native side',
        link: { refused: true },
        view: 'all',
        launched: false,
        notice:
          "That link can't be opened. Zandori opens only zandori://program/<name> and zandori://launch/<name> links.",
      },
      {
        name: 'program the catalogue does not have',
        link: { action: 'program', slug: 'no-such-game' },
        view: 'all',
        launched: false,
        notice: "That link names a program Zandori doesn't have.",
      },
    ];
    for (const row of rows) {
      const waiting: TakenLink[] = [];
      const fake = launcher(waiting, row.installed ?? {}, row.launchFails);
      const { unmount } = render_();
      act(() => screen.getByRole('button', { name: 'all' }).click());
      await waitFor(() => expect(fake.calls('window.take_links')).toHaveLength(1));
      waiting.push(row.link);
      act(() => fake.emit('links-waiting'));
      await waitFor(() => expect(fake.calls('window.take_links')).toHaveLength(2));
      await waitFor(() => expect(screen.getByTestId('view'), row.name).toHaveTextContent(row.view));
      if (row.notice) {
        expect(await screen.findByRole('alert'), row.name).toHaveTextContent(row.notice);
      } else {
        expect(screen.queryByRole('alert'), row.name).toBeNull();
      }
      if (row.launched) {
        await waitFor(() =>
          expect(fake.calls('launch_tool'), row.name).toEqual([{ slug: 'slug' in row.link ? row.link.slug : '' }]),
        );
      } else {
        expect(fake.calls('launch_tool'), row.name).toEqual([]);
      }
      if (row.launched && !row.launchFails) {
        await waitFor(() => expect(fake.calls('window.minimize'), row.name).toHaveLength(1));
      }
      unmount();
    }
  });

  test('links that arrived before the page was ready are followed once it is, in order', async () => {
    const waiting: TakenLink[] = [
      { action: 'program', slug: 'heartbar' },
      { action: 'launch', slug: 'keyjam' },
    ];
    const fake = launcher(waiting, { keyjam: '2.0.0' });
    render_();
    await waitFor(() => expect(fake.calls('launch_tool')).toEqual([{ slug: 'keyjam' }]));
    expect(screen.getByTestId('view')).toHaveTextContent('detail keyjam');
  });
});
