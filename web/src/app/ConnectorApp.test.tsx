import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeBridge } from '../testing/bridgeMock';
import { fixture } from '../testing/fixtures';
import type { AppStatus, ClientStatus } from '../lib/records';
import { CN_ROUTE_STATION, DEFAULT_STATION, displayAddress } from '../features/stations/stations';
import { APP_VERSION } from '../constants';
import { ConnectorApp } from './ConnectorApp';

vi.mock('../lib/bridge', () => import('../testing/bridgeMock'));

const user = () => userEvent.setup({ delay: null });

function statusWith(client: string, change: Partial<ClientStatus>): AppStatus {
  const status = fixture<AppStatus>('app-status.json');
  status.clients = status.clients.map((entry) => (entry.client === client ? { ...entry, ...change } : entry));
  return status;
}

function failingStorage(method: 'getItem' | 'setItem') {
  return vi.spyOn(Storage.prototype, method).mockImplementation(() => {
    throw new Error('storage refused');
  });
}

// The status is asked for once the first frame has been painted; this waits for its answer.
async function renderApp() {
  render(<ConnectorApp />);
  await waitFor(() => expect(fakeBridge.callsOf('app_status')).toHaveLength(1));
  await act(async () => {});
}

async function goToKeyStep(u: ReturnType<typeof user>, product: 'Claude' | 'Codex', editionLabel?: string) {
  await u.click(screen.getByRole('button', { name: /下一步/ }));
  if (product === 'Claude') await u.click(screen.getByRole('radio', { name: /^Claude/ }));
  if (editionLabel) await u.click(screen.getByRole('radio', { name: new RegExp(`^${editionLabel}`) }));
  await u.click(screen.getByRole('button', { name: /下一步/ }));
}

async function codexWithOneModel() {
  const u = user();
  await renderApp();
  await goToKeyStep(u, 'Codex');
  await discover(u);
  await u.click(screen.getByLabelText('导入 gpt-5'));
  await previewDelay();
  return u;
}

async function discover(u: ReturnType<typeof user>, key = '  sk-test-123 ') {
  await u.type(screen.getByLabelText('API Key'), key);
  await u.click(screen.getByRole('button', { name: /获取可用模型/ }));
  await act(async () => {});
}

// The preview is asked 150 ms after the last change.
const previewDelay = () => act(() => new Promise((resolve) => setTimeout(resolve, 200)));

beforeEach(() => {
  fakeBridge.reset();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('the wizard', () => {
  it('sends the trimmed key for the chosen edition and station, then shows the models', async () => {
    const u = user();
    await renderApp();
    await goToKeyStep(u, 'Claude', '终端版');
    expect(screen.getByText('使用 岚鸮 · Fernlark 的密钥，获取你可以选择的模型。')).toBeTruthy();
    expect(screen.getByRole('button', { name: /获取可用模型/ })).toHaveProperty('disabled', true);
    await u.type(screen.getByLabelText('API Key'), '   ');
    expect(screen.getByRole('button', { name: /获取可用模型/ })).toHaveProperty('disabled', true);
    await u.clear(screen.getByLabelText('API Key'));
    await discover(u);
    expect(fakeBridge.callsOf('discover_models')[0].args).toEqual({
      input: { client: 'claude', apiKey: 'sk-test-123', baseUrl: DEFAULT_STATION.baseUrl },
    });
    expect(screen.getByText('选择要导入的模型')).toBeTruthy();
    expect(screen.getByText('4 个模型')).toBeTruthy();
    expect((screen.getByLabelText('导入 claude-opus-4-1') as HTMLInputElement).disabled).toBe(true);
    expect(screen.getAllByText('不兼容此入口')).toHaveLength(2);
  });

  it('drops the models when the key is edited, disabling the model step', async () => {
    const u = user();
    await renderApp();
    await goToKeyStep(u, 'Claude', '终端版');
    await discover(u);
    await u.click(screen.getByRole('button', { name: /上一步/ }));
    await u.type(screen.getByLabelText('API Key'), 'x');
    expect(screen.getByRole('button', { name: /选择模型/ })).toHaveProperty('disabled', true);
  });

  it('selects the first edition of a product card and lists only its editions', async () => {
    const u = user();
    await renderApp();
    await u.click(screen.getByRole('button', { name: /下一步/ }));
    const editions = () => within(screen.getByRole('group', { name: '你使用哪个入口？' })).getAllByRole('radio');
    expect(editions().map((radio) => (radio as HTMLInputElement).checked)).toEqual([true, false]);
    expect(screen.getByText('已检测到 Codex 桌面版 0.98.0')).toBeTruthy();
    await u.click(screen.getByRole('radio', { name: /^Claude/ }));
    expect(editions()).toHaveLength(3);
    expect(screen.getByRole('radio', { name: /Chat · Cowork/ })).toHaveProperty('checked', true);
    // Claude Desktop is blocked in the fixture: its text shows and the step cannot be left.
    expect(screen.getByText('组织策略已锁定 Claude 桌面版的推理设置，无法导入。')).toBeTruthy();
    expect(screen.getByRole('button', { name: /下一步/ })).toHaveProperty('disabled', true);
  });

  it('imports after a current preview and offers to configure another client', async () => {
    const u = user();
    await renderApp();
    await goToKeyStep(u, 'Claude', '终端版');
    await discover(u);
    await u.click(screen.getByLabelText('导入 claude-sonnet-4-5'));
    await u.click(screen.getByLabelText('导入 gpt-5'));
    const importButton = screen.getByRole('button', { name: /导入 Claude Code 终端版/ });
    expect(importButton).toHaveProperty('disabled', true);
    await previewDelay();
    expect(screen.getByText('将写入 1 个模型，默认 claude-sonnet-4-5。')).toBeTruthy();
    // The fixture's Claude Code status has an interrupted import: the import stays disabled.
    expect(screen.getByText('上次导入被中断，请先通过下方入口恢复配置。')).toBeTruthy();
    expect(importButton).toHaveProperty('disabled', true);
  });

  it('shows the import result and clears the key', async () => {
    fakeBridge.handlers.app_status = () => statusWith('claude', { pending: false });
    const u = user();
    await renderApp();
    await goToKeyStep(u, 'Claude', '终端版');
    await discover(u);
    await u.click(screen.getByLabelText('导入 claude-sonnet-4-5'));
    await previewDelay();
    await u.click(screen.getByRole('button', { name: /导入 Claude Code 终端版/ }));
    await act(async () => {});
    expect(fakeBridge.callsOf('import_config')[0].args).toEqual({
      input: {
        discoveryId: '1765700000000000000-1',
        selectedModels: ['claude-sonnet-4-5'],
        defaultModel: 'claude-sonnet-4-5',
        toolSearch: 'auto',
        options: { claudeModels: {}, artifactMode: 'preserve', webSearch: 'preserve' },
      },
    });
    expect(screen.getByText('配置已写入，等待客户端重启')).toBe(document.activeElement);
    expect(screen.getByText('2 个')).toBeTruthy();
    expect(screen.getByText('重新打开终端并运行 claude。')).toBeTruthy();
    await u.click(screen.getByRole('button', { name: /配置另一个客户端/ }));
    expect(screen.getByText('选择中转站')).toBeTruthy();
    await goToKeyStep(u, 'Codex');
    expect((screen.getByLabelText('API Key') as HTMLInputElement).value).toBe('');
  });
});

describe('start-up', () => {
  it('asks for the status only once the first frame is painted', async () => {
    render(<ConnectorApp />);
    await act(async () => {});
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('连接你的 AI 工具');
    expect(fakeBridge.callsOf('app_status')).toHaveLength(0);
    await waitFor(() => expect(fakeBridge.callsOf('app_status')).toHaveLength(1));
  });
});

describe('fallback texts of rejections that are not texts', () => {
  it('at start, for any failure of the status', async () => {
    fakeBridge.handlers.app_status = () => {
      throw '原生错误';
    };
    await renderApp();
    expect(screen.getByRole('alert').textContent).toContain('无法读取客户端状态，请重新打开连接器。');
  });

  it('asks for a failed status again on entering the client step, until it is read', async () => {
    const answers = [new Error('gone'), '原生错误', null];
    fakeBridge.handlers.app_status = () => {
      const answer = answers.shift();
      if (answer) throw answer;
      return fixture('app-status.json');
    };
    const u = user();
    await renderApp();
    const enterClientStep = async () => {
      await u.click(screen.getByRole('button', { name: /下一步/ }));
      await act(async () => {});
    };
    await enterClientStep();
    expect(fakeBridge.callsOf('app_status')).toHaveLength(2);
    expect(screen.getByRole('alert').textContent).toContain('无法读取客户端状态，请重新打开连接器。');
    await u.click(screen.getByRole('button', { name: /上一步/ }));
    expect(screen.queryByRole('alert')).toBeNull();
    await enterClientStep();
    expect(fakeBridge.callsOf('app_status')).toHaveLength(3);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('已检测到 Codex 桌面版 0.98.0')).toBeTruthy();
    await u.click(screen.getByRole('button', { name: /上一步/ }));
    await enterClientStep();
    expect(fakeBridge.callsOf('app_status')).toHaveLength(3);
  });

  it.each([
    [new Error('boom'), '获取失败，请稍后重试。'],
    ['密钥无效（401）。', '密钥无效（401）。'],
  ])('fetching models rejected with %s', async (reason, text) => {
    fakeBridge.handlers.discover_models = () => Promise.reject(reason);
    const u = user();
    await renderApp();
    await goToKeyStep(u, 'Codex');
    await discover(u);
    expect(screen.getByRole('alert').textContent).toContain(text);
    expect(screen.getByText('输入你的 API 密钥')).toBeTruthy();
  });

  it.each([
    ['import', { import_config: () => Promise.reject({}) }, '导入失败，请稍后重试。'],
    ['status after the import', { app_status: undefined }, '配置已导入，但状态刷新失败。请重新打开应用查看备份。'],
    ['preview', { preview_config: () => Promise.reject(42) }, '无法检查导入设置，请重新获取模型。'],
  ])('%s', async (name, handlers, text) => {
    let statusCalls = 0;
    fakeBridge.handlers.app_status = () => {
      statusCalls += 1;
      if (name === 'status after the import' && statusCalls > 1) throw new Error('gone');
      return statusWith('codex-desktop', {});
    };
    for (const [command, handler] of Object.entries(handlers)) if (handler) fakeBridge.handlers[command] = handler;
    const u = await codexWithOneModel();
    if (name !== 'preview') {
      await u.click(screen.getByRole('button', { name: /导入 Codex 桌面版/ }));
      await act(async () => {});
    }
    expect(screen.getByText(text)).toBeTruthy();
  });
});

describe('the preview', () => {
  it('asks once, 150 ms after the last change, drops a stale reply and shows the cached one again', async () => {
    const replies: Record<string, (value: unknown) => void> = {};
    fakeBridge.handlers.preview_config = (args) =>
      new Promise((resolve) => {
        const input = args.input as { selectedModels: string[] };
        replies[input.selectedModels.join(',')] = resolve;
      });
    const u = user();
    await renderApp();
    await goToKeyStep(u, 'Codex');
    await discover(u);
    const report = (summary: string) => ({ ...fixture<object>('preview-report.json'), summary });
    const click = (id: string) => fireEvent.click(screen.getByLabelText(`导入 ${id}`));
    const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));

    vi.useFakeTimers();
    click('gpt-5');
    wait(149);
    click('claude-sonnet-4-5');
    wait(149);
    expect(fakeBridge.callsOf('preview_config')).toHaveLength(0);
    wait(1);
    expect(fakeBridge.callsOf('preview_config')).toHaveLength(1);
    expect(fakeBridge.callsOf('preview_config')[0].args).toEqual({
      input: {
        discoveryId: '1765700000000000000-1',
        selectedModels: ['gpt-5', 'claude-sonnet-4-5'],
        defaultModel: 'gpt-5',
        toolSearch: 'auto',
        options: { claudeModels: {}, artifactMode: 'preserve', webSearch: 'preserve' },
      },
    });
    await act(async () => replies['gpt-5,claude-sonnet-4-5'](report('两个模型')));
    expect(screen.getByText('两个模型')).toBeTruthy();

    // Another selection is asked for; its reply comes only after the user went back, so it is dropped.
    click('claude-sonnet-4-5');
    expect(screen.queryByText('两个模型')).toBeNull();
    expect(screen.getByText('正在检查线路和本机设置…')).toBeTruthy();
    wait(150);
    click('claude-sonnet-4-5');
    expect(screen.getByText('两个模型')).toBeTruthy();
    await act(async () => replies['gpt-5'](report('一个模型')));
    expect(screen.queryByText('一个模型')).toBeNull();
    wait(150);
    expect(fakeBridge.callsOf('preview_config')).toHaveLength(3);
  });

  it.each([
    { outcome: 'blocks', answer: () => ({ ...fixture<object>('preview-report.json'), blocked: '线路不支持 Responses 接口。' }), text: '线路不支持 Responses 接口。' },
    {
      outcome: 'refuses',
      answer: () => Promise.reject('/home/u/.codex/config.toml 是只读文件，未修改任何配置。如需写入，请先恢复它的写权限（chmod u+w）后重试。'),
      text: '/home/u/.codex/config.toml 是只读文件，未修改任何配置。如需写入，请先恢复它的写权限（chmod u+w）后重试。',
    },
  ])('shows a preview that $outcome as an alert in the error style and keeps the import disabled', async ({ answer, text }) => {
    fakeBridge.handlers.preview_config = answer;
    await codexWithOneModel();
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toBe(text);
    expect(alert.classList.contains('notice--error')).toBe(true);
    expect(screen.queryByText('正在检查线路和本机设置…')).toBeNull();
    expect(screen.getByRole('button', { name: /导入 Codex 桌面版/ })).toHaveProperty('disabled', true);
  });

  it('reads out only its outcome: the summary and warnings politely, a refusal at once, never the options', async () => {
    let refuse = false;
    fakeBridge.handlers.preview_config = () =>
      refuse ? Promise.reject('/home/u/.claude/settings.json 是只读文件，未修改任何配置。') : fixture('preview-report.json');
    const u = user();
    await renderApp();
    await goToKeyStep(u, 'Claude', '终端版');
    await discover(u);
    await u.click(screen.getByLabelText('导入 claude-sonnet-4-5'));
    await previewDelay();
    const live = [...document.querySelectorAll('[aria-live], [role="alert"], [role="status"]')];
    expect(live.map((region) => [region.getAttribute('aria-live') ?? region.getAttribute('role'), region.textContent])).toContainEqual([
      'polite',
      '将写入 1 个模型，默认 claude-sonnet-4-5。查看实际写入设置ANTHROPIC_BASE_URL = https://relay.testANTHROPIC_MODEL = claude-sonnet-4-5已继承环境变量 ANTHROPIC_BASE_URL，会覆盖本次配置。',
    ]);
    const controls = [...document.querySelectorAll('.review select, .review .advanced')];
    expect(controls).toContain(screen.getByLabelText('工具按需加载'));
    expect(controls.filter((control) => control.closest('[aria-live], [role="alert"], [role="status"]'))).toEqual([]);
    refuse = true;
    fireEvent.change(screen.getByLabelText('工具按需加载'), { target: { value: 'disabled' } });
    await previewDelay();
    const alert = screen.getByText('/home/u/.claude/settings.json 是只读文件，未修改任何配置。').closest('[role="alert"]');
    expect(alert?.classList.contains('notice--error')).toBe(true);
    expect(alert?.parentElement?.closest('[aria-live]')).toBeNull();
  });
});

describe('the theme', () => {
  it.each([
    ['dark', 'dark'],
    ['Dark', 'light'],
    ['nonsense', 'light'],
  ])('starts %s from a stored %s', async (stored, expected) => {
    window.localStorage.setItem('fernlark-connect.theme', stored);
    await renderApp();
    expect(document.documentElement.getAttribute('data-theme')).toBe(expected);
  });

  it('toggles, names the theme it switches to and stores it', async () => {
    const u = user();
    await renderApp();
    const toDark = screen.getByRole('button', { name: '切换深色外观' });
    expect(toDark.getAttribute('title')).toBe('深色外观');
    await u.click(toDark);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(window.localStorage.getItem('fernlark-connect.theme')).toBe('dark');
    expect(screen.getByRole('button', { name: '切换浅色外观' }).getAttribute('title')).toBe('浅色外观');
  });

  it('starts light when storage cannot be read and still toggles', async () => {
    const getItem = failingStorage('getItem');
    const setItem = failingStorage('setItem');
    await renderApp();
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    fireEvent.click(screen.getByRole('button', { name: '切换深色外观' }));
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    getItem.mockRestore();
    setItem.mockRestore();
  });
});

describe('stations, restore and About in the wizard', () => {
  it('changing the station clears the key and sends the new address; a failed save says so', async () => {
    const u = user();
    await renderApp();
    await goToKeyStep(u, 'Codex');
    await u.type(screen.getByLabelText('API Key'), 'sk-1');
    await u.click(screen.getByRole('button', { name: /中转站/ }));
    const setItem = failingStorage('setItem');
    await u.click(screen.getByRole('radio', { name: /CN 线路/ }));
    setItem.mockRestore();
    expect(screen.getByRole('alert').textContent).toContain('站点已在本次会话中选中，但无法保存到本机。');
    expect(screen.getByRole('button', { name: /客户端/ })).toHaveProperty('disabled', true);
    await u.click(screen.getByRole('button', { name: /下一步/ }));
    await u.click(screen.getByRole('button', { name: /下一步/ }));
    expect((screen.getByLabelText('API Key') as HTMLInputElement).value).toBe('');
    expect(screen.getByText(displayAddress(CN_ROUTE_STATION))).toBeTruthy();
    await discover(u, 'sk-2');
    expect(fakeBridge.callsOf('discover_models')[0].args).toMatchObject({ input: { baseUrl: CN_ROUTE_STATION.baseUrl } });
  });

  it('saving a station selects it and deleting it selects the default', async () => {
    const u = user();
    await renderApp();
    await u.click(screen.getByRole('button', { name: /添加其他中转站/ }));
    await u.type(screen.getByLabelText('站点名称'), '自建');
    await u.type(screen.getByLabelText('API 地址'), 'https://mine.example.com/v1');
    await u.click(screen.getByRole('button', { name: '保存并选择' }));
    expect(screen.getByRole('radio', { name: /自建/ })).toHaveProperty('checked', true);
    expect(JSON.parse(window.localStorage.getItem('fernlark-connect.stations.v1')!)).toMatchObject({
      selected: expect.stringMatching(/^custom-/),
      custom: [{ name: '自建', baseUrl: 'https://mine.example.com' }],
    });
    await u.click(screen.getByRole('button', { name: '编辑 自建' }));
    await u.click(screen.getByRole('button', { name: '删除' }));
    expect(screen.getByRole('radio', { name: /岚鸮 · Fernlark默认/ })).toHaveProperty('checked', true);
    expect(screen.queryByRole('radio', { name: /自建/ })).toBeNull();
  });

  const STORED = 'fernlark-connect.stations.v1';
  async function addStation(u: ReturnType<typeof user>, name: string, address: string) {
    await u.click(screen.getByRole('button', { name: /添加其他中转站/ }));
    await u.type(screen.getByLabelText('站点名称'), name);
    await u.type(screen.getByLabelText('API 地址'), address);
    await u.click(screen.getByRole('button', { name: '保存并选择' }));
  }

  it.each([
    ['a second /v1 that would read back as the first station', 'https://relay.example.com/v1/v1', 'API 地址末尾的 /v1 只需写一次，请删去重复的 /v1。'],
    ['an endpoint path behind /v1', 'https://other.example.com/v1/responses/v1', '请填写 API 基础地址，不要包含 /responses 或 /messages 等接口路径。'],
  ])('refuses %s before anything is saved', async (_name, address, message) => {
    const u = user();
    await renderApp();
    await addStation(u, '第一个', 'https://relay.example.com');
    const stored = window.localStorage.getItem(STORED);
    await addStation(u, '第二个', address);
    expect(screen.getByRole('alert').textContent).toBe(message);
    await u.click(screen.getByRole('button', { name: '取消' }));
    expect(window.localStorage.getItem(STORED)).toBe(stored);
    expect(screen.getByRole('radio', { name: /第一个/ })).toHaveProperty('checked', true);
    expect(screen.queryByRole('radio', { name: /第二个/ })).toBeNull();
  });

  it('keeps the stations it had when the store would not take a new one', async () => {
    const u = user();
    await renderApp();
    await addStation(u, '第一个', 'https://relay.example.com');
    const stored = window.localStorage.getItem(STORED);
    // A station id the stored list would drop on reading.
    const uuid = vi.spyOn(crypto, 'randomUUID').mockReturnValue('not/a/uuid' as ReturnType<typeof crypto.randomUUID>);
    await addStation(u, '第二个', 'https://second.example.com');
    uuid.mockRestore();
    expect(screen.getByRole('alert').textContent).toBe('站点信息无法保存，请检查后重试。');
    await u.click(screen.getByRole('button', { name: '取消' }));
    expect(window.localStorage.getItem(STORED)).toBe(stored);
    expect(screen.getByRole('radio', { name: /第一个/ })).toHaveProperty('checked', true);
    expect(screen.queryByRole('radio', { name: /第二个/ })).toBeNull();
  });

  // Restores Codex from the edition chosen on the client step, and closes the dialog.
  async function restoreCodexFrom(u: ReturnType<typeof user>, product: 'Claude' | 'Codex', editionLabel: string) {
    await goToKeyStep(u, product, editionLabel);
    await u.click(screen.getByRole('button', { name: '恢复原配置' }));
    await act(async () => {});
    fireEvent.change(screen.getByLabelText('选择客户端'), { target: { value: 'codex' } });
    await u.click(screen.getByRole('button', { name: '恢复' }));
    await act(async () => {});
  }

  // The edition the client step shows as chosen.
  async function chosenEdition(u: ReturnType<typeof user>) {
    await u.click(screen.getByRole('button', { name: /下一步/ }));
    const chosen = [...document.querySelectorAll<HTMLInputElement>('.edition-row input')].find((radio) => radio.checked);
    return chosen?.closest('.edition-row')?.querySelector('strong')?.textContent;
  }

  it.each([
    { product: 'Claude' as const, from: '终端版', edition: '桌面版' },
    { product: 'Codex' as const, from: '终端版', edition: '终端版' },
    { product: 'Codex' as const, from: '桌面版', edition: '桌面版' },
  ])('a restore of Codex from $product $from returns to the first step, names Codex as the dialog does and leaves the $edition chosen', async ({ product, from, edition }) => {
    const u = user();
    fakeBridge.handlers.restore_config = () => ({ ...fixture<object>('restore-result.json'), client: 'codex', wasPending: false });
    await renderApp();
    await restoreCodexFrom(u, product, from);
    await u.click(screen.getByRole('button', { name: '完成' }));
    expect(screen.getByText('选择中转站')).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('已恢复 Codex · 桌面与终端 导入前的配置。');
    expect(fakeBridge.callsOf('app_status')).toHaveLength(2);
    expect(await chosenEdition(u)).toBe(edition);
  });

  it('after taking back an interrupted import says so, and says the whole restore only once it is done', async () => {
    const u = user();
    const answers = [true, false];
    fakeBridge.handlers.restore_config = () => ({ ...fixture<object>('restore-result.json'), client: 'codex', wasPending: answers.shift() });
    await renderApp();
    await restoreCodexFrom(u, 'Codex', '终端版');
    const notice = () => document.querySelector('.feedback')?.textContent;
    expect(screen.getByText('已撤回未完成的导入')).toBeTruthy();
    expect(notice()).toBe('已撤回 Codex · 桌面与终端 未完成的导入。');
    await u.click(screen.getByRole('button', { name: '继续恢复' }));
    await act(async () => {});
    await u.click(screen.getByRole('button', { name: '恢复' }));
    await act(async () => {});
    expect(notice()).toBe('已恢复 Codex · 桌面与终端 导入前的配置。');
    await u.click(screen.getByRole('button', { name: '完成' }));
    expect(notice()).toBe('已恢复 Codex · 桌面与终端 导入前的配置。');
    expect(await chosenEdition(u)).toBe('终端版');
  });

  it('opens About from the footer and closes it with its button, the close button and Escape', async () => {
    const u = user();
    await renderApp();
    for (const close of ['知道了', '关闭对话框', 'Escape']) {
      await u.click(screen.getByRole('button', { name: `v${APP_VERSION} · 关于` }));
      expect(screen.getByText(`v${APP_VERSION} · 本地 API 配置器`)).toBeTruthy();
      if (close === 'Escape') fireEvent(document.querySelector('dialog')!, new Event('cancel', { cancelable: true }));
      else await u.click(screen.getByRole('button', { name: close }));
      expect(screen.queryByText(`v${APP_VERSION} · 本地 API 配置器`)).toBeNull();
    }
  });
});
