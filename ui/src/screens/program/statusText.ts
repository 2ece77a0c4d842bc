import { texts } from '../../i18n/catalogue';

interface StatusInputs {
  available: boolean;
  error: string | null;
  installedVersion: string | null;
  latestVersion: string | null;
}

/** The line under the action row; an empty text hides it. */
export function statusText({ available, error, installedVersion, latestVersion }: StatusInputs): string {
  if (!available) return texts.program.soonNote;
  if (error) return error;
  const version = installedVersion ?? latestVersion;
  return version ? `${texts.program.versionLabel} ${version}` : '';
}
