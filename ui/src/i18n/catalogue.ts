import { en, type Catalogue } from './en';

export type { Catalogue };
export type Locale = 'en';

const catalogues: Record<Locale, Catalogue> = { en };

/** English is the only locale; a request for any other gets it too. */
export function catalogue(locale: string = 'en'): Catalogue {
  return catalogues[locale as Locale] ?? catalogues.en;
}

export const texts = catalogue('en');
