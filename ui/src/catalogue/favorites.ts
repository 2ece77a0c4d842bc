import { useSyncExternalStore } from 'react';

export const favoritesKey = 'zandori.favorites';

/** Anything but a JSON array reads as no favourites; non-string entries are dropped. */
export function parseFavorites(stored: string | null): string[] {
  if (stored === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return [];
  }
  return Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : [];
}

function readStored(): string[] {
  try {
    return parseFavorites(localStorage.getItem(favoritesKey));
  } catch {
    return [];
  }
}

// Read once per run and shared, so the rail, tiles and program page always
// agree on the same list.
let current: string[] | null = null;
const observers = new Set<() => void>();

export function favorites(): string[] {
  current ??= readStored();
  return current;
}

export function isFavorite(slug: string): boolean {
  return favorites().includes(slug);
}

/** Removes the slug if starred, else appends it; stores the list and reads it back. */
export function toggleFavorite(slug: string): void {
  const list = favorites();
  const next = list.includes(slug) ? list.filter((s) => s !== slug) : [...list, slug];
  try {
    localStorage.setItem(favoritesKey, JSON.stringify(next));
    current = readStored();
  } catch (error) {
    console.error('[launcher] favourites not stored:', String(error));
    current = next;
  }
  for (const notify of [...observers]) notify();
}

function subscribe(observer: () => void): () => void {
  observers.add(observer);
  return () => observers.delete(observer);
}

export function useFavorites(): string[] {
  return useSyncExternalStore(subscribe, favorites);
}

export function forgetFavoritesForTests(): void {
  current = null;
}
