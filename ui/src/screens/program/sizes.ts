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

/** 0 while the size is unknown, never above 100 (a gzip body can outgrow its header). */
export function progressPercent({ downloaded, total }: InstallProgress): number {
  return total > 0 ? Math.min(100, (downloaded / total) * 100) : 0;
}

// The percent is cut, not rounded, so the strip never reads 100% before the last byte.
/** "1.5 KB / 3.00 GB · 1.0 MB/s · 0%", leaving out what the payload does not know. */
export function progressFigures(progress: InstallProgress): string {
  const { downloaded, total, bps } = progress;
  let text = total > 0 ? `${formatSize(downloaded)} / ${formatSize(total)}` : formatSize(downloaded);
  if (bps > 0) text += ` · ${formatSize(bps)}/s`;
  if (total > 0) text += ` · ${Math.floor(progressPercent(progress))}%`;
  return text;
}
