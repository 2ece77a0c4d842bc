import type { InstallProgress } from '../../native/commands';
import { formatSize, progressFigures } from './sizes';

test.each([
  [0, '0 B'],
  [1023, '1023 B'],
  [1024, '1.0 KB'],
  [1536, '1.5 KB'],
  [1024 * 1024 - 1, '1024.0 KB'],
  [1048576, '1.0 MB'],
  [1024 ** 3 - 1, '1024.0 MB'],
  [3221225472, '3.00 GB'],
  [5.5 * 1024 ** 4, '5632.00 GB'],
])('formatSize(%d) is %s', (bytes, text) => {
  expect(formatSize(bytes)).toBe(text);
});

const payload = (downloaded: number, total: number, bps: number): InstallProgress => ({
  slug: 'goo-arena',
  phase: 'download',
  downloaded,
  total,
  bps,
});

test.each([
  { p: payload(1536, 3221225472, 1048576), text: '1.5 KB / 3.00 GB · 1.0 MB/s · 0%' },
  { p: payload(2048, 0, 512), text: '2.0 KB · 512 B/s' },
  { p: payload(700, 0, 0), text: '700 B' },
  // Rates count in thousands, as the speed limit is set: a 2 MB/s limit reads 2.0, not 1.9.
  { p: payload(0, 0, 2_000_000), text: '0 B · 2.0 MB/s' },
  { p: payload(0, 0, 100_000), text: '0 B · 100.0 KB/s' },
  { p: payload(999, 1000, 0), text: '999 B / 1000 B · 99%' },
  // A gzip body counts decoded bytes against the coded length.
  { p: payload(3000, 1000, 0), text: '2.9 KB / 1000 B · 100%' },
])('figures $text', ({ p, text }) => {
  expect(progressFigures(p)).toBe(text);
});
