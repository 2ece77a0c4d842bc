import { texts } from '../../i18n/texts';
import { logFailure } from '../../native/bridge';
import type { TakenLink } from '../../native/commands';

export interface LinkDeps {
  /** The program's name when the catalogue has it. */
  programName(slug: string): string | null;
  showProgram(slug: string): void;
  installedVersion(slug: string): Promise<string | null>;
  launch(slug: string): Promise<unknown>;
}

/**
 * Opens the program's page, and for a launch link starts the installed
 * program as Play does. A link never installs: a program that is not installed
 * is refused. Answers the text to show, or null when all went well.
 */
export async function openLink(link: TakenLink, deps: LinkDeps): Promise<string | null> {
  if ('refused' in link) return texts.links.refused;
  const name = deps.programName(link.slug);
  if (name === null) return texts.links.unknownProgram;
  deps.showProgram(link.slug);
  if (link.action === 'program') return null;
  try {
    if ((await deps.installedVersion(link.slug)) === null) return texts.links.notInstalled(name);
    await deps.launch(link.slug);
    return null;
  } catch (error) {
    logFailure('link launch failed:', error);
    return texts.links.launchFailed(name);
  }
}
