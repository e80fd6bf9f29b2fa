// Serves the built page on the loopback address and drives it in Debian's Chromium. Every request
// outside the page's own origin is refused, so no test reaches the network.
//
// The fake native side answers each command from a Scenario (defaultScenario() and change it). An
// answer marked `held: true` waits until the test lets it go, so a test can act while a command is
// running without racing its answer:
//   scenario.answers.discover_models = { error: '…', held: true };
//   await page.keyboard.press('Enter');
//   await whenHeld(page, 'discover_models');   // the call is made and waits
//   … look at the page while it waits …
//   await release(page, 'discover_models');    // the oldest held call answers
// Every wait on the page (locators, waitForFunction, expect.poll) has the suite's limit, WAIT_LIMIT.
import { createServer, type Server } from 'node:http';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { extname, join, normalize, resolve } from 'node:path';
import type { AddressInfo } from 'node:net';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, inject } from 'vitest';
import { projectVersion } from '../project-version';

const DIST = resolve(__dirname, '../dist');
const FIXTURES = resolve(__dirname, '../../tests/fixtures/records');
export const ARTIFACTS = resolve(__dirname, '../test-artifacts');
// From the suite's config: how long one wait on the page may take.
export const WAIT_LIMIT = inject('waitLimit');
// The footer's button that opens About, named with the project's version.
export const ABOUT_OPENER = `v${projectVersion()} · 关于`;

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
};

export function fixtureText(name: string): string {
  return readFileSync(join(FIXTURES, name), 'utf8');
}

export function fixture<T = unknown>(name: string): T {
  return JSON.parse(fixtureText(name)) as T;
}

export async function servePage(): Promise<{ origin: string; close: () => Promise<void> }> {
  if (!existsSync(join(DIST, 'index.html'))) throw new Error('build the page first: npm run build');
  const server: Server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname));
    const file = join(DIST, path === '/' ? 'index.html' : path);
    if (!file.startsWith(DIST) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((done) => server.close(() => done())) };
}

export async function launch(): Promise<Browser> {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--font-render-hinting=none'] });
}

// One served page and one browser for a whole test file.
export function browserSession(): { browser: () => Browser; origin: () => string } {
  let browser: Browser | undefined;
  let server: Awaited<ReturnType<typeof servePage>> | undefined;
  beforeAll(async () => {
    server = await servePage();
    browser = await launch();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return { browser: () => browser!, origin: () => server!.origin };
}

// What the fake native side answers: a record (sent as the native side sends it) or an error text;
// a held answer waits for release().
export type Answer = ({ ok: unknown } | { error: string }) & { held?: boolean };

export interface Scenario {
  answers: Record<string, Answer | Answer[]>;
}

export function defaultScenario(): Scenario {
  return {
    answers: {
      app_status: { ok: fixture('app-status.json') },
      discover_models: { ok: fixture('discovery-result.json') },
      preview_config: { ok: fixture('preview-report.json') },
      import_config: { ok: fixture('import-result.json') },
      restore_points: { ok: fixture('restore-points.json') },
      restore_config: { ok: fixture('restore-result.json') },
    },
  };
}

type FakeWindow = { __calls: { name: string; args: unknown }[]; __held: Record<string, (() => void)[]> };

// Injected before the page's own script, as the desktop shell injects its bridge. Like the shell's,
// it sends the arguments as JSON text, resolves with the value parsed from the reply's JSON text (a
// fresh copy each time) and rejects with the error's text, always after the call has returned.
function installFakeBridge(scenario: Scenario) {
  const fake = window as unknown as FakeWindow;
  const calls: FakeWindow['__calls'] = [];
  const held: FakeWindow['__held'] = {};
  const taken: Record<string, number> = {};
  fake.__calls = calls;
  fake.__held = held;
  const invoke = (name: string, args: unknown) => {
    calls.push({ name, args: JSON.parse(JSON.stringify(args === undefined ? {} : args)) });
    const entry = scenario.answers[name];
    const list = Array.isArray(entry) ? entry : [entry];
    const index = Math.min(taken[name] ?? 0, list.length - 1);
    taken[name] = (taken[name] ?? 0) + 1;
    const answer = list[index];
    return new Promise((resolve, reject) => {
      const send = () => {
        if (!answer) reject('尚未实现。');
        else if ('error' in answer) reject(answer.error);
        else resolve(JSON.parse(JSON.stringify(answer.ok)));
      };
      if (answer?.held) (held[name] ??= []).push(send);
      else setTimeout(send, 0);
    });
  };
  const fixed = { configurable: false, enumerable: false, writable: false };
  Object.defineProperty(window, 'desktopBridge', { ...fixed, value: Object.freeze({ invoke }) });
  Object.defineProperty(window, 'isDesktopShell', { ...fixed, value: true });
}

// Waits until a call of `name` is held.
export async function whenHeld(page: Page, name: string): Promise<void> {
  await page.waitForFunction((command) => ((window as unknown as FakeWindow).__held[command]?.length ?? 0) > 0, name);
}

// Lets the oldest held call of `name` answer, once there is one.
export async function release(page: Page, name: string): Promise<void> {
  await whenHeld(page, name);
  await page.evaluate((command) => (window as unknown as FakeWindow).__held[command].shift()!(), name);
}

export interface OpenOptions {
  scenario?: Scenario | null; // null: preview mode (no shell)
  width?: number;
  height?: number;
  theme?: 'light' | 'dark';
}

export async function openPage(browser: Browser, origin: string, options: OpenOptions = {}): Promise<Page> {
  const context = await browser.newContext({
    viewport: { width: options.width ?? 740, height: options.height ?? 800 },
    locale: 'zh-CN',
  });
  await context.route('**/*', (route) =>
    route.request().url().startsWith(origin) ? route.continue() : route.abort('blockedbyclient'),
  );
  if (options.theme) {
    await context.addInitScript((theme) => window.localStorage.setItem('fernlark-connect.theme', theme), options.theme);
  }
  if (options.scenario !== null) {
    await context.addInitScript(installFakeBridge, options.scenario ?? defaultScenario());
  } else {
    // Preview mode: a bridge that counts calls, but no desktop flag.
    await context.addInitScript(() => {
      const calls: unknown[] = [];
      (window as unknown as { __calls: unknown[] }).__calls = calls;
      (window as unknown as { desktopBridge: unknown }).desktopBridge = {
        invoke: (name: string) => {
          calls.push(name);
          return Promise.reject('unexpected');
        },
      };
    });
  }
  context.setDefaultTimeout(WAIT_LIMIT);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  (page as unknown as { pageErrors: string[] }).pageErrors = errors;
  await page.goto(`${origin}/`);
  await page.getByRole('heading', { name: '连接你的 AI 工具' }).waitFor();
  return page;
}

export function calls(page: Page): Promise<{ name: string; args: Record<string, unknown> }[]> {
  return page.evaluate(() => (window as unknown as FakeWindow).__calls as { name: string; args: Record<string, unknown> }[]);
}

export function pageErrors(page: Page): string[] {
  return (page as unknown as { pageErrors: string[] }).pageErrors;
}

export async function screenshot(page: Page, name: string, fullPage = true): Promise<void> {
  mkdirSync(join(ARTIFACTS, 'screenshots'), { recursive: true });
  await page.screenshot({ path: join(ARTIFACTS, 'screenshots', `${name}.png`), fullPage });
}
