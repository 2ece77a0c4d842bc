// The faces the first screen uses. Waiting for them (briefly) before the first
// render means text never appears in a fallback face and then jumps.
const firstScreenFaces = [
  '600 11px "JetBrains Mono Variable"',
  '400 14px "Manrope Variable"',
  '600 17px "Unbounded Variable"',
];

export function fontsReady(limitMs = 800): Promise<void> {
  if (!document.fonts) return Promise.resolve();
  const loads = Promise.all(firstScreenFaces.map((face) => document.fonts.load(face))).then(
    () => undefined,
    () => undefined,
  );
  return Promise.race([loads, new Promise<void>((done) => setTimeout(done, limitMs))]);
}
