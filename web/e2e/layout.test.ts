// Layout and focus in Chromium: long station addresses and names stay inside the card, the chosen
// station is scrolled into view, and focus never falls to the page body.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  ABOUT_OPENER,
  browserSession,
  calls,
  defaultScenario,
  fixture,
  openPage,
  release,
  screenshot,
  whenHeld,
  type OpenOptions,
  type Scenario,
} from './harness';

const session = browserSession();

const SIZES = [
  { name: '380x620', width: 380, height: 620 },
  { name: '740x800', width: 740, height: 800 },
] as const;

const GATEWAY = 'https://gateway-relay-01.example.com/api';
const SEVENTY = 'https://gateway-relay-01.example.com/tenants/team-alpha/openai/compatible/v2';
const LONGEST = `https://relay.example.com/${'a'.repeat(2048 - 26)}`;
const WIDE_NAME = 'W'.repeat(32);

interface StoredStation {
  id: string;
  name: string;
  baseUrl: string;
}

function customStations(count: number): StoredStation[] {
  return Array.from({ length: count }, (_, index) => ({
    id: `custom-${index + 1}`,
    name: `中转 ${index + 1}`,
    baseUrl: `https://relay-${index + 1}.example.com`,
  }));
}

// Opens the page with a stored station list (the store is read once, at start).
async function openWithStations(custom: StoredStation[], selected: string, options: OpenOptions = {}): Promise<Page> {
  const page = await openPage(session.browser(), session.origin(), options);
  await page.evaluate(
    (store) => window.localStorage.setItem('fernlark-connect.stations.v1', store),
    JSON.stringify({ version: 1, selected, custom }),
  );
  await page.reload();
  await page.getByRole('heading', { name: '选择中转站' }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  return page;
}

// Horizontal overflow of the page and the list, and every radio mark or edit button that sticks
// out of the card.
function measureStationStep(page: Page) {
  return page.evaluate(() => {
    const card = document.querySelector('.wizard-card')!.getBoundingClientRect();
    const list = document.querySelector('.station-list')!;
    const outside = [...document.querySelectorAll('.radio-mark, .station-row__edit')]
      .map((element) => element.getBoundingClientRect())
      .filter((box) => box.left < card.left || box.right > card.right).length;
    return {
      pageOverflow: document.documentElement.scrollWidth - window.innerWidth,
      listOverflow: list.scrollWidth - list.clientWidth,
      outside,
    };
  });
}

// How far the chosen row lies outside the list's visible area (0 when fully shown).
function chosenRowHidden(page: Page) {
  return page.evaluate(() => {
    const list = document.querySelector('.station-list')!.getBoundingClientRect();
    const row = document.querySelector('.station-row--chosen')!.getBoundingClientRect();
    return Math.max(0, list.top - row.top) + Math.max(0, row.bottom - list.bottom);
  });
}

// The spread between the darkest and the lightest pixel of a screenshot, in luminance (0 to 255).
function contrast(page: Page, png: Buffer): Promise<number> {
  return page.evaluate(async (data) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d')!;
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let [low, high] = [255, 0];
    for (let index = 0; index < pixels.length; index += 4) {
      const luminance = 0.2126 * pixels[index] + 0.7152 * pixels[index + 1] + 0.0722 * pixels[index + 2];
      [low, high] = [Math.min(low, luminance), Math.max(high, luminance)];
    }
    return high - low;
  }, png.toString('base64'));
}

// Resolves two frames on, once the page has rendered what it changed (a control it disabled has lost
// the focus by then).
function twoFrames(page: Page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

function focusedName(page: Page) {
  return page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return 'body';
    return active.getAttribute('aria-label') ?? active.textContent?.trim() ?? active.tagName;
  });
}

describe('long station addresses', () => {
  const cases = SIZES.flatMap((size) =>
    [
      { label: 'a 32-character address', address: GATEWAY },
      { label: 'a 68-character address', address: SEVENTY },
      { label: 'a 2048-character address', address: LONGEST },
    ].map((entry) => ({ ...entry, size })),
  );

  it.each(cases)('keep the list in its card: $label at $size.name', async ({ address, size }) => {
    const page = await openWithStations([{ id: 'custom-long', name: '网关', baseUrl: address }], 'fernlark', size);
    expect(await measureStationStep(page)).toEqual({ pageOverflow: 0, listOverflow: 0, outside: 0 });
    const shown = page.locator('.station-row__address').nth(2);
    expect(await shown.getAttribute('title')).toBe(address.slice('https://'.length));
    await page.context().close();
  });

  it('keep a wide name and address inside the card on the key step', async () => {
    for (const size of SIZES) {
      const page = await openWithStations([{ id: 'custom-wide', name: WIDE_NAME, baseUrl: LONGEST }], 'custom-wide', size);
      expect(await measureStationStep(page)).toEqual({ pageOverflow: 0, listOverflow: 0, outside: 0 });
      await screenshot(page, `long-name-station-step-${size.name}`);
      await page.getByRole('button', { name: '下一步' }).click();
      await page.getByRole('button', { name: '下一步' }).click();
      await page.getByText(`使用 ${WIDE_NAME} 的密钥，获取你可以选择的模型。`).waitFor();
      await screenshot(page, `long-name-key-step-${size.name}`);
      const layout = await page.evaluate(() => {
        const card = document.querySelector('.wizard-card')!.getBoundingClientRect();
        const sticking = ['.route-line', '.route-line__name', '.card-heading__line', '.destination']
          .flatMap((selector) => [...document.querySelectorAll(selector)])
          .filter((element) => element.getBoundingClientRect().right > card.right || element.scrollWidth > element.clientWidth)
          .map((element) => element.className);
        const lock = document.querySelector('.destination svg')!.getBoundingClientRect();
        return {
          pageOverflow: document.documentElement.scrollWidth - window.innerWidth,
          sticking,
          lock: [lock.width, lock.height],
        };
      });
      expect(layout, size.name).toEqual({ pageOverflow: 0, sticking: [], lock: [14, 14] });
      await page.context().close();
    }
  });

  // For a person to look at: the station step with long addresses, light and dark.
  it('screenshots of the station step', { timeout: 240_000 }, async () => {
    const custom = [
      { id: 'custom-gateway', name: '网关', baseUrl: GATEWAY },
      { id: 'custom-sixty', name: '团队线路', baseUrl: SEVENTY },
      { id: 'custom-wide', name: WIDE_NAME, baseUrl: LONGEST },
    ];
    for (const size of SIZES) {
      for (const theme of ['light', 'dark'] as const) {
        const page = await openWithStations(custom, 'custom-sixty', { ...size, theme });
        await screenshot(page, `long-stations-${size.name}-${theme}`);
        await page.context().close();
      }
    }
  });
});

describe('the chosen station', () => {
  it('is scrolled into view at start when it is far down the list', async () => {
    const page = await openWithStations(customStations(30), 'custom-30', { width: 380, height: 620 });
    await expect.poll(() => chosenRowHidden(page)).toBe(0);
    await page.context().close();
  });

  it('is scrolled into view after a station is added below the visible rows', async () => {
    const page = await openWithStations(customStations(8), 'fernlark', { width: 740, height: 800 });
    await page.getByRole('button', { name: /添加其他中转站/ }).click();
    await page.getByLabel('站点名称').fill('新加的中转');
    await page.getByLabel('API 地址').fill('https://added.example.com/v1');
    await page.getByRole('button', { name: '保存并选择' }).click();
    expect(await page.getByRole('radio', { name: /新加的中转/ }).isChecked()).toBe(true);
    await expect.poll(() => chosenRowHidden(page)).toBe(0);
    await page.context().close();
  });
});

describe('a long station list', () => {
  // Empty page below the footer, in pixels: the document’s height less the footer’s bottom edge
  // (a rounded -0.4 would be -0).
  const belowFooter = (page: Page) =>
    page.evaluate(() => {
      const footer = document.querySelector('.app-footer')!.getBoundingClientRect();
      return Math.round(document.documentElement.scrollHeight - (footer.bottom + window.scrollY)) + 0;
    });

  it.each(SIZES)('ends the page at its footer at $name, also after the arrow keys ran through it', async (size) => {
    const page = await openWithStations(customStations(20), 'fernlark', size);
    expect(await belowFooter(page)).toBe(0);
    await page.getByRole('radio', { name: /岚鸮 · Fernlark/ }).first().focus();
    for (let index = 0; index < 21; index += 1) await page.keyboard.press('ArrowDown');
    expect(await page.getByRole('radio', { name: /中转 20/ }).isChecked()).toBe(true);
    expect(await belowFooter(page)).toBe(0);
    const scrolled = await page.evaluate(() => window.scrollY + window.innerHeight - document.documentElement.scrollHeight);
    expect(scrolled).toBeLessThanOrEqual(0);
    await screenshot(page, `twenty-stations-${size.name}`);
    await page.context().close();
  });
});

describe('focus', () => {
  // Opened from the keyboard, so the opener really holds the focus.
  const dialogs = [
    { opener: '添加其他中转站', closer: 'Escape' },
    { opener: '添加其他中转站', closer: '关闭站点设置' },
    { opener: '添加其他中转站', closer: '取消' },
    { opener: '恢复原配置', closer: 'Escape' },
    { opener: '恢复原配置', closer: '关闭恢复窗口' },
    { opener: '恢复原配置', closer: '取消' },
    { opener: ABOUT_OPENER, closer: 'Escape' },
    { opener: ABOUT_OPENER, closer: '关闭对话框' },
    { opener: ABOUT_OPENER, closer: '知道了' },
  ];

  it('returns to the control that opened a dialog when it closes', async () => {
    const page = await openPage(session.browser(), session.origin());
    const results: string[] = [];
    for (const { opener, closer } of dialogs) {
      await page.getByRole('button', { name: opener }).focus();
      await page.keyboard.press('Enter');
      const dialog = page.getByRole('dialog');
      await dialog.waitFor();
      if (opener === '恢复原配置') await dialog.getByLabel('选择客户端').waitFor();
      if (closer === 'Escape') await page.keyboard.press('Escape');
      else await dialog.getByRole('button', { name: closer, exact: true }).click();
      await dialog.waitFor({ state: 'detached' });
      const back = await page.getByRole('button', { name: opener }).evaluate((button) => button === document.activeElement);
      results.push(`${opener} / ${closer}: ${back ? 'back on the opener' : await focusedName(page)}`);
    }
    expect(results).toEqual(dialogs.map(({ opener, closer }) => `${opener} / ${closer}: back on the opener`));
    await page.context().close();
  });

  it('stays in the card while the models are fetched and comes back to the key after a failure', async () => {
    const scenario: Scenario = defaultScenario();
    scenario.answers.discover_models = { error: '密钥无效，请检查后重试。', held: true };
    const page = await openPage(session.browser(), session.origin(), { scenario });
    await page.getByRole('button', { name: '下一步' }).click();
    await page.getByRole('button', { name: '下一步' }).click();
    await page.getByLabel('API Key').fill('sk-wrong');
    await page.keyboard.press('Enter');
    await page.getByText('正在获取模型…').waitFor();
    await whenHeld(page, 'discover_models');
    await twoFrames(page);
    expect(await focusedName(page)).toBe('输入你的 API 密钥');
    await release(page, 'discover_models');
    await page.getByText('密钥无效，请检查后重试。').waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.id === document.querySelector('.key-field__input')?.id)).toBe(true);
    // Dismissing the error from the keyboard hands the focus to the next control.
    await page.getByRole('button', { name: '关闭提示' }).focus();
    await page.keyboard.press('Enter');
    await page.getByText('密钥无效，请检查后重试。').waitFor({ state: 'detached' });
    expect(await focusedName(page)).toBe('上一步');
    await page.context().close();
  });
});

describe('focus in the restore dialog', () => {
  // On an enabled control inside the open dialog; a disabled or removed one drops it on the body.
  const focusInDialog = (page: Page) =>
    page.evaluate(() => {
      const active = document.activeElement;
      const dialog = document.querySelector('dialog[open]');
      return active !== null && dialog !== null && dialog.contains(active) && !active.matches(':disabled');
    });

  it('stays in the dialog while it restores and loads again', async () => {
    const scenario = defaultScenario();
    scenario.answers.restore_config = { ok: { ...fixture<object>('restore-result.json'), client: 'codex', wasPending: true }, held: true };
    scenario.answers.restore_points = { ok: fixture('restore-points.json'), held: true };
    const page = await openPage(session.browser(), session.origin(), { scenario });
    await page.getByRole('button', { name: '恢复原配置' }).focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog');
    await release(page, 'restore_points');
    await dialog.getByLabel('选择客户端').waitFor();
    await dialog.getByRole('button', { name: '恢复', exact: true }).focus();
    await page.keyboard.press('Enter');
    await dialog.getByText('正在恢复…').waitFor();
    await whenHeld(page, 'restore_config');
    await twoFrames(page);
    expect(await focusInDialog(page), 'while restoring').toBe(true);
    await screenshot(page, 'restore-dialog-restoring', false);
    await release(page, 'restore_config');
    await dialog.getByText('已撤回未完成的导入').waitFor();
    expect(await focusInDialog(page), 'after the restore').toBe(true);
    await screenshot(page, 'restore-dialog-restored', false);
    const next = dialog.getByRole('button', { name: '继续恢复' });
    await expect.poll(() => next.isEnabled()).toBe(true);
    await next.focus();
    await page.keyboard.press('Enter');
    await dialog.getByText('正在检查配置…').waitFor();
    await whenHeld(page, 'restore_points');
    await twoFrames(page);
    expect(await focusInDialog(page), 'while loading').toBe(true);
    await release(page, 'restore_points');
    await dialog.getByLabel('选择客户端').waitFor();
    expect(await focusInDialog(page), 'after loading').toBe(true);
    await page.context().close();
  });
});

async function toKeyStep(page: Page) {
  await page.getByRole('button', { name: '下一步' }).click();
  await page.getByRole('button', { name: '下一步' }).click();
  await page.getByLabel('API Key').fill('sk-1');
}

// From the key step: fetches the models, checks `models` (or all of them with "全选"), runs
// `beforeImport` once the import may run, and starts the import with Enter on its button.
async function fetchSelectImport(page: Page, models: string[] | 'all', beforeImport?: () => Promise<void>) {
  await page.getByRole('button', { name: '获取可用模型' }).click();
  if (models === 'all') await page.getByRole('button', { name: '全选' }).click();
  for (const id of models === 'all' ? [] : models) await page.getByLabel(`导入 ${id}`).check({ force: true });
  const importButton = page.getByRole('button', { name: '导入 Codex 桌面版' });
  await expect.poll(() => importButton.isEnabled()).toBe(true);
  await beforeImport?.();
  await importButton.focus();
  await page.keyboard.press('Enter');
}

describe('focus after an action removes or disables its control', () => {
  it('stays on the import button after a failed import', async () => {
    const scenario = defaultScenario();
    scenario.answers.import_config = { error: '写入失败：磁盘已满。', held: true };
    const page = await openPage(session.browser(), session.origin(), { scenario });
    await toKeyStep(page);
    await fetchSelectImport(page, ['gpt-5']);
    await page.getByText('正在导入…').waitFor();
    await whenHeld(page, 'import_config');
    await twoFrames(page);
    expect(await focusedName(page), 'while importing').not.toBe('body');
    await release(page, 'import_config');
    await page.getByText('写入失败：磁盘已满。').waitFor();
    await expect.poll(() => focusedName(page)).toBe('导入 Codex 桌面版');
    await page.context().close();
  });

  it('goes to the chosen station after a station is deleted', async () => {
    const page = await openWithStations(customStations(3), 'custom-2');
    await page.getByRole('button', { name: '编辑 中转 2' }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: '删除' }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    const focused = () =>
      page.evaluate(() => {
        const active = document.activeElement;
        return active instanceof HTMLInputElement && active.checked ? active.value : (active?.tagName ?? 'nothing');
      });
    await expect.poll(focused).toBe('fernlark');
    await page.context().close();
  });

  it('goes to the header’s restore button when a restore removed the dialog’s opener', async () => {
    const scenario = defaultScenario();
    const status = fixture<{ clients: { client: string; hasBackup: boolean }[] }>('app-status.json');
    const restored = { ...status, clients: status.clients.map((entry) => ({ ...entry, hasBackup: false })) };
    scenario.answers.app_status = [{ ok: status }, { ok: restored }];
    scenario.answers.restore_config = { ok: { ...fixture<object>('restore-result.json'), client: 'codex', wasPending: false } };
    const page = await openPage(session.browser(), session.origin(), { scenario });
    await page.getByRole('button', { name: '恢复 Codex 桌面版 配置' }).focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog');
    await dialog.getByLabel('选择客户端').waitFor();
    await dialog.getByRole('button', { name: '恢复', exact: true }).click();
    await dialog.getByRole('button', { name: '完成' }).focus();
    await page.getByRole('button', { name: '恢复 Codex 桌面版 配置' }).waitFor({ state: 'detached' });
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => focusedName(page)).toBe('恢复原配置');
    await page.context().close();
  });
});

describe('a client status that cannot be read', () => {
  it('says the check failed, keeps the way on open and checks again on request', async () => {
    const scenario = defaultScenario();
    scenario.answers.app_status = { error: '读取失败。' };
    const page = await openPage(session.browser(), session.origin(), { scenario });
    await page.getByText('无法读取客户端状态，请重新打开连接器。').waitFor();
    await page.getByRole('button', { name: '下一步' }).click();
    await expect.poll(async () => (await calls(page)).filter((call) => call.name === 'app_status').length).toBe(2);
    await page.getByText('无法读取客户端状态，请重新打开连接器。').waitFor();
    await page.getByText('客户端检查失败').waitFor();
    expect(await page.getByText('正在检查客户端…').count()).toBe(0);
    expect(await page.getByRole('button', { name: '下一步' }).isEnabled()).toBe(true);
    await page.getByRole('button', { name: '重新检查' }).click();
    await expect.poll(async () => (await calls(page)).filter((call) => call.name === 'app_status').length).toBe(3);
    await page.getByText('客户端检查失败').waitFor();
    await screenshot(page, 'client-status-failed');
    await page.context().close();
  });
});

describe('small things', () => {
  it('the key placeholder uses the interface font and a typed key the monospace one', async () => {
    const page = await openPage(session.browser(), session.origin());
    await page.getByRole('button', { name: '下一步' }).click();
    await page.getByRole('button', { name: '下一步' }).click();
    const field = page.getByLabel('API Key');
    const fonts = () =>
      field.evaluate((input) => ({
        placeholder: getComputedStyle(input, '::placeholder').fontFamily,
        body: getComputedStyle(document.body).fontFamily,
        value: getComputedStyle(input).fontFamily,
      }));
    const empty = await fonts();
    expect(empty.placeholder).toBe(empty.body);
    await field.fill('sk-typed');
    expect((await fonts()).value).toBe('ui-monospace, monospace');
    await page.context().close();
  });

  it('a disabled checkbox shows at most half the contrast of an enabled one in both themes', async () => {
    for (const theme of ['light', 'dark'] as const) {
      const page = await openPage(session.browser(), session.origin(), { theme });
      await page.getByRole('button', { name: '下一步' }).click();
      await page.getByRole('radio', { name: /^Claude/ }).check({ force: true });
      await page.getByRole('radio', { name: /^终端版/ }).check({ force: true });
      await page.getByRole('button', { name: '下一步' }).click();
      await page.getByLabel('API Key').fill('sk-1');
      await page.getByRole('button', { name: '获取可用模型' }).click();
      const enabled = page.getByLabel('导入 gpt-5');
      const disabled = page.getByLabel('导入 claude-opus-4-1');
      expect(await disabled.isDisabled()).toBe(true);
      const [on, off] = [await contrast(page, await enabled.screenshot()), await contrast(page, await disabled.screenshot())];
      expect(off / on, theme).toBeLessThan(0.5);
      await page.context().close();
    }
  });
});

// How far an element lies outside the window, in pixels (0 when it is wholly shown).
function outOfView(page: Page, selector: string) {
  return page.evaluate((css) => {
    const box = document.querySelector(css)!.getBoundingClientRect();
    return Math.max(0, -box.top) + Math.max(0, box.bottom - window.innerHeight);
  }, selector);
}

describe('a failure at the smallest window', () => {
  const SMALLEST = { width: 380, height: 620 };

  // The relay down, the relay silent, the key refused.
  const FETCH_FAILURES = ['无法连接 API，请检查网络、证书和 API 地址。', '连接超时，请检查网络和 API 地址。', '密钥未通过验证，请检查是否复制完整。'];

  it.each(FETCH_FAILURES)(
    'shows the failed fetch’s message with the key field: %s',
    async (message) => {
      const scenario = defaultScenario();
      scenario.answers.discover_models = { error: message, held: true };
      const page = await openPage(session.browser(), session.origin(), { scenario, ...SMALLEST });
      await toKeyStep(page);
      await page.keyboard.press('Enter');
      await page.getByText('正在获取模型…').waitFor();
      await release(page, 'discover_models');
      await page.getByText(message).waitFor();
      await expect.poll(() => page.evaluate(() => document.activeElement?.classList.contains('key-field__input'))).toBe(true);
      // The page scrolls in the frame after the message appears.
      await expect.poll(() => outOfView(page, '.feedback .notice')).toBe(0);
      expect(await outOfView(page, '.key-field__input')).toBe(0);
      await page.context().close();
    },
  );

  it('shows a refused import’s whole message with the import button', async () => {
    const message =
      '/home/user/.config/codex/profiles/work/config.toml 是只读文件，未修改任何配置。如需写入，请先恢复它的写权限（chmod u+w）后重试。';
    const scenario = defaultScenario();
    scenario.answers.import_config = { error: message, held: true };
    const page = await openPage(session.browser(), session.origin(), { scenario, ...SMALLEST });
    await toKeyStep(page);
    await fetchSelectImport(page, ['gpt-5']);
    await page.getByText('正在导入…').waitFor();
    await release(page, 'import_config');
    await page.getByText(message).waitFor();
    await expect.poll(() => focusedName(page)).toBe('导入 Codex 桌面版');
    await expect.poll(() => outOfView(page, '.feedback .notice')).toBe(0);
    expect(await outOfView(page, '.card-actions .primary-button')).toBe(0);
    await screenshot(page, 'refused-import-380x620', false);
    await page.context().close();
  });
});

describe('focus while the client is checked again', () => {
  it.each([
    { outcome: 'fails again', answer: { error: '读取失败。' }, shown: '客户端检查失败', focused: '重新检查' },
    { outcome: 'succeeds', answer: { ok: fixture('app-status.json') }, shown: '已检测到 Codex 桌面版', focused: '下一步' },
  ])('waits on the heading and lands on the way on when the check $outcome', async ({ answer, shown, focused }) => {
    const scenario = defaultScenario();
    scenario.answers.app_status = [{ error: '读取失败。' }, { error: '读取失败。' }, { ...answer, held: true }];
    const page = await openPage(session.browser(), session.origin(), { scenario });
    await page.getByText('无法读取客户端状态，请重新打开连接器。').waitFor();
    await page.getByRole('button', { name: '下一步' }).click();
    await page.getByText('客户端检查失败').waitFor();
    await page.getByRole('button', { name: '重新检查' }).focus();
    await page.keyboard.press('Enter');
    await page.getByText('正在检查客户端…').waitFor();
    await whenHeld(page, 'app_status');
    await expect.poll(() => focusedName(page), { message: 'while checking' }).toBe('选择要导入的客户端');
    await release(page, 'app_status');
    await page.getByText(shown).waitFor();
    await expect.poll(() => focusedName(page)).toBe(focused);
    await page.context().close();
  });
});

describe('About closed after its opener went', () => {
  it.each(['Escape', '知道了'])('hands the focus to the model step’s heading (closed with %s)', async (closer) => {
    const scenario = defaultScenario();
    scenario.answers.discover_models = { ok: fixture('discovery-result.json'), held: true };
    const page = await openPage(session.browser(), session.origin(), { scenario });
    await toKeyStep(page);
    await page.keyboard.press('Enter');
    await whenHeld(page, 'discover_models');
    await page.getByRole('button', { name: ABOUT_OPENER }).focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    await release(page, 'discover_models');
    await page.locator('.model-step').waitFor({ state: 'attached' });
    expect(await page.locator('.app-footer').count()).toBe(0);
    if (closer === 'Escape') await page.keyboard.press('Escape');
    else await dialog.getByRole('button', { name: closer }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => focusedName(page)).toBe('选择要导入的模型');
    await page.context().close();
  });
});

// A scenario whose relay lists `ids` and whose import writes them all, the first as the default.
function importingScenario(ids: string[]): Scenario {
  const scenario = defaultScenario();
  const discovery = fixture<object>('discovery-result.json');
  const models = ids.map((id) => ({ id, name: id }));
  scenario.answers.discover_models = { ok: { ...discovery, client: 'codex', models, capabilities: { models: {} } } };
  const result = fixture<object>('import-result.json');
  scenario.answers.import_config = { ok: { ...result, client: 'codex', model: ids[0], selectedModels: ids } };
  return scenario;
}

// The lines an element's text takes (boxes whose tops lie within 8 px share a line).
function lineCount(page: Page, selector: string) {
  return page.evaluate((css) => {
    const range = document.createRange();
    range.selectNodeContents(document.querySelector(css)!);
    const tops = [...range.getClientRects()].map((box) => box.top).sort((a, b) => a - b);
    return tops.filter((top, index) => index === 0 || top - tops[index - 1] > 8).length;
  }, selector);
}

describe('long model ids at 380 wide', () => {
  const idOf = (index: number, length: number) => `relay-${index}/${'long-model-name-'.repeat(10)}`.slice(0, length - 1) + index;

  it.each([45, 50, 150])('keep the labels whole and each id inside its chip: %i characters', async (length) => {
    const ids = [1, 2, 3, 4].map((index) => idOf(index, length));
    const page = await openPage(session.browser(), session.origin(), { scenario: importingScenario(ids), width: 380, height: 620 });
    await toKeyStep(page);
    await fetchSelectImport(page, 'all', async () => {
      expect(await lineCount(page, '.selection-summary > :first-child'), 'the count').toBe(1);
      await screenshot(page, `long-ids-${length}-models`);
    });
    await page.getByRole('heading', { name: '配置已写入，等待客户端重启' }).waitFor();
    await screenshot(page, `long-ids-${length}-result`);
    for (const row of [1, 2, 3]) expect(await lineCount(page, `.summary__row:nth-child(${row}) dt`), `label ${row}`).toBe(1);
    const chips = await page.evaluate(() => {
      const box = document.querySelector('.chips')!.getBoundingClientRect();
      return [...document.querySelectorAll('.chip')].map((chip) => {
        const own = chip.getBoundingClientRect();
        const range = document.createRange();
        range.selectNodeContents(chip);
        // Every corner of every line of text lies inside the chip's rounded outline.
        const radius = Math.min(parseFloat(getComputedStyle(chip).borderTopLeftRadius), own.width / 2, own.height / 2);
        const inside = (x: number, y: number) => {
          const nearestX = Math.min(Math.max(x, own.left + radius), own.right - radius);
          const nearestY = Math.min(Math.max(y, own.top + radius), own.bottom - radius);
          return Math.hypot(x - nearestX, y - nearestY) <= radius + 0.5;
        };
        const corners = [...range.getClientRects()].flatMap((line) => [
          [line.left, line.top],
          [line.right, line.top],
          [line.left, line.bottom],
          [line.right, line.bottom],
        ]);
        return corners.every(([x, y]) => inside(x, y)) && own.left >= box.left - 0.5 && own.right <= box.right + 0.5;
      });
    });
    expect(chips).toEqual([true, true, true, true]);
    expect(await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth)).toBe(0);
    await page.context().close();
  });
});

describe('the imported models’ box', () => {
  it.each([
    { count: 2, focusable: null, name: null },
    { count: 120, focusable: '0', name: '已导入的模型' },
  ])('is reached from the keyboard, with a name, only while its models overflow it ($count models)', async ({ count, focusable, name }) => {
    const ids = Array.from({ length: count }, (_, index) => `relay-model-${index + 1}`);
    const page = await openPage(session.browser(), session.origin(), { scenario: importingScenario(ids) });
    await toKeyStep(page);
    await fetchSelectImport(page, 'all');
    await page.getByRole('heading', { name: '配置已写入，等待客户端重启' }).waitFor();
    const chips = page.locator('.chips');
    expect([await chips.getAttribute('tabindex'), await chips.getAttribute('aria-label')]).toEqual([focusable, name]);
    await page.context().close();
  });
});

// How far the focused element lies outside the window, in pixels; null when the focus is on the
// page body.
function focusedOutOfView(page: Page) {
  return page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return null;
    const box = active.getBoundingClientRect();
    return Math.max(0, -box.top) + Math.max(0, box.bottom - window.innerHeight);
  });
}

describe('the focused control is in view', () => {
  const SMALLEST = { width: 380, height: 620 };

  it.each(SIZES)('after About closes over a failed fetch, on the key field beside the message at $name', async (size) => {
    const message = '密钥未通过验证，请检查是否复制完整。';
    const scenario = defaultScenario();
    scenario.answers.discover_models = { error: message, held: true };
    const page = await openPage(session.browser(), session.origin(), { scenario, ...size });
    await toKeyStep(page);
    await page.keyboard.press('Enter');
    await whenHeld(page, 'discover_models');
    await page.getByRole('button', { name: ABOUT_OPENER }).focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    await release(page, 'discover_models');
    await page.getByText(message).waitFor({ state: 'attached' });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => page.evaluate(() => document.activeElement?.classList.contains('key-field__input'))).toBe(true);
    expect(await focusedOutOfView(page)).toBe(0);
    await expect.poll(() => outOfView(page, '.feedback .notice')).toBe(0);
    await page.context().close();
  });

  it('after About closes in a window that shrank while it was open', async () => {
    const page = await openPage(session.browser(), session.origin());
    await page.getByRole('button', { name: ABOUT_OPENER }).focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    await page.setViewportSize(SMALLEST);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => focusedName(page)).toBe(ABOUT_OPENER);
    expect(await focusedOutOfView(page)).toBe(0);
    await page.context().close();
  });

  it('after a station is added at 380x620', async () => {
    const page = await openPage(session.browser(), session.origin(), SMALLEST);
    await page.getByRole('button', { name: /添加其他中转站/ }).focus();
    await page.keyboard.press('Enter');
    await page.getByLabel('站点名称').fill('我的中转站');
    await page.getByLabel('API 地址').fill('https://relay.example.net/v1');
    await page.keyboard.press('Enter');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    await expect.poll(() => focusedName(page)).toMatch(/^添加其他中转站/);
    expect(await focusedOutOfView(page)).toBe(0);
    await page.context().close();
  });

  it('when a check again succeeds and hands the focus on to "下一步" at 447x620', async () => {
    const scenario = defaultScenario();
    scenario.answers.app_status = [{ error: '读取失败。' }, { error: '读取失败。' }, { ok: fixture('app-status.json'), held: true }];
    const page = await openPage(session.browser(), session.origin(), { scenario, width: 447, height: 620 });
    await page.getByText('无法读取客户端状态，请重新打开连接器。').waitFor();
    await page.getByRole('button', { name: '下一步' }).click();
    await page.getByText('客户端检查失败').waitFor();
    await page.getByRole('button', { name: '重新检查' }).focus();
    await page.keyboard.press('Enter');
    await page.getByText('正在检查客户端…').waitFor();
    await release(page, 'app_status');
    await page.getByText('已检测到 Codex 桌面版').waitFor();
    await expect.poll(() => focusedName(page)).toBe('下一步');
    expect(await focusedOutOfView(page)).toBe(0);
    await page.context().close();
  });

  it.each(SIZES)('on the search field after "清空搜索" at $name', async (size) => {
    const page = await openPage(session.browser(), session.origin(), size);
    await toKeyStep(page);
    await page.getByRole('button', { name: '获取可用模型' }).click();
    await page.getByLabel('搜索模型').fill('zzz');
    await page.getByRole('button', { name: '清空搜索' }).focus();
    await page.keyboard.press('Enter');
    await page.getByText('可用模型').waitFor();
    expect(await focusedName(page)).toBe('搜索模型');
    expect(await focusedOutOfView(page)).toBe(0);
    await page.context().close();
  });

  it('on the dialog’s heading after "继续恢复", so that a second Enter does not close it', async () => {
    const scenario = defaultScenario();
    scenario.answers.restore_config = { ok: { ...fixture<object>('restore-result.json'), client: 'codex', wasPending: true } };
    const points = { ok: fixture('restore-points.json') };
    scenario.answers.restore_points = [points, { ...points, held: true }];
    const page = await openPage(session.browser(), session.origin(), { scenario });
    await page.getByRole('button', { name: '恢复原配置' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('button', { name: '恢复', exact: true }).click();
    const next = dialog.getByRole('button', { name: '继续恢复' });
    // Enabled once the client status is read again after the restore.
    await expect.poll(() => next.isEnabled()).toBe(true);
    await next.focus();
    await page.keyboard.press('Enter');
    await whenHeld(page, 'restore_points');
    await expect.poll(() => focusedName(page)).toBe('恢复原配置');
    await page.keyboard.press('Enter');
    await release(page, 'restore_points');
    await dialog.getByLabel('选择客户端').waitFor();
    expect(await dialog.count()).toBe(1);
    expect(await focusedName(page)).toBe('恢复原配置');
    await page.context().close();
  });
});

describe('what is in view at 380x620', () => {
  it('a stored station far down the list, at start', async () => {
    const page = await openWithStations(customStations(20), 'custom-20', { width: 380, height: 620 });
    expect(await chosenRowHidden(page)).toBe(0);
    await expect.poll(() => outOfView(page, '.station-row--chosen')).toBe(0);
    expect(await focusedName(page)).toBe('选择中转站');
    expect(await focusedOutOfView(page)).toBe(0);
    await page.context().close();
  });

  it('the restored notice once the restore dialog closes', async () => {
    const scenario = defaultScenario();
    scenario.answers.restore_config = { ok: { ...fixture<object>('restore-result.json'), client: 'codex', wasPending: false } };
    const page = await openPage(session.browser(), session.origin(), { scenario, width: 380, height: 620 });
    await page.getByRole('button', { name: '恢复原配置' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('button', { name: '恢复', exact: true }).click();
    await dialog.getByRole('button', { name: '完成' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByText('已恢复 Codex · 桌面与终端 导入前的配置。').waitFor();
    await expect.poll(() => outOfView(page, '.feedback .notice')).toBe(0);
    await screenshot(page, 'restored-notice-380x620', false);
    await page.context().close();
  });
});

describe('after a restore at 380x620', () => {
  const NOTICE = '已恢复 Codex · 桌面与终端 导入前的配置。';
  // The header's button and the notice do not both fit: the notice takes the focus. The link below
  // the card fits beside it and keeps the focus.
  const cases = [
    { opener: '恢复原配置', closer: '完成', focused: NOTICE },
    { opener: '恢复原配置', closer: 'Escape', focused: NOTICE },
    { opener: '恢复 Codex 桌面版 配置', closer: '完成', focused: '恢复 Codex 桌面版 配置' },
    { opener: '恢复 Codex 桌面版 配置', closer: 'Escape', focused: '恢复 Codex 桌面版 配置' },
  ];

  it.each(cases)('the focus and the notice are in view: from $opener, closed with $closer', async ({ opener, closer, focused }) => {
    const scenario = defaultScenario();
    scenario.answers.restore_config = { ok: { ...fixture<object>('restore-result.json'), client: 'codex', wasPending: false } };
    const page = await openPage(session.browser(), session.origin(), { scenario, width: 380, height: 620 });
    await page.getByRole('button', { name: opener }).focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('button', { name: '恢复', exact: true }).click();
    // Escape closes the dialog once the client status is read again after the restore.
    await expect.poll(() => dialog.getByRole('button', { name: '关闭恢复窗口' }).isEnabled()).toBe(true);
    await dialog.getByRole('button', { name: '完成' }).focus();
    await page.keyboard.press(closer === 'Escape' ? 'Escape' : 'Enter');
    await dialog.waitFor({ state: 'detached' });
    await page.getByText(NOTICE).waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe(focused);
    // Two frames on: the page may still scroll in the next one.
    await twoFrames(page);
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe(focused);
    expect(await focusedOutOfView(page)).toBe(0);
    expect(await outOfView(page, '.feedback .notice')).toBe(0);
    if (focused !== NOTICE) return page.context().close();
    // A screen reader reads it: the focused group is named by the notice.
    const group = page.getByRole('group', { name: NOTICE });
    expect(await group.evaluate((element) => element === document.activeElement && element.getAttribute('tabindex'))).toBe('-1');
    // The keyboard goes on from the notice, to the card's next control.
    await page.keyboard.press('Tab');
    expect(await focusedName(page)).toBe('下一步');
    expect(await focusedOutOfView(page)).toBe(0);
    await page.context().close();
  });
});

describe('a preview that refuses or blocks', () => {
  const READ_ONLY =
    '/tmp/fernlark-window-home-k2j3h4g5w/.claude/settings.json 是只读文件，未修改任何配置。如需写入，请先恢复它的写权限（chmod u+w）后重试。';
  const BLOCKED = '所选模型未验证支持工具按需加载，无法手动开启。请改为自动或关闭后重试。';

  // The Claude Code terminal edition on the model step, with one model checked from the keyboard.
  async function claudeModelChecked(page: Page) {
    await page.getByRole('button', { name: '下一步' }).click();
    await page.getByRole('radio', { name: /^Claude/ }).check({ force: true });
    await page.getByRole('radio', { name: /^终端版/ }).check({ force: true });
    await page.getByRole('button', { name: '下一步' }).click();
    await page.getByLabel('API Key').fill('sk-1');
    await page.getByRole('button', { name: '获取可用模型' }).click();
    await page.getByLabel('导入 claude-sonnet-4-5').focus();
    await page.keyboard.press('Space');
  }

  // The alert's box, whether it is shown in the error style, and how far the page scrolls sideways.
  function alertLayout(page: Page, text: string) {
    return page.evaluate((wanted) => {
      const alert = [...document.querySelectorAll('[role="alert"]')].find((element) => element.textContent === wanted);
      if (!alert) return null;
      const box = alert.getBoundingClientRect();
      return {
        outOfView: Math.max(0, -box.top) + Math.max(0, box.bottom - window.innerHeight),
        errorStyle: alert.classList.contains('notice--error'),
        sideways: document.documentElement.scrollWidth - window.innerWidth,
      };
    }, text);
  }

  it.each(SIZES)('a refused preview is an alert in the error style, in view, without sideways scrolling at $name', async (size) => {
    const scenario = defaultScenario();
    scenario.answers.preview_config = { error: READ_ONLY };
    const page = await openPage(session.browser(), session.origin(), { scenario, ...size });
    await claudeModelChecked(page);
    await page.getByRole('alert').filter({ hasText: READ_ONLY }).waitFor();
    await expect.poll(() => alertLayout(page, READ_ONLY)).toEqual({ outOfView: 0, errorStyle: true, sideways: 0 });
    expect(await page.getByRole('button', { name: '导入 Claude Code 终端版' }).isDisabled()).toBe(true);
    await screenshot(page, `refused-preview-${size.name}`, false);
    await page.context().close();
  });

  it.each(SIZES)('a preview that blocks tool search chosen with the arrow keys is an alert in view at $name', async (size) => {
    const scenario = defaultScenario();
    const report = fixture<object>('preview-report.json');
    scenario.answers.preview_config = [{ ok: report }, { ok: { ...report, blocked: BLOCKED } }];
    const page = await openPage(session.browser(), session.origin(), { scenario, ...size });
    await claudeModelChecked(page);
    await page.getByText('将写入 1 个模型，默认 claude-sonnet-4-5。').waitFor();
    await page.getByLabel('工具按需加载').focus();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    expect(await page.getByLabel('工具按需加载').inputValue()).toBe('enabled');
    await page.getByRole('alert').filter({ hasText: BLOCKED }).waitFor();
    await expect.poll(() => alertLayout(page, BLOCKED)).toEqual({ outOfView: 0, errorStyle: true, sideways: 0 });
    expect(await page.getByLabel('工具按需加载').evaluate((select) => select === document.activeElement)).toBe(true);
    expect(await page.getByRole('button', { name: '导入 Claude Code 终端版' }).isDisabled()).toBe(true);
    await screenshot(page, `blocked-preview-${size.name}`, false);
    await page.context().close();
  });
});

describe('a window made smaller', () => {
  it('brings the focused import button back into view', async () => {
    const page = await openPage(session.browser(), session.origin());
    await toKeyStep(page);
    await page.getByRole('button', { name: '获取可用模型' }).click();
    await page.getByLabel('导入 gpt-5').check({ force: true });
    const importButton = page.getByRole('button', { name: '导入 Codex 桌面版' });
    await expect.poll(() => importButton.isEnabled()).toBe(true);
    await importButton.focus();
    expect(await focusedOutOfView(page)).toBe(0);
    await page.setViewportSize({ width: 380, height: 620 });
    await expect.poll(() => focusedOutOfView(page)).toBe(0);
    expect(await focusedName(page)).toBe('导入 Codex 桌面版');
    await page.context().close();
  });
});
