// Draws each program's cover (1280x720 JPEG) and icon (256x256 PNG) from
// shapes, gradients and type in its accent colour, into this folder, and the
// launcher's own Windows icon into packaging/windows/.
// Run with `npm ci && npm run generate` here; the results are committed and
// the interface build copies them to /art/.
import { readFile, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import sharp from 'sharp';

const here = dirname(fileURLToPath(import.meta.url));

// sRGB renderings of the interface's accent tokens.
const accents = {
  cyan: { base: '#2ee0ee', deep: '#0a5a66', light: '#b9f6fb' },
  orange: { base: '#ff8a2b', deep: '#6e2c05', light: '#ffd3ad' },
  pink: { base: '#f2307c', deep: '#5e0a2c', light: '#ffb3cf' },
};

const programs = [
  { slug: 'keyjam', name: 'KEYJAM', accent: 'cyan', motif: keycaps },
  { slug: 'crowd-quiz', name: 'CROWD QUIZ', accent: 'orange', motif: answers },
  { slug: 'gearshift', name: 'GEARSHIFT', accent: 'orange', motif: ladder },
  { slug: 'heartbar', name: 'HEARTBAR', accent: 'cyan', motif: lifebar },
  { slug: 'sky-quarry', name: 'SKY QUARRY', accent: 'pink', motif: island },
  { slug: 'goo-arena', name: 'GOO ARENA', accent: 'pink', motif: blobs },
];

// Each motif draws into a 100x100 box; covers and icons scale it.
function keycaps(c) {
  const cap = (x, y, letter, lit) => `
    <rect x="${x}" y="${y}" width="26" height="26" rx="5" fill="${lit ? c.base : '#ffffff14'}" stroke="${c.light}" stroke-opacity="0.5" stroke-width="1.2"/>
    <text x="${x + 13}" y="${y + 18}" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold" font-size="13" fill="${lit ? '#0b0d14' : c.light}">${letter}</text>`;
  return cap(37, 18, 'W', true) + cap(7, 50, 'A', false) + cap(37, 50, 'S', false) + cap(67, 50, 'D', true);
}

function answers(c) {
  return ['A', 'B', 'C', 'D']
    .map((letter, i) => {
      const y = 12 + i * 21;
      const won = i === 2;
      return `<rect x="8" y="${y}" width="84" height="16" rx="8" fill="${won ? c.base : '#ffffff12'}" stroke="${c.light}" stroke-opacity="0.45"/>
      <text x="18" y="${y + 12}" font-family="DejaVu Sans" font-weight="bold" font-size="10" fill="${won ? '#0b0d14' : c.light}">${letter}</text>
      <rect x="32" y="${y + 6}" width="${[40, 28, 50, 22][i]}" height="4" rx="2" fill="${won ? '#0b0d14' : c.light}" opacity="0.6"/>`;
    })
    .join('');
}

function ladder(c) {
  return Array.from({ length: 8 }, (_, i) => {
    const h = 12 + i * 10;
    return `<rect x="${6 + i * 11.5}" y="${92 - h}" width="8" height="${h}" rx="2" fill="${i < 6 ? c.base : '#ffffff18'}" opacity="${0.45 + i * 0.07}"/>`;
  }).join('');
}

function lifebar(c) {
  return `<path d="M50 78 C20 58 10 42 22 28 C32 17 45 22 50 32 C55 22 68 17 78 28 C90 42 80 58 50 78 Z" fill="${c.base}"/>
    <rect x="12" y="86" width="76" height="8" rx="4" fill="#ffffff18"/>
    <rect x="12" y="86" width="46" height="8" rx="4" fill="${c.light}"/>`;
}

function island(c) {
  return `<path d="M14 52 L86 52 L66 72 L58 90 L44 78 L34 86 Z" fill="${c.deep}" stroke="${c.base}" stroke-width="1.5"/>
    <path d="M14 52 Q50 40 86 52 Z" fill="${c.base}"/>
    <polygon points="30,30 36,22 42,30 36,38" fill="${c.light}"/>
    <polygon points="58,20 64,12 70,20 64,28" fill="${c.base}"/>
    <polygon points="72,36 76,30 80,36 76,42" fill="${c.light}" opacity="0.8"/>`;
}

function blobs(c) {
  return `<circle cx="48" cy="52" r="28" fill="${c.base}"/>
    <circle cx="40" cy="44" r="8" fill="${c.light}" opacity="0.55"/>
    <circle cx="84" cy="22" r="8" fill="${c.light}" opacity="0.7"/>
    <circle cx="16" cy="84" r="6" fill="${c.base}" opacity="0.7"/>
    <circle cx="86" cy="80" r="4" fill="${c.light}" opacity="0.6"/>`;
}

function hero({ name, accent, motif }) {
  const c = accents[accent];
  return `<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="720" viewBox="0 0 1280 720">
  <defs>
    <linearGradient id="bg" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#0b0d16"/>
      <stop offset="1" stop-color="${c.deep}"/>
    </linearGradient>
    <radialGradient id="glow" cx="0.72" cy="0.46" r="0.55">
      <stop offset="0" stop-color="${c.base}" stop-opacity="0.55"/>
      <stop offset="1" stop-color="${c.base}" stop-opacity="0"/>
    </radialGradient>
    <pattern id="grid" width="64" height="64" patternUnits="userSpaceOnUse">
      <path d="M64 0 L0 0 0 64" fill="none" stroke="#ffffff" stroke-opacity="0.05" stroke-width="2"/>
    </pattern>
  </defs>
  <rect width="1280" height="720" fill="url(#bg)"/>
  <rect width="1280" height="720" fill="url(#grid)"/>
  <rect width="1280" height="720" fill="url(#glow)"/>
  <g transform="translate(760 60) scale(4.6)">${motif(c)}</g>
  <rect x="80" y="520" width="120" height="8" rx="4" fill="${c.base}"/>
  <text x="80" y="620" font-family="DejaVu Sans" font-weight="bold" font-size="88" letter-spacing="4" fill="#f5f7ff">${name}</text>
</svg>`;
}

function icon({ accent, motif }) {
  const c = accents[accent];
  return `<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <radialGradient id="bg" cx="0.5" cy="0.38" r="0.75">
      <stop offset="0" stop-color="${c.deep}"/>
      <stop offset="1" stop-color="#0b0d16"/>
    </radialGradient>
  </defs>
  <rect width="256" height="256" rx="44" fill="url(#bg)"/>
  <rect x="3" y="3" width="250" height="250" rx="42" fill="none" stroke="${c.base}" stroke-opacity="0.6" stroke-width="4"/>
  <g transform="translate(28 28) scale(2)">${motif(c)}</g>
</svg>`;
}

for (const program of programs) {
  const cover = await sharp(Buffer.from(hero(program)))
    .jpeg({ quality: 82, mozjpeg: true })
    .toBuffer();
  await writeFile(join(here, `${program.slug}-hero.jpg`), cover);
  const square = await sharp(Buffer.from(icon(program)))
    .png({ compressionLevel: 9 })
    .toBuffer();
  await writeFile(join(here, `${program.slug}-icon.png`), square);
}

// The launcher's own icon for Windows (the executable and its tray icon),
// drawn from the same logo as the window's. An icon file may hold PNG images
// as they are, one per size the shell asks for.
const logo = await readFile(join(here, '..', 'public', 'zandori_logo.svg'));
const sizes = [16, 24, 32, 48, 256];
const images = await Promise.all(
  sizes.map((size) =>
    sharp(logo, { density: (72 * size) / 32 })
      .resize(size, size)
      .png({ compressionLevel: 9 })
      .toBuffer(),
  ),
);
const header = Buffer.alloc(6 + 16 * sizes.length);
header.writeUInt16LE(1, 2);
header.writeUInt16LE(sizes.length, 4);
let offset = header.length;
sizes.forEach((size, i) => {
  const entry = 6 + 16 * i; // a width or height of 256 is written as 0
  header.writeUInt8(size % 256, entry);
  header.writeUInt8(size % 256, entry + 1);
  header.writeUInt16LE(1, entry + 4);
  header.writeUInt16LE(32, entry + 6);
  header.writeUInt32LE(images[i].length, entry + 8);
  header.writeUInt32LE(offset, entry + 12);
  offset += images[i].length;
});
await writeFile(join(here, '..', '..', 'packaging', 'windows', 'zandori.ico'), Buffer.concat([header, ...images]));
