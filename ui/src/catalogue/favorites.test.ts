import { act, renderHook } from '@testing-library/react';

import {
  favorites,
  favoritesKey,
  forgetFavoritesForTests,
  parseFavorites,
  toggleFavorite,
  useFavorites,
} from './favorites';

beforeEach(() => {
  localStorage.clear();
  forgetFavoritesForTests();
});

describe('favourites', () => {
  test.each([
    { stored: null, list: [] },
    { stored: 'not json', list: [] },
    { stored: '{"goo-arena":true}', list: [] },
    { stored: '"keyjam"', list: [] },
    { stored: '["keyjam",3,null,"goo-arena",{"a":1}]', list: ['keyjam', 'goo-arena'] },
    { stored: '["crowd-quiz","keyjam"]', list: ['crowd-quiz', 'keyjam'] },
  ])('stored $stored reads as $list', ({ stored, list }) => {
    expect(parseFavorites(stored)).toEqual(list);
  });

  test('toggles keep starring order, undo a second star and overwrite garbage', () => {
    localStorage.setItem(favoritesKey, '{broken');
    toggleFavorite('goo-arena');
    toggleFavorite('keyjam');
    expect(JSON.parse(localStorage.getItem(favoritesKey)!)).toEqual(['goo-arena', 'keyjam']);
    toggleFavorite('goo-arena');
    expect(favorites()).toEqual(['keyjam']);
    expect(localStorage.getItem(favoritesKey)).toBe('["keyjam"]');
  });

  test('the list is read once per run and every observer sees a toggle', () => {
    localStorage.setItem(favoritesKey, '["keyjam"]');
    const first = renderHook(() => useFavorites());
    const second = renderHook(() => useFavorites());
    // Another writer after the first read is not picked up until a toggle reads back.
    localStorage.setItem(favoritesKey, '["heartbar"]');
    expect(second.result.current).toEqual(['keyjam']);
    act(() => toggleFavorite('crowd-quiz'));
    expect(first.result.current).toEqual(['keyjam', 'crowd-quiz']);
    expect(second.result.current).toEqual(['keyjam', 'crowd-quiz']);
  });
});
