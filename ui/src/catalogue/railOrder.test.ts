import { programs } from './programs';
import { railOrder } from './railOrder';

const names = (favorites: string[], devTester: boolean, installed: string[]) =>
  railOrder(programs, favorites, devTester, new Set(installed), new Intl.Collator('en')).map((e) => e.program.name);

describe('rail order', () => {
  test.each([
    {
      when: 'signed out, nothing installed',
      favorites: [],
      devTester: false,
      installed: [],
      order: ['Crowd Quiz', 'Goo Arena', 'Keyjam', 'Gearshift', 'Heartbar', 'Sky Quarry'],
    },
    {
      when: 'Keyjam installed',
      favorites: [],
      devTester: false,
      installed: ['keyjam'],
      order: ['Keyjam', 'Crowd Quiz', 'Goo Arena', 'Gearshift', 'Heartbar', 'Sky Quarry'],
    },
    {
      when: 'a dev tester',
      favorites: [],
      devTester: true,
      installed: [],
      order: ['Crowd Quiz', 'Gearshift', 'Goo Arena', 'Heartbar', 'Keyjam', 'Sky Quarry'],
    },
    {
      when: 'a not-available program installed stays behind the available ones',
      favorites: [],
      devTester: false,
      installed: ['sky-quarry'],
      order: ['Crowd Quiz', 'Goo Arena', 'Keyjam', 'Sky Quarry', 'Gearshift', 'Heartbar'],
    },
    { when: 'only Goo Arena starred', favorites: ['goo-arena'], devTester: false, installed: [], order: ['Goo Arena'] },
    {
      when: 'starred in another order than the catalogue',
      favorites: ['heartbar', 'keyjam', 'nothing-like-it'],
      devTester: false,
      installed: [],
      order: ['Keyjam', 'Heartbar'],
    },
  ])('$when', ({ favorites, devTester, installed, order }) => {
    expect(names(favorites, devTester, installed)).toEqual(order);
  });
});
