export type TelemetryArea = 'update' | 'install' | 'interface';

export type TelemetryCode =
  | 'dev_token_mint_failed'
  | 'update_check_failed'
  | 'startup_update_check_failed'
  | 'update_install_failed'
  | 'install_or_launch_failed'
  | 'repair_failed'
  | 'region_failed';

export interface TelemetryEvent {
  severity: 'warning' | 'error';
  area: TelemetryArea;
  code: TelemetryCode;
  /** The failure itself; sent as text. */
  message?: unknown;
  slug?: string;
  context?: unknown;
}

/** What `telemetry.recordEvent` receives; absent fields are left out. */
export type RecordEventArgs = {
  severity: string;
  area: string;
  code: string;
  message: string;
  slug?: string;
  launcherVersion?: string;
  platform?: string;
  context?: string;
};

// The backend refuses an event whose fields are longer than these (in UTF-16 units).
export const messageLimit = 600;
export const contextLimit = 2000;
export const launcherVersionLimit = 64;
export const slugLimit = 64;

/**
 * At most `limit` UTF-16 units of `text`, never ending in the first half of a
 * surrogate pair: a lone half is not valid text and the backend refuses it.
 */
export function cutText(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const last = text.charCodeAt(limit - 1);
  const endsInHighHalf = last >= 0xd800 && last <= 0xdbff;
  return text.slice(0, endsInHighHalf ? limit - 1 : limit);
}

export function messageText(message: unknown): string {
  if (message === undefined || message === null) return '';
  if (typeof message === 'string') return message;
  if (message instanceof Error) return message.message;
  return String(message);
}

export function contextText(context: unknown): string | undefined {
  if (context === undefined) return undefined;
  if (typeof context === 'string') return cutText(context, contextLimit);
  try {
    const text = JSON.stringify(context);
    return text === undefined ? undefined : cutText(text, contextLimit);
  } catch {
    return undefined;
  }
}

export function platformOf(userAgent: string): string | undefined {
  if (userAgent.includes('Windows')) return 'windows';
  if (userAgent.includes('Mac')) return 'macos';
  if (userAgent.includes('Linux')) return 'linux';
  return undefined;
}
