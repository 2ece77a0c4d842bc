// The download speed limit as the user types it: megabytes per second, where
// 1 MB is 1,000,000 bytes (as connection speeds are sold). The native side
// keeps bytes per second, 0 meaning no limit.
const bytesPerMB = 1_000_000;
export const minimumMBps = 0.1;
export const maximumMBps = 1000;

const decimal = /^(\d+([.,]\d*)?|[.,]\d+)$/;

/**
 * Bytes per second for the typed text: 0 for an empty field (no limit), null
 * for anything that is not a speed from 0.1 to 1000 MB/s. A slower limit
 * would hold a game's download for days; a faster one limits nothing a home
 * connection reaches.
 */
export function parseSpeedLimit(typed: string): number | null {
  const text = typed.trim();
  if (text === '') return 0;
  if (!decimal.test(text)) return null;
  const megabytes = Number(text.replace(',', '.'));
  if (!(megabytes >= minimumMBps && megabytes <= maximumMBps)) return null;
  return Math.round(megabytes * bytesPerMB);
}

/** "2.5" for 2,500,000 bytes per second; up to three decimals, none trailing. */
export function formatSpeedLimit(bytesPerSecond: number): string {
  return String(Number((bytesPerSecond / bytesPerMB).toFixed(3)));
}
