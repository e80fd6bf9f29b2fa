// Screenshots of every step and dialog, light and dark, at the window's opening size and its
// minimum size, saved under test-artifacts/screenshots/ for a person to look at (and, on request,
// side by side in test-artifacts/sheets/). Checks only that nothing overflows sideways.
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { ABOUT_OPENER, ARTIFACTS, defaultScenario, fixture, openPage, screenshot, type Scenario, browserSession } from './harness';

const session = browserSession();

const SIZES = [
  { name: '740x800', width: 740, height: 800 },
  { name: '380x620', width: 380, height: 620 },
] as const;
const THEMES = ['light', 'dark'] as const;

function scenario(): Scenario {
  const result = defaultScenario();
  const status = fixture<{ sandbox: boolean; clients: { client: string; pending: boolean }[] }>('app-status.json');
  status.clients = status.clients.map((entry) => (entry.client === 'claude' ? { ...entry, pending: false } : entry));
  result.answers.app_status = { ok: status };
  return result;
}

async function next(page: Page) {
  await page.getByRole('button', { name: '下一步' }).click();
}

async function toModels(page: Page) {
  await next(page);
  await page.getByRole('radio', { name: /^Claude/ }).check({ force: true });
  await page.getByRole('radio', { name: /^终端版/ }).check({ force: true });
  await next(page);
  await page.getByLabel('API Key').fill('sk-screenshot');
  await page.getByRole('button', { name: '获取可用模型' }).click();
  await page.getByLabel('导入 claude-sonnet-4-5').check({ force: true });
  await page.getByLabel('导入 gpt-5').check({ force: true });
  await page.getByText('将写入 1 个模型，默认 claude-sonnet-4-5。').waitFor();
}

const STATES: Record<string, (page: Page) => Promise<void>> = {
  '1-station': async (page) => {
    await page.getByRole('button', { name: /添加其他中转站/ }).click();
    await page.getByLabel('站点名称').fill('我的中转站');
    await page.getByLabel('API 地址').fill('https://relay.example.net/v1');
    await page.getByRole('button', { name: '保存并选择' }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });
  },
  '2-client': async (page) => {
    await next(page);
    await page.getByRole('radio', { name: /^Claude/ }).check({ force: true });
    await page.getByText('查看兼容性说明').click();
  },
  '3-key': async (page) => {
    await next(page);
    await next(page);
    await page.getByLabel('API Key').fill('sk-screenshot-0123456789');
    await page.keyboard.press('Tab');
  },
  '4-models': async (page) => {
    await toModels(page);
    await page.getByText('高级设置：用途模型与兼容性').click();
  },
  '5-imported': async (page) => {
    await toModels(page);
    await page.getByRole('button', { name: '导入 Claude Code 终端版' }).click();
    await page.getByRole('heading', { name: '配置已写入，等待客户端重启' }).waitFor();
  },
  '6-station-dialog': async (page) => {
    await page.getByRole('button', { name: /添加其他中转站/ }).click();
    await page.getByLabel('站点名称').fill('岚鸮 · fernlark');
    await page.getByLabel('API 地址').fill('http://relay.example.net');
    await page.getByRole('button', { name: '保存并选择' }).click();
    await page.getByRole('alert').waitFor();
  },
  '7-restore-dialog': async (page) => {
    await page.getByRole('button', { name: '恢复原配置' }).click();
    await page.getByLabel('选择客户端').selectOption('claude');
    // From the keyboard, so the focus ring shows.
    await page.getByLabel('选择客户端').focus();
    await page.keyboard.press('Tab');
  },
  '8-about': async (page) => {
    await page.getByRole('button', { name: ABOUT_OPENER }).click();
    await page.getByRole('dialog').waitFor();
  },
};

async function sheet(page: Page, names: string[], out: string) {
  const images = names
    .map((name) => readFileSync(join(ARTIFACTS, 'screenshots', `${name}.png`)).toString('base64'))
    .map((data) => `<img src="data:image/png;base64,${data}">`)
    .join('');
  await page.setContent(
    `<body style="margin:0;background:#888;display:flex;gap:12px;align-items:flex-start;width:max-content">${images}</body>`,
  );
  mkdirSync(join(ARTIFACTS, 'sheets'), { recursive: true });
  await page.screenshot({ path: join(ARTIFACTS, 'sheets', `${out}.png`), fullPage: true });
}

// Dialog states are taken at the window's size; the others as the whole page.
const DIALOG_STATES = new Set(['6-station-dialog', '7-restore-dialog', '8-about']);

describe('screenshots', () => {
  for (const size of SIZES) {
    for (const theme of THEMES) {
      it(`at ${size.name} in the ${theme} theme`, { timeout: 360_000 }, async () => {
        // One browser context per size and theme: opening a context costs far more than a reload.
        const page = await openPage(session.browser(), session.origin(), { scenario: scenario(), width: size.width, height: size.height, theme });
        for (const [state, reach] of Object.entries(STATES)) {
          await page.evaluate(() => window.localStorage.removeItem('fernlark-connect.stations.v1'));
          await page.goto(`${session.origin()}/`);
          await page.getByRole('heading', { name: '连接你的 AI 工具' }).waitFor();
          await reach(page);
          await page.evaluate(() => document.fonts.ready);
          const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
          expect(overflow, `${state} overflows sideways`).toBeLessThanOrEqual(0);
          await screenshot(page, `${state}-${size.name}-${theme}`, !DIALOG_STATES.has(state));
        }
        await page.context().close();
      });
    }
  }

  // For looking at them: SCREENSHOT_SHEETS=1 npm run test:browser
  it.runIf(process.env.SCREENSHOT_SHEETS)('side by side, light and dark', { timeout: 180_000 }, async () => {
    const page = await session.browser().newPage({ viewport: { width: 200, height: 200 } });
    for (const state of Object.keys(STATES)) {
      for (const size of SIZES) await sheet(page, THEMES.map((theme) => `${state}-${size.name}-${theme}`), `${state}-${size.name}`);
    }
    await page.close();
  });
});
