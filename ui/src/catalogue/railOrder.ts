import { isAvailable } from './availability';
import type { ProgramRecord } from './programs';

export interface RailEntry {
  program: ProgramRecord;
  available: boolean;
  installed: boolean;
}

/** Favourites only when there are any; then available, installed, and name order. */
export function railOrder(
  catalogue: readonly ProgramRecord[],
  favorites: readonly string[],
  devTester: boolean,
  installed: ReadonlySet<string>,
  collator: Intl.Collator = new Intl.Collator(),
): RailEntry[] {
  const candidates = favorites.length > 0 ? catalogue.filter((p) => favorites.includes(p.slug)) : catalogue;
  return candidates
    .map((program) => ({
      program,
      available: isAvailable(program, devTester),
      installed: installed.has(program.slug),
    }))
    .sort(
      (a, b) =>
        Number(b.available) - Number(a.available) ||
        Number(b.installed) - Number(a.installed) ||
        collator.compare(a.program.name, b.program.name),
    );
}
