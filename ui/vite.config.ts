import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

import { artPlugin } from './art/artPlugin.mjs';

export default defineConfig({
  plugins: [react(), artPlugin()],
  build: {
    // The launcher serves these files from memory: one script, one style
    // sheet, and fonts and images as files of their own.
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    target: 'safari16',
    rollupOptions: {
      output: { inlineDynamicImports: true },
      // A dependency's misplaced pure-annotation comment; Rollup drops it harmlessly.
      onwarn(warning, warn) {
        if (warning.code !== 'INVALID_ANNOTATION') warn(warning);
      },
    },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['src/test-setup.ts'],
    restoreMocks: true,
  },
});
