// The built page in Chromium: preview mode, and with a fake native side the whole wizard for a
// Claude and a Codex edition, a blocked preview, a pending client and the restore dialog.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { calls, defaultScenario, fixture, fixtureText, openPage, pageErrors, type Scenario, browserSession } from './harness';

const session = browserSession();

type ClientStatus = { client: string; pending: boolean; compatibility: { blocked: string | null } };

function scenarioWith(change: (scenario: Scenario) => void): Scenario {
  const scenario = defaultScenario();
  change(scenario);
  return scenario;
}

function withStatus(client: string, patch: Partial<ClientStatus>) {
  return (scenario: Scenario) => {
    const status = fixture<{ sandbox: boolean; clients: ClientStatus[] }>('app-status.json');
    status.clients = status.clients.map((entry) => (entry.client === client ? { ...entry, ...patch } : entry));
    scenario.answers.app_status = { ok: status };
  };
}

async function toKeyStep(page: Page, product: 'Claude' | 'Codex', edition?: RegExp) {
  await page.getByRole('button', { name: '下一步' }).click();
  if (product === 'Claude') await page.getByRole('radio', { name: /^Claude/ }).check({ force: true });
  if (edition) await page.getByRole('radio', { name: edition }).check({ force: true });
  await page.getByRole('button', { name: '下一步' }).click();
}

async function fetchModels(page: Page, key = ' sk-e2e ') {
  await page.getByLabel('API Key').fill(key);
  await page.getByRole('button', { name: '获取可用模型' }).click();
  await page.getByRole('heading', { name: '选择要导入的模型' }).waitFor();
}

describe('the page in Chromium', () => {
  it('runs as a preview outside the shell without calling any command', async () => {
    const page = await openPage(session.browser(), session.origin(), { scenario: null });
    await page.getByText('界面预览 · 获取模型和导入需使用桌面版').waitFor();
    await toKeyStep(page, 'Codex');
    await page.getByLabel('API Key').fill('sk-1');
    await page.getByRole('button', { name: '获取可用模型' }).click();
    await page.getByText('这是界面预览，请在桌面应用中获取模型并导入。').waitFor();
    await page.getByRole('button', { name: '恢复原配置' }).click();
    await page.getByText('请在桌面应用中使用恢复功能。').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    expect(await calls(page)).toEqual([]);
    expect(pageErrors(page)).toEqual([]);
    await page.context().close();
  });

  it('walks a Claude edition from the station to the import result', async () => {
    const page = await openPage(session.browser(), session.origin(), { scenario: scenarioWith(withStatus('claude', { pending: false })) });
    await page.getByRole('button', { name: /添加其他中转站/ }).click();
    await page.getByLabel('站点名称').fill('测试中转');
    await page.getByLabel('API 地址').fill('https://relay.test/v1/');
    await page.getByRole('button', { name: '保存并选择' }).click();
    expect(await page.getByRole('radio', { name: /测试中转/ }).isChecked()).toBe(true);
    await toKeyStep(page, 'Claude', /^终端版/);
    await page.getByText('使用 测试中转 的密钥，获取你可以选择的模型。').waitFor();
    await fetchModels(page, ' sk-test-123 ');
    await page.getByLabel('导入 claude-sonnet-4-5').check({ force: true });
    await page.getByLabel('导入 gpt-5').check({ force: true });
    await expect.poll(() => page.getByText('将写入 1 个模型，默认 claude-sonnet-4-5。').count()).toBe(1);
    await page.getByText('高级设置：用途模型与兼容性').click();
    await page.getByLabel('轻量后台任务 / Haiku').selectOption('gpt-5');
    await page.getByLabel('Sonnet 别名').selectOption('claude-sonnet-4-5');
    await page.getByLabel('工具按需加载').selectOption('enabled');
    await page.getByLabel('Artifact 工具').selectOption('disabled');
    await page.getByRole('button', { name: '将 claude-sonnet-4-5 设为默认模型' }).waitFor();
    const importButton = page.getByRole('button', { name: '导入 Claude Code 终端版' });
    await expect.poll(() => importButton.isEnabled()).toBe(true);
    await importButton.click();
    await page.getByRole('heading', { name: '配置已写入，等待客户端重启' }).waitFor();

    const sent = (await calls(page)).filter((call) => call.name !== 'app_status');
    // The very texts the native record tests read: same keys, same order.
    expect(sent[0].name).toBe('discover_models');
    expect(JSON.stringify(sent[0].args.input)).toBe(fixtureText('discovery-input.json'));
    expect(sent.at(-1)?.name).toBe('import_config');
    expect(JSON.stringify(sent.at(-1)?.args.input)).toBe(fixtureText('selection-input.json'));
    expect(await page.getByText('关闭正在运行的 Claude Code。').count()).toBe(1);
    await page.getByRole('button', { name: '配置另一个客户端' }).click();
    await page.getByRole('heading', { name: '选择中转站' }).waitFor();
    expect(pageErrors(page)).toEqual([]);
    await page.context().close();
  });

  it('keeps the key out of the page’s storage and masked until the user shows it', async () => {
    const key = 'sk-guard-4b1f9e';
    const stored = () =>
      page.evaluate(() =>
        [window.localStorage, window.sessionStorage].flatMap((storage) =>
          Object.keys(storage).map((name) => `${name}=${storage.getItem(name)}`),
        ).concat(document.cookie),
      );
    const page = await openPage(session.browser(), session.origin());
    await toKeyStep(page, 'Codex');
    const field = page.getByLabel('API Key');
    expect(await field.getAttribute('type')).toBe('password');
    await fetchModels(page, key);
    expect((await stored()).filter((entry) => entry.includes(key))).toEqual([]);
    await page.getByRole('button', { name: '上一步' }).click();
    expect(await field.inputValue()).toBe(key);
    expect(await field.getAttribute('type')).toBe('password');
    await page.getByRole('button', { name: '显示密钥' }).click();
    expect(await field.getAttribute('type')).toBe('text');
    await page.getByRole('button', { name: '隐藏密钥' }).click();
    expect(await field.getAttribute('type')).toBe('password');
    await page.getByRole('button', { name: '获取可用模型' }).click();
    await page.getByLabel('导入 gpt-5').check({ force: true });
    const importButton = page.getByRole('button', { name: '导入 Codex 桌面版' });
    await expect.poll(() => importButton.isEnabled()).toBe(true);
    await importButton.click();
    await page.getByRole('heading', { name: '配置已写入，等待客户端重启' }).waitFor();
    expect((await stored()).filter((entry) => entry.includes(key))).toEqual([]);
    expect((await calls(page)).find((call) => call.name === 'discover_models')?.args).toMatchObject({ input: { apiKey: key } });
    await page.context().close();
  });

  it('walks a Codex edition and sends its web search setting', async () => {
    const page = await openPage(session.browser(), session.origin(), {
      scenario: scenarioWith((scenario) => {
        scenario.answers.discover_models = { ok: { ...fixture<object>('discovery-result.json'), client: 'codex' } };
        scenario.answers.import_config = { ok: { ...fixture<object>('import-result.json'), client: 'codex' } };
      }),
    });
    await toKeyStep(page, 'Codex', /^终端版/);
    await fetchModels(page);
    // The Codex editions ignore the relay's Messages verdicts.
    await page.getByLabel('导入 claude-opus-4-1').check({ force: true });
    await page.getByLabel('联网搜索').selectOption('live');
    await expect.poll(() => page.getByRole('button', { name: '导入 Codex 终端版' }).isEnabled()).toBe(true);
    await page.getByRole('button', { name: '导入 Codex 终端版' }).click();
    await page.getByRole('heading', { name: '配置已写入，等待客户端重启' }).waitFor();
    const imported = (await calls(page)).find((call) => call.name === 'import_config');
    expect(imported?.args).toEqual({
      input: {
        discoveryId: '1765700000000000000-1',
        selectedModels: ['claude-opus-4-1'],
        defaultModel: 'claude-opus-4-1',
        toolSearch: 'auto',
        options: { claudeModels: {}, artifactMode: 'preserve', webSearch: 'live' },
      },
    });
    await page.context().close();
  });

  it('shows a blocked preview as an alert and keeps the import disabled', async () => {
    const page = await openPage(session.browser(), session.origin(), {
      scenario: scenarioWith((scenario) => {
        scenario.answers.preview_config = { ok: { ...fixture<object>('preview-report.json'), blocked: '线路不支持 Responses 接口。' } };
      }),
    });
    await toKeyStep(page, 'Codex');
    await fetchModels(page);
    await page.getByLabel('导入 gpt-5').check({ force: true });
    await page.getByRole('alert').filter({ hasText: '线路不支持 Responses 接口。' }).waitFor();
    expect(await page.getByRole('button', { name: '导入 Codex 桌面版' }).isDisabled()).toBe(true);
    await page.context().close();
  });

  it('keeps a client with an interrupted import from being imported', async () => {
    const page = await openPage(session.browser(), session.origin());
    await toKeyStep(page, 'Claude', /^终端版/);
    await page.getByText('上次导入被中断，请先通过下方入口恢复配置。').waitFor();
    await fetchModels(page);
    await page.getByLabel('导入 claude-sonnet-4-5').check({ force: true });
    await page.getByText('将写入 1 个模型，默认 claude-sonnet-4-5。').waitFor();
    expect(await page.getByRole('button', { name: '导入 Claude Code 终端版' }).isDisabled()).toBe(true);
    await page.context().close();
  });

  it('restores a client whose file changed after the import only with the tick', async () => {
    const page = await openPage(session.browser(), session.origin());
    await page.getByRole('button', { name: '下一步' }).click();
    await page.getByRole('radio', { name: /^Claude/ }).check({ force: true });
    await page.getByRole('radio', { name: /^终端版/ }).check({ force: true });
    await page.getByRole('button', { name: '恢复 Claude Code 终端版 配置' }).click();
    const dialog = page.getByRole('dialog', { name: '恢复原配置' });
    await dialog.getByLabel('选择客户端').waitFor();
    expect(await dialog.getByLabel('选择客户端').inputValue()).toBe('claude');
    const restore = dialog.getByRole('button', { name: '恢复', exact: true });
    expect(await restore.isDisabled()).toBe(true);
    await dialog.getByLabel('同时撤销导入后的配置改动').check({ force: true });
    await restore.click();
    await dialog.getByText('重新打开 Claude Code · 终端 即可生效。').waitFor();
    expect((await calls(page)).find((call) => call.name === 'restore_config')?.args).toEqual({
      client: 'claude',
      reviewId: 'review-claude-1',
      overwriteModified: true,
    });
    await dialog.getByRole('button', { name: '完成' }).click();
    await page.getByText('已恢复 Claude Code · 终端 导入前的配置。').waitFor();
    await page.context().close();
  });
});
