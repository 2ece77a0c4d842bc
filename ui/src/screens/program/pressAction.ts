import { texts } from '../../i18n/texts';
import { errorText, logFailure } from '../../native/bridge';
import type { InstallArgs } from '../../native/commands';
import type { Report } from '../../telemetry/reporter';
import type { BusyPhase } from './actionLabel';
import { failureText } from './failureText';
import type { InstallTarget } from './installTarget';

export interface ActionDeps {
  /** Settles once backend calls carry the user's identity; fails when that does not come in time. */
  backendAuth(): Promise<void>;
  /** Fails when the backend does not answer in time. */
  readInstallTarget(slug: string): Promise<InstallTarget | null>;
  installedVersion(slug: string): Promise<string | null>;
  install(args: InstallArgs): Promise<unknown>;
  launch(slug: string): Promise<unknown>;
  uninstall(slug: string): Promise<unknown>;
  report: Report;
}

/** What the action shows; the page drops these calls once it is gone. */
export interface ActionDisplay {
  setBusy(phase: BusyPhase): void;
  clearProgress(): void;
  setInstalledVersion(version: string | null): void;
  setError(text: string | null): void;
}

// The native side's exact answer to an install stopped by `cancel_install`:
// the user's own choice, so neither an error on the page nor a failure report.
const installCancelled = 'install cancelled';

function installArgs(slug: string, target: InstallTarget): InstallArgs {
  const args: InstallArgs = { slug, version: target.version, url: target.url };
  if (target.entrypoint != null) args.entrypoint = target.entrypoint;
  if (target.archiveType != null) args.archiveType = target.archiveType;
  if (target.sha256 != null) args.sha256 = target.sha256;
  if (target.manifestUrl != null && target.manifestSha256 != null) {
    args.manifestUrl = target.manifestUrl;
    args.manifestSha256 = target.manifestSha256;
  }
  return args;
}

/**
 * The release to install, or what to do when the backend cannot say: start
 * what is installed, since the streamer's program must not depend on the
 * backend being reachable. Only a program with nothing installed fails.
 */
async function readRelease(
  slug: string,
  deps: ActionDeps,
): Promise<{ target: InstallTarget | null } | { startInstalled: true }> {
  try {
    await deps.backendAuth();
    return { target: await deps.readInstallTarget(slug) };
  } catch (readError) {
    const installed = await deps.installedVersion(slug).catch(() => null);
    if (installed === null) throw readError;
    logFailure('release read failed, starting the installed version:', readError);
    return { startInstalled: true };
  }
}

/**
 * Installs the published release when the installed one differs in any way
 * (older or newer alike: the backend's release is the one to run), then starts
 * the program. Every ending leaves the page idle with no progress; a cancelled
 * install leaves it as it was before the press, with nothing started.
 */
export async function runAction(slug: string, deps: ActionDeps, display: ActionDisplay): Promise<void> {
  display.setError(null);
  display.setBusy('reading');
  try {
    const release = await readRelease(slug, deps);
    if ('target' in release) {
      const { target } = release;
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
    }
    display.setBusy('launching');
    await deps.launch(slug);
  } catch (error) {
    const text = errorText(error);
    if (text === installCancelled) return;
    logFailure('launch/install failed:', text);
    deps.report({ severity: 'error', area: 'install', code: 'install_or_launch_failed', message: text, slug });
    display.setError(failureText(text, texts.program.installFailed));
  } finally {
    display.setBusy(null);
    display.clearProgress();
  }
}

/**
 * Installs the backend's current release again whatever is installed: the
 * press's install step with the version check left out, and nothing started.
 */
export async function runRepair(slug: string, deps: ActionDeps, display: ActionDisplay): Promise<void> {
  display.setError(null);
  display.setBusy('repairing');
  try {
    await deps.backendAuth();
    const target = await deps.readInstallTarget(slug);
    if (!target) {
      display.setError(texts.program.notReleased);
      return;
    }
    display.clearProgress();
    await deps.install(installArgs(slug, target));
    display.setInstalledVersion(target.version);
  } catch (error) {
    const text = errorText(error);
    if (text === installCancelled) return;
    logFailure('repair failed:', text);
    deps.report({ severity: 'error', area: 'install', code: 'repair_failed', message: text, slug });
    display.setError(failureText(text, texts.program.repairFailed));
  } finally {
    display.setBusy(null);
    display.clearProgress();
  }
}

/** Removes the program; the page then reads as nothing installed. */
export async function runUninstall(slug: string, deps: ActionDeps, display: ActionDisplay): Promise<void> {
  display.setError(null);
  display.setBusy('uninstalling');
  try {
    await deps.uninstall(slug);
    display.setInstalledVersion(null);
  } catch (error) {
    const text = errorText(error);
    logFailure('uninstall failed:', text);
    display.setError(failureText(text, texts.program.uninstallFailed));
  } finally {
    display.setBusy(null);
  }
}
