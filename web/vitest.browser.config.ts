// The page's tests in Debian's Chromium, against the built page in dist/ (run `npm run build` first).
import { defineConfig } from 'vitest/config';

const TEST_LIMIT = 120_000;
// One wait for the page (a locator, a poll) may take a sixth of a test: a busy machine is slow to
// render, and a wait that gives up before the test does says what it waited for.
const WAIT_LIMIT = TEST_LIMIT / 6;

declare module 'vitest' {
  export interface ProvidedContext {
    waitLimit: number;
  }
}

export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.test.ts'],
    testTimeout: TEST_LIMIT,
    hookTimeout: TEST_LIMIT,
    fileParallelism: false,
    expect: { poll: { timeout: WAIT_LIMIT } },
    provide: { waitLimit: WAIT_LIMIT },
  },
});
