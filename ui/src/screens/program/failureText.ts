import { texts } from '../../i18n/texts';

// The native side's own wording for the refusals the user can act on.
const noSpace = /not enough disk space: the install needs (.+?) and (.+?) is free/;
const running = /" is running: close it before uninstalling it\./;
const changeRunning = /" is being (un)?installed; try again when it has finished$/;

/** The catalogue text for a native failure, or `fallback` when nothing more helpful fits. */
export function failureText(native: string, fallback: string): string {
  const space = noSpace.exec(native);
  if (space) return texts.program.noSpace(space[1], space[2]);
  if (running.test(native)) return texts.program.uninstallWhileRunning;
  if (changeRunning.test(native)) return texts.program.changeRunning;
  return fallback;
}
