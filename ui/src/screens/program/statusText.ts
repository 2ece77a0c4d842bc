import { texts } from '../../i18n/texts';

interface StatusInputs {
  available: boolean;
  error: string | null;
  installedVersion: string | null;
  latestVersion: string | null;
  /** The backend could not be asked for the latest release. */
  backendOff?: boolean;
}

/** The line under the action row; an empty text hides it. */
export function statusText({ available, error, installedVersion, latestVersion, backendOff }: StatusInputs): string {
  if (!available) return texts.program.soonNote;
  if (error) return error;
  const version = installedVersion ?? latestVersion;
  if (version) return `${texts.program.versionLabel} ${version}`;
  return backendOff ? texts.program.notReleased : '';
}
