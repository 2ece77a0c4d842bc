import { fireEvent, render, screen, within } from '@testing-library/react';

import { forgetFavoritesForTests } from '../../catalogue/favorites';
import { fakeLauncher } from '../../testing/fakeLauncher';
import { NavigationProvider, useNavigation } from '../shell/viewState';
import { LibraryPage } from './LibraryPage';
import { RailIcons } from './RailIcons';

let devTester = false;
let backendAuthenticated = false;
// Answers only when the subscription is made, as the backend would.
vi.mock('convex/react', () => ({
  useQuery: (_ref: unknown, args: unknown) => (args === 'skip' ? undefined : devTester),
}));
vi.mock('../../backend/account', () => ({ useAccount: () => ({ backendAuthenticated }) }));

function View() {
  const { view } = useNavigation();
  return <output>{view.kind === 'detail' ? view.slug : view.kind}</output>;
}

function renderLibrary() {
  return render(
    <NavigationProvider>
      <nav aria-label="rail">
        <RailIcons />
      </nav>
      <LibraryPage />
      <View />
    </NavigationProvider>,
  );
}

const tile = (name: string) => screen.getByRole('group', { name });
const railButton = (name: string) =>
  within(screen.getByRole('navigation', { name: 'rail' })).getByRole('button', { name });
const railNames = () =>
  within(screen.getByRole('navigation', { name: 'rail' }))
    .getAllByRole('button')
    .map((b) => b.getAttribute('aria-label'));

beforeEach(() => {
  localStorage.clear();
  forgetFavoritesForTests();
  devTester = false;
  backendAuthenticated = false;
});

describe('library page', () => {
  test.each([
    { tester: false, dev: [], soon: ['Gearshift', 'Heartbar', 'Sky Quarry'] },
    { tester: true, dev: ['Gearshift', 'Heartbar', 'Sky Quarry'], soon: [] },
  ])('badges for dev tester $tester', ({ tester, dev, soon }) => {
    devTester = tester;
    renderLibrary();
    const badged = (text: string) =>
      screen
        .queryAllByText(text, { selector: '.tile-badge' })
        .map((b) => b.closest('.tile')!.getAttribute('aria-label'));
    expect(badged('Dev preview')).toEqual(dev);
    expect(badged('Coming soon')).toEqual(soon);
    expect(document.querySelectorAll('.tile.is-faded')).toHaveLength(soon.length);
  });

  test('groups in catalogue order, the more tile hidden from assistive technology', () => {
    renderLibrary();
    const names = (group: string) =>
      within(screen.getByRole('region', { name: group }))
        .getAllByRole('group')
        .map((tile) => within(tile).getAllByRole('button')[0].textContent);
    // Each tile's button is named by its visible text: badge, name, genre.
    expect(names('Tools')).toEqual([
      'KeyjamStream tool',
      'Coming soonGearshiftStream tool',
      'Coming soonHeartbarStream tool',
    ]);
    expect(names('Games')).toEqual(['Crowd QuizQuiz show', 'Coming soonSky QuarryMining brawl', 'Goo ArenaBlob arena']);
    expect(screen.getByText('More to be announced').closest('[aria-hidden="true"]')).not.toBeNull();
  });

  test('the star toggles a favourite without opening the page; a tile opens it', () => {
    renderLibrary();
    expect(railNames()).toHaveLength(6);
    fireEvent.click(within(tile('Goo Arena')).getByRole('button', { name: 'Add to favorites' }));
    expect(screen.getByRole('status')).toHaveTextContent('keyjam');
    expect(railNames()).toEqual(['Goo Arena']);
    expect(within(tile('Goo Arena')).getByRole('button', { name: 'Remove from favorites' })).toBeInTheDocument();
    fireEvent.click(within(tile('Crowd Quiz')).getByRole('button', { name: /^Crowd Quiz/ }));
    expect(screen.getByRole('status')).toHaveTextContent('crowd-quiz');
  });

  test('the rail asks for the dev-tester flag only while backend authentication holds', () => {
    devTester = true;
    const { unmount } = renderLibrary();
    expect(railButton('Gearshift').dataset.available).toBe('false');
    unmount();
    backendAuthenticated = true;
    renderLibrary();
    expect(railButton('Gearshift').dataset.available).toBe('true');
  });

  test('a program that ran shows its playtime under its name; the others show none', async () => {
    fakeLauncher({ playtime: () => ({ 'crowd-quiz': { seconds: 7500, last_played: Date.now() / 1000 } }) });
    renderLibrary();
    expect(await within(tile('Crowd Quiz')).findByText('2 h 5 min played · Last played today')).toBeInTheDocument();
    expect(document.querySelectorAll('.tile-played')).toHaveLength(1);
  });
});
