// One gesture acts once, in Chromium: the rest of a double click on a button that closes a dialog
// or moves the wizard on, and the repeats of a key held on it, do nothing on what takes its place;
// and a refusal that comes back while the user changes a select keeps that select in view.
import { afterAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { ABOUT_OPENER, browserSession, calls, defaultScenario, fixture, openPage, type Scenario } from './harness';

const session = browserSession();

// The longest any one state is waited for: well inside the suite's 30 seconds a test.
const WAIT = 20_000;
const TEST_LIMIT = 60_000;

const SIZES = [
  { name: '380x620', width: 380, height: 620 },
  { name: '740x800', width: 740, height: 800 },
] as const;
type Size = (typeof SIZES)[number];

const MINE = { id: 'custom-1', name: '我的中转站', baseUrl: 'https://relay.example.net/v1' };
const RESTORED = '已恢复 Codex · 桌面与终端 导入前的配置。';

// One page per window size and scenario, shared by the cases; each case loads it afresh with the
// user's own station chosen, so that a click on any other row shows.
function pagesAt(size: Size) {
  const pages = new Map<string, Page>();
  afterAll(async () => {
    for (const page of pages.values()) await page.context().close();
  });
  return async (scenario: keyof typeof SCENARIOS = 'restoring'): Promise<Page> => {
    let page = pages.get(scenario);
    if (!page) {
      page = await openPage(session.browser(), session.origin(), { scenario: SCENARIOS[scenario](), width: size.width, height: size.height });
      page.setDefaultTimeout(WAIT);
      await page.context().addInitScript(
        (store) => window.localStorage.setItem('fernlark-connect.stations.v1', store),
        JSON.stringify({ version: 1, selected: MINE.id, custom: [MINE] }),
      );
      pages.set(scenario, page);
    }
    await page.reload();
    await page.getByRole('heading', { name: '选择中转站' }).waitFor();
    return page;
  };
}

// What a stray click or key would change: the chosen station (as stored), the step's heading, the
// open dialog and its alert, the card's messages, the focused element and the bridge calls made.
function snapshot(page: Page) {
  return page.evaluate(() => {
    const store = JSON.parse(window.localStorage.getItem('fernlark-connect.stations.v1') ?? '{}') as {
      selected?: string;
      custom?: { id: string; name: string }[];
    };
    const builtin: Record<string, string> = { fernlark: '岚鸮 · Fernlark', 'fernlark-cn': '岚鸮 · Fernlark（CN 线路）' };
    const chosen = store.selected ?? 'fernlark';
    const dialog = document.querySelector('dialog[open]');
    const active = document.activeElement;
    return {
      station: store.custom?.find((station) => station.id === chosen)?.name ?? builtin[chosen] ?? chosen,
      heading: document.querySelector('.wizard-card__body h2')?.textContent ?? null,
      dialog: dialog?.querySelector('h2')?.textContent ?? null,
      dialogAlert: dialog?.querySelector('[role="alert"]')?.textContent ?? null,
      notice: document.querySelector('.feedback')?.textContent ?? null,
      focus: !active || active === document.body ? 'body' : (active.getAttribute('aria-label') ?? active.textContent?.trim() ?? active.tagName),
      calls: (window as unknown as { __calls: unknown[] }).__calls.length,
    };
  });
}
type Snapshot = Awaited<ReturnType<typeof snapshot>>;

// Two frames on: what the page does after a change (a scroll, a focus) is done in the next one.
function frames(page: Page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

// Two presses at the centre of `button`, counted by the engine as one double click. The first press
// acts; the second comes once its outcome `oneClick` is on the page, and changes nothing. (A press
// on a disabled control reaches no listener and drops the focus on the page body, as any press
// there does: the focus is left out where the second press lands on one.)
async function doubleClick(page: Page, button: Locator, oneClick: Partial<Snapshot>) {
  await button.scrollIntoViewIfNeeded();
  const box = (await button.boundingBox())!;
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  await page.mouse.move(x, y);
  await page.mouse.down({ clickCount: 1 });
  await page.mouse.up({ clickCount: 1 });
  await expect.poll(() => snapshot(page), { timeout: WAIT }).toMatchObject(oneClick);
  await frames(page);
  const once: Partial<Snapshot> = await snapshot(page);
  const onDisabled = await page.evaluate(([atX, atY]) => document.elementFromPoint(atX, atY)?.closest(':disabled') != null, [x, y]);
  if (onDisabled) delete once.focus;
  await page.mouse.down({ clickCount: 2 });
  await page.mouse.up({ clickCount: 2 });
  await frames(page);
  expect(await snapshot(page)).toMatchObject(once);
}

// Enter pressed on the focused control and held: two repeats come once the press's outcome
// `onePress` is on the page, and change nothing.
async function holdEnter(page: Page, onePress: Partial<Snapshot>) {
  await page.keyboard.down('Enter');
  await expect.poll(() => snapshot(page), { timeout: WAIT }).toMatchObject(onePress);
  await frames(page);
  const once = await snapshot(page);
  await page.keyboard.down('Enter');
  await page.keyboard.down('Enter');
  await frames(page);
  await page.keyboard.up('Enter');
  await frames(page);
  expect(await snapshot(page)).toEqual(once);
}

const dialog = (page: Page) => page.getByRole('dialog');
const inDialog = (name: string) => (page: Page) => dialog(page).getByRole('button', { name, exact: true });
const onPage = (name: string) => (page: Page) => page.getByRole('button', { name, exact: true });

// The ways to the state a button is pressed in.
const reach = {
  stationStep: async () => {},
  restoreDialog: async (page: Page) => {
    await page.getByRole('button', { name: '恢复原配置' }).click();
    await dialog(page).getByLabel('选择客户端').waitFor();
  },
  nothingToRestore: async (page: Page) => {
    await page.getByRole('button', { name: '恢复原配置' }).click();
    await dialog(page).getByText('暂无可恢复的配置。').waitFor();
  },
  restoreDone: async (page: Page) => {
    await reach.restoreDialog(page);
    await inDialog('恢复')(page).click();
    // The restore is over once its close button is enabled again.
    await expect.poll(() => inDialog('关闭恢复窗口')(page).isEnabled(), { timeout: WAIT }).toBe(true);
    await inDialog('完成')(page).waitFor();
  },
  addingStation: async (page: Page) => {
    await page.getByRole('button', { name: /添加其他中转站/ }).click();
    await dialog(page).getByLabel('站点名称').fill('新的中转站');
    await dialog(page).getByLabel('API 地址').fill('https://new.example.net/v1');
  },
  editingStation: async (page: Page) => {
    await page.getByRole('button', { name: `编辑 ${MINE.name}` }).click();
    await dialog(page).getByLabel('站点名称').waitFor();
  },
  about: async (page: Page) => {
    await page.getByRole('button', { name: ABOUT_OPENER }).click();
    await dialog(page).waitFor();
  },
  clientStep: async (page: Page) => {
    await page.getByRole('button', { name: '下一步' }).click();
    await page.getByRole('heading', { name: '选择要导入的客户端' }).waitFor();
  },
  keyStep: async (page: Page) => {
    await reach.clientStep(page);
    await page.getByRole('button', { name: '下一步' }).click();
    await page.getByLabel('API Key').fill('sk-1');
  },
  modelStep: async (page: Page) => {
    await reach.keyStep(page);
    await page.getByRole('button', { name: '获取可用模型' }).click();
    await page.getByLabel('导入 gpt-5').check({ force: true });
    await expect.poll(() => page.getByRole('button', { name: '导入 Codex 桌面版' }).isEnabled(), { timeout: WAIT }).toBe(true);
  },
  importResult: async (page: Page) => {
    await reach.modelStep(page);
    await page.getByRole('button', { name: '导入 Codex 桌面版' }).click();
    await page.getByRole('heading', { name: '配置已写入，等待客户端重启' }).waitFor();
  },
};

// A restore of Codex, which leaves the user's station and step as they were; `wasPending` when it
// undid an interrupted import (the dialog then offers to go on).
function restoring(wasPending: boolean): Scenario {
  const scenario = defaultScenario();
  scenario.answers.restore_config = { ok: { ...fixture<object>('restore-result.json'), client: 'codex', wasPending } };
  return scenario;
}

const SCENARIOS = {
  restoring: () => restoring(false),
  pending: () => restoring(true),
  nothingStored: () => {
    const scenario = defaultScenario();
    scenario.answers.restore_points = { ok: [] };
    return scenario;
  },
};

const STATION_STEP = { station: MINE.name, heading: '选择中转站', dialog: null };

// Every button that closes a dialog, moves the wizard on, or puts another button in its place.
const BUTTONS = [
  { button: '"取消" in 恢复原配置', reach: reach.restoreDialog, press: inDialog('取消'), oneClick: STATION_STEP },
  { button: '"关闭恢复窗口"', reach: reach.restoreDialog, press: inDialog('关闭恢复窗口'), oneClick: STATION_STEP },
  { button: '"知道了" with nothing to restore', scenario: 'nothingStored' as const, reach: reach.nothingToRestore, press: inDialog('知道了'), oneClick: STATION_STEP },
  {
    button: '"恢复"',
    reach: reach.restoreDialog,
    press: inDialog('恢复'),
    oneClick: { ...STATION_STEP, dialog: '恢复原配置', notice: RESTORED },
  },
  { button: '"完成" after a restore', reach: reach.restoreDone, press: inDialog('完成'), oneClick: { ...STATION_STEP, notice: RESTORED } },
  {
    button: '"继续恢复"',
    scenario: 'pending' as const,
    reach: reach.restoreDone,
    press: inDialog('继续恢复'),
    oneClick: { ...STATION_STEP, dialog: '恢复原配置', focus: '恢复原配置' },
  },
  { button: '"保存并选择" in 添加中转站', reach: reach.addingStation, press: inDialog('保存并选择'), oneClick: { ...STATION_STEP, station: '新的中转站' } },
  { button: '"取消" in 添加中转站', reach: reach.addingStation, press: inDialog('取消'), oneClick: STATION_STEP },
  { button: '"关闭站点设置"', reach: reach.addingStation, press: inDialog('关闭站点设置'), oneClick: STATION_STEP },
  { button: '"保存修改" in 编辑中转站', reach: reach.editingStation, press: inDialog('保存修改'), oneClick: STATION_STEP },
  { button: '"删除" in 编辑中转站', reach: reach.editingStation, press: inDialog('删除'), oneClick: { ...STATION_STEP, station: '岚鸮 · Fernlark' } },
  { button: '"知道了" in About', reach: reach.about, press: inDialog('知道了'), oneClick: STATION_STEP },
  { button: '"关闭对话框" in About', reach: reach.about, press: inDialog('关闭对话框'), oneClick: STATION_STEP },
  { button: '"下一步" on the station step', reach: reach.stationStep, press: onPage('下一步'), oneClick: { heading: '选择要导入的客户端' } },
  { button: '"下一步" on the client step', reach: reach.clientStep, press: onPage('下一步'), oneClick: { heading: '输入你的 API 密钥' } },
  { button: '"中转站" in the step indicator', reach: reach.clientStep, press: onPage('中转站'), oneClick: { heading: '选择中转站' } },
  { button: '"上一步" on the key step', reach: reach.keyStep, press: onPage('上一步'), oneClick: { heading: '选择要导入的客户端' } },
  { button: '"获取可用模型"', reach: reach.keyStep, press: onPage('获取可用模型'), oneClick: { heading: '选择要导入的模型' } },
  { button: '"导入 Codex 桌面版"', reach: reach.modelStep, press: onPage('导入 Codex 桌面版'), oneClick: { heading: '配置已写入，等待客户端重启' } },
  { button: '"配置另一个客户端"', reach: reach.importResult, press: onPage('配置另一个客户端'), oneClick: { heading: '选择中转站', dialog: null } },
];

describe.each(SIZES)('a double click at $name', (size) => {
  const open = pagesAt(size);

  it.each(BUTTONS)(
    'on $button acts as one click',
    async ({ scenario, reach: toState, press, oneClick }) => {
      const page = await open(scenario);
      await toState(page);
      await doubleClick(page, press(page), oneClick);
    },
    TEST_LIMIT,
  );
});

// Controls that Enter acts on, each focused from the keyboard's side before the key goes down.
const HELD = [
  {
    control: '"保存并选择" in 添加中转站',
    reach: reach.addingStation,
    focus: inDialog('保存并选择'),
    onePress: { ...STATION_STEP, station: '新的中转站', dialogAlert: null },
  },
  { control: '"添加其他中转站"', reach: reach.stationStep, focus: onPage('添加其他中转站 填写名称和 API 地址'), onePress: { dialog: '添加中转站', dialogAlert: null } },
  { control: '"完成" after a restore', reach: reach.restoreDone, focus: inDialog('完成'), onePress: { ...STATION_STEP, notice: RESTORED } },
  { control: '"取消" in 恢复原配置', reach: reach.restoreDialog, focus: inDialog('取消'), onePress: STATION_STEP },
  { control: '"下一步" on the station step', reach: reach.stationStep, focus: onPage('下一步'), onePress: { heading: '选择要导入的客户端' } },
];

describe.each(SIZES)('a key held down at $name', (size) => {
  const open = pagesAt(size);

  it.each(HELD)(
    'acts once: Enter held on $control',
    async ({ reach: toState, focus, onePress }) => {
      const page = await open();
      await toState(page);
      await focus(page).focus();
      await holdEnter(page, onePress);
    },
    TEST_LIMIT,
  );
});

// How far an element lies outside the window, and how much of it is shown, in pixels.
function inWindow(page: Page, target: 'focus' | 'alert') {
  return page.evaluate((which) => {
    const element = which === 'focus' ? document.activeElement : document.querySelector('.review__failure [role="alert"]');
    if (!element || element === document.body) return null;
    const box = element.getBoundingClientRect();
    return {
      outside: Math.max(0, -box.top) + Math.max(0, box.bottom - window.innerHeight),
      shown: Math.max(0, Math.min(box.bottom, window.innerHeight) - Math.max(box.top, 0)),
      top: box.top,
      bottom: box.bottom,
      window: window.innerHeight,
    };
  }, target);
}

describe.each(SIZES)('a refusal that comes back while the user changes a select at $name', (size) => {
  const LONG_PATH = `/home/user/.config/Code/User/profiles/${'team-workspace-'.repeat(12)}settings/settings.json`;
  const READ_ONLY = `${LONG_PATH} 是只读文件，未修改任何配置。如需写入，请先恢复它的写权限（chmod u+w）后重试。`;

  // Claude Code in VS Code on the model step, one model ticked from the keyboard, every preview
  // refused, and the advanced settings open.
  async function refusedWithAdvancedOpen(): Promise<Page> {
    const scenario = defaultScenario();
    scenario.answers.preview_config = { error: READ_ONLY };
    const page = await openPage(session.browser(), session.origin(), { scenario, width: size.width, height: size.height });
    page.setDefaultTimeout(WAIT);
    await page.getByRole('button', { name: '下一步' }).click();
    await page.getByRole('radio', { name: /^Claude/ }).check({ force: true });
    await page.getByRole('radio', { name: /^VS Code 扩展/ }).check({ force: true });
    await page.getByRole('button', { name: '下一步' }).click();
    await page.getByLabel('API Key').fill('sk-1');
    await page.getByRole('button', { name: '获取可用模型' }).click();
    await page.getByLabel('导入 claude-sonnet-4-5').focus();
    await page.keyboard.press('Space');
    await page.getByRole('alert').filter({ hasText: READ_ONLY }).waitFor();
    await page.getByText('高级设置：用途模型与兼容性').click();
    return page;
  }

  const previews = (page: Page) => calls(page).then((list) => list.filter((call) => call.name === 'preview_config').length);

  it(
    'keeps the focused select in view, and the alert where both fit or else what fits of it',
    async () => {
      const page = await refusedWithAdvancedOpen();
      const [results, expected] = [[] as unknown[], [] as unknown[]];
      for (const [label, keys] of [
        ['工具按需加载', ['ArrowDown', 'ArrowDown', 'ArrowUp']],
        ['轻量后台任务 / Haiku', ['ArrowDown', 'ArrowUp']],
        ['Artifact 工具', ['ArrowDown', 'ArrowUp']],
      ] as const) {
        const select = page.getByLabel(label);
        await select.focus();
        // Whether the select has the focus, how far it lies outside the window, and how far the
        // alert below it does where both fit, or else whether what fits of it is shown: some of it,
        // or none where it begins a window's height or more below the select.
        const measure = async () => {
          const focused = await select.evaluate((element) => element === document.activeElement);
          const [focus, alert] = [(await inWindow(page, 'focus'))!, (await inWindow(page, 'alert'))!];
          const fits = alert.bottom - focus.top + 24 <= focus.window;
          const whatFits = alert.shown > 0 || alert.top - focus.top >= focus.window;
          return { focused, select: focus.outside, alert: fits ? alert.outside : whatFits, fits };
        };
        const wanted = (fits: boolean) => ({ focused: true, select: 0, alert: fits ? 0 : true, fits });
        const settled = async () => {
          const now = await measure();
          return now.select === 0 && now.alert === wanted(now.fits).alert;
        };
        for (const key of keys) {
          // Each key asks for a new preview; its refusal is brought into view in a frame after it.
          const asked = await previews(page);
          await page.keyboard.press(key);
          await expect.poll(() => previews(page), { timeout: WAIT }).toBeGreaterThan(asked);
          await page.getByRole('alert').filter({ hasText: READ_ONLY }).waitFor();
          await expect.poll(settled, { timeout: WAIT }).toBe(true);
          await frames(page);
          const now = await measure();
          results.push({ label, key, ...now });
          expected.push({ label, key, ...wanted(now.fits) });
        }
      }
      expect(results).toEqual(expected);
      await page.context().close();
    },
    TEST_LIMIT,
  );
});
