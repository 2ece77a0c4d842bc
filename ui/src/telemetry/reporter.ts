import {
  contextText,
  cutText,
  launcherVersionLimit,
  messageLimit,
  messageText,
  platformOf,
  slugLimit,
  type RecordEventArgs,
  type TelemetryEvent,
} from './event';
import { createGate } from './gate';

export interface ReporterDeps {
  /** Whether backend calls made now carry the user's identity. */
  authHolds(): boolean;
  send(args: RecordEventArgs): Promise<unknown>;
  /** The launcher's version; asked once, a failure counts as unknown. */
  launcherVersion(): Promise<string | null | undefined>;
  userAgent(): string;
  now(): number;
}

export type Report = (event: TelemetryEvent) => void;

/** A reporter that never raises and never shows anything. */
export function createReporter(deps: ReporterDeps): Report {
  const gate = createGate(deps.now);
  let version: Promise<string> | null = null;
  const askVersion = () =>
    (version ??= deps.launcherVersion().then(
      (answer) => answer ?? '',
      () => '',
    ));

  const send = async (event: TelemetryEvent, message: string) => {
    const launcherVersion = await askVersion();
    const args: RecordEventArgs = { severity: event.severity, area: event.area, code: event.code, message };
    if (event.slug !== undefined) args.slug = cutText(event.slug, slugLimit);
    if (launcherVersion) args.launcherVersion = cutText(launcherVersion, launcherVersionLimit);
    const platform = platformOf(deps.userAgent());
    if (platform) args.platform = platform;
    const context = contextText(event.context);
    if (context !== undefined) args.context = context;
    await deps.send(args);
  };

  return (event) => {
    try {
      if (!deps.authHolds()) return;
      const message = cutText(messageText(event.message), messageLimit);
      if (!gate(`${event.area}:${event.code}:${event.slug ?? ''}:${message}`)) return;
      send(event, message).catch(() => {});
    } catch {
      // Reporting a failure must never become one.
    }
  };
}
