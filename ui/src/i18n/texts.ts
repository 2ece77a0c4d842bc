import { en, type Texts } from './en';

export type { Texts };
export type Locale = 'en';

const byLocale: Record<Locale, Texts> = { en };

/** English is the only locale; a request for any other gets it too. */
export function textsFor(locale: string = 'en'): Texts {
  return byLocale[locale as Locale] ?? byLocale.en;
}

export const texts = textsFor('en');
