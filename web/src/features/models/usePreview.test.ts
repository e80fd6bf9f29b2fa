import { act, renderHook } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PreviewReport, SelectionInput } from '../../lib/records';
import { fakeBridge } from '../../testing/bridgeMock';
import { fixture } from '../../testing/fixtures';
import { usePreview } from './usePreview';

vi.mock('../../lib/bridge', () => import('../../testing/bridgeMock'));

const input: SelectionInput = {
  discoveryId: 'd-1',
  selectedModels: ['a', 'b'],
  defaultModel: 'a',
  toolSearch: 'auto',
  options: { claudeModels: { opus: 'b' }, artifactMode: 'preserve', webSearch: 'preserve' },
};

interface Held {
  input: SelectionInput;
  resolve: (report: PreviewReport) => void;
  reject: (reason: unknown) => void;
}

// The native side's answers wait until the test gives them, in any order.
let held: Held[] = [];

const report = (summary: string): PreviewReport => ({ ...fixture<PreviewReport>('preview-report.json'), summary });
const wait = (ms: number) => act(async () => vi.advanceTimersByTime(ms));

// As the page runs it: in StrictMode, which runs every effect twice at mount.
function renderPreview(first: SelectionInput | null) {
  const hook = renderHook(({ shown }: { shown: SelectionInput | null }) => usePreview(shown), {
    initialProps: { shown: first },
    wrapper: StrictMode,
  });
  return { ...hook, show: (shown: SelectionInput | null) => hook.rerender({ shown }) };
}

beforeEach(() => {
  fakeBridge.reset();
  held = [];
  fakeBridge.handlers.preview_config = (args) =>
    new Promise((resolve, reject) => held.push({ input: args.input as SelectionInput, resolve, reject }));
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('usePreview', () => {
  it('asks once, 150 ms after the last change, for exactly what is shown', async () => {
    const { result, show } = renderPreview(input);
    await wait(149);
    show({ ...input, defaultModel: 'b' });
    await wait(149);
    expect(held).toHaveLength(0);
    await wait(1);
    expect(held.map((entry) => entry.input)).toEqual([{ ...input, defaultModel: 'b' }]);
    expect(result.current.report).toBeNull();
    await act(async () => held[0].resolve(report('默认 b')));
    expect(result.current.report?.summary).toBe('默认 b');
  });

  it('asks nothing while there is nothing to preview, nor again for an equal input built afresh', async () => {
    const { result, show } = renderPreview(null);
    await wait(500);
    expect(held).toHaveLength(0);
    show(input);
    await wait(150);
    await act(async () => held[0].resolve(report('两个模型')));
    show(structuredClone(input));
    await wait(500);
    expect(held).toHaveLength(1);
    expect(result.current.report?.summary).toBe('两个模型');
  });

  // A change the hook missed would show the old preview and let the import run on it.
  it.each([
    ['default model', { defaultModel: 'b' }],
    ['model for a role', { options: { ...input.options, claudeModels: { opus: 'a' } } }],
    ['field the input gains later', { reasoningEffort: 'high' }],
  ])('drops the shown preview and asks again for another %s', async (_name, change) => {
    const changed = { ...input, ...change } as SelectionInput;
    const { result, show } = renderPreview(input);
    await wait(150);
    await act(async () => held[0].resolve(report('旧的')));
    show(changed);
    expect(result.current.report).toBeNull();
    await wait(150);
    expect(held.map((entry) => entry.input)).toEqual([input, changed]);
  });

  it.each([
    ['an answer', (older: Held) => older.resolve(report('旧的'))],
    ['a rejection', (older: Held) => older.reject('旧的失败。')],
  ])('keeps the newer answer when the older question gets %s after it', async (_name, answerOlder) => {
    const { result, show } = renderPreview(input);
    await wait(150);
    show({ ...input, defaultModel: 'b' });
    await wait(150);
    await act(async () => held[1].resolve(report('新的')));
    await act(async () => answerOlder(held[0]));
    expect(result.current.report?.summary).toBe('新的');
    expect(result.current.error).toBeNull();
  });

  it('shows the last answer again when the user comes back to its input', async () => {
    const { result, show } = renderPreview(input);
    await wait(150);
    await act(async () => held[0].resolve(report('两个模型')));
    show({ ...input, selectedModels: ['a'] });
    await wait(150);
    expect(result.current.report).toBeNull();
    show(input);
    expect(result.current.report?.summary).toBe('两个模型');
  });

  it.each([
    ['a text', '线路暂时不可用。', '线路暂时不可用。'],
    ['anything else', 42, '无法检查导入设置，请重新获取模型。'],
  ])('shows the text of a rejection with %s', async (_name, reason, text) => {
    const { result } = renderPreview(input);
    await wait(150);
    await act(async () => held[0].reject(reason));
    expect(result.current.report).toBeNull();
    expect(result.current.error).toBe(text);
  });
});
