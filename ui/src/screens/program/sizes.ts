import type { InstallProgress } from '../../native/commands';

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

/** Bytes in the largest binary unit that keeps the number readable. */
export function formatSize(bytes: number): string {
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`;
  if (bytes < GB) return `${(bytes / MB).toFixed(1)} MB`;
  return `${(bytes / GB).toFixed(2)} GB`;
}

// Rates count in thousands, as the download speed limit is set (1 MB = 1,000,000
// bytes): a limit of 2 MB/s must read 2.0 MB/s, not 1.9.
/** Bytes per second in the largest decimal unit that keeps the number readable. */
export function formatRate(bytesPerSecond: number): string {
  if (bytesPerSecond < 1e3) return `${bytesPerSecond} B/s`;
  if (bytesPerSecond < 1e6) return `${(bytesPerSecond / 1e3).toFixed(1)} KB/s`;
  if (bytesPerSecond < 1e9) return `${(bytesPerSecond / 1e6).toFixed(1)} MB/s`;
  return `${(bytesPerSecond / 1e9).toFixed(2)} GB/s`;
}

/** 0 while the size is unknown, never above 100 (a gzip body can outgrow its header). */
export function progressPercent({ downloaded, total }: InstallProgress): number {
  return total > 0 ? Math.min(100, (downloaded / total) * 100) : 0;
}

// The percent is cut, not rounded, so the strip never reads 100% before the last byte.
/** "1.5 KB / 3.00 GB · 1.0 MB/s · 0%", leaving out what the payload does not know. */
export function progressFigures(progress: InstallProgress): string {
  const { downloaded, total, bps } = progress;
  let text = total > 0 ? `${formatSize(downloaded)} / ${formatSize(total)}` : formatSize(downloaded);
  if (bps > 0) text += ` · ${formatRate(bps)}`;
  if (total > 0) text += ` · ${Math.floor(progressPercent(progress))}%`;
  return text;
}
