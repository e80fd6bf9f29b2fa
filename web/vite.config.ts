// The page is built into dist/, which the native build compresses into the executable.
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { projectVersion } from './project-version.ts';

export default defineConfig({
  plugins: [react()],
  define: { __APP_VERSION__: JSON.stringify(projectVersion()) },
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // One script bundle: the native side pins its hash in the page's security policy.
    modulePreload: false,
    assetsInlineLimit: 0,
  },
  // Development builds of the window may load the page from here instead of the embedded copy.
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/testing/setup.ts'],
  },
});
