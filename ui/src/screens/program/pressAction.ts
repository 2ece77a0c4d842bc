import { texts } from '../../i18n/catalogue';
import { errorText, logFailure } from '../../native/bridge';
import type { InstallArgs } from '../../native/commands';
import type { Report } from '../../telemetry/reporter';
import type { BusyPhase } from './actionLabel';
import type { InstallTarget } from './installTarget';

export interface ActionDeps {
  readInstallTarget(slug: string): Promise<InstallTarget | null>;
  installedVersion(slug: string): Promise<string | null>;
  install(args: InstallArgs): Promise<unknown>;
  launch(slug: string): Promise<unknown>;
  report: Report;
}

/** What the action shows; the page drops these calls once it is gone. */
export interface ActionDisplay {
  setBusy(phase: BusyPhase): void;
  clearProgress(): void;
  setInstalledVersion(version: string): void;
  setError(text: string | null): void;
}

function installArgs(slug: string, target: InstallTarget): InstallArgs {
  const args: InstallArgs = { slug, version: target.version, url: target.url };
  if (target.entrypoint != null) args.entrypoint = target.entrypoint;
  if (target.archiveType != null) args.archiveType = target.archiveType;
  if (target.sha256 != null) args.sha256 = target.sha256;
  return args;
}

/**
 * Installs the published release when the installed one differs in any way
 * (older or newer alike: the backend's release is the one to run), then starts
 * the program. Every ending leaves the page idle with no progress.
 */
export async function runAction(slug: string, deps: ActionDeps, display: ActionDisplay): Promise<void> {
  display.setError(null);
  try {
    const target = await deps.readInstallTarget(slug);
    if (!target) {
      display.setError(texts.program.notReleased);
      return;
    }
    // Asked afresh: another page or an earlier run may have installed since.
    const installed = await deps.installedVersion(slug);
    if (installed !== target.version) {
      display.setBusy(installed ? 'updating' : 'installing');
      display.clearProgress();
      await deps.install(installArgs(slug, target));
      display.setInstalledVersion(target.version);
      display.clearProgress();
    }
    display.setBusy('launching');
    await deps.launch(slug);
  } catch (error) {
    const text = errorText(error);
    logFailure('launch/install failed:', text);
    deps.report({ severity: 'error', area: 'install', code: 'install_or_launch_failed', message: text, slug });
    display.setError(texts.program.installFailed);
  } finally {
    display.setBusy(null);
    display.clearProgress();
  }
}
