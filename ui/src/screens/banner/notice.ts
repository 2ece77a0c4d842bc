export interface StatusNotice {
  severity: string;
  message: string;
  version: number;
}

export const dismissedVersionKey = 'zandori.statusBanner.dismissedVersion';

export const isDismissible = (notice: StatusNotice) => notice.severity !== 'critical';

/** A stored text that is not a number reads as NaN, which equals no version. */
export function readDismissedVersion(): number | null {
  try {
    const stored = localStorage.getItem(dismissedVersionKey);
    return stored === null ? null : Number(stored);
  } catch {
    return null;
  }
}

export function storeDismissedVersion(version: number): void {
  try {
    localStorage.setItem(dismissedVersionKey, String(version));
  } catch (error) {
    console.error('[launcher] dismissed notice not stored:', String(error));
  }
}

export function isShown(notice: StatusNotice | null | undefined, dismissed: number | null): notice is StatusNotice {
  if (!notice) return false;
  return !isDismissible(notice) || notice.version !== dismissed;
}

export function accentOf(severity: string): string {
  if (severity === 'warning') return 'var(--warning)';
  if (severity === 'critical') return 'var(--danger)';
  return 'var(--cyan)';
}
