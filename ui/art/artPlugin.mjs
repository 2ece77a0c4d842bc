import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

// The programs' covers and icons live beside their generator, not in public/;
// this puts them at /art/<file> in the build and on the dev server.
const artDir = dirname(fileURLToPath(import.meta.url));
const types = { '.jpg': 'image/jpeg', '.png': 'image/png' };
const artFiles = () => readdirSync(artDir).filter((name) => Object.keys(types).some((ext) => name.endsWith(ext)));

/** @returns {import('vite').Plugin} */
export function artPlugin() {
  return {
    name: 'zandori-art',
    configureServer(server) {
      server.middlewares.use('/art', (request, response, next) => {
        const name = (request.url ?? '').replace(/^\//, '').split('?')[0];
        if (!artFiles().includes(name)) return next();
        response.setHeader('content-type', types[name.slice(name.lastIndexOf('.'))]);
        response.end(readFileSync(join(artDir, name)));
      });
    },
    generateBundle() {
      for (const name of artFiles()) {
        this.emitFile({ type: 'asset', fileName: `art/${name}`, source: readFileSync(join(artDir, name)) });
      }
    },
  };
}
