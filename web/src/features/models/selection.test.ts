import { describe, expect, it } from 'vitest';
import type { DiscoveryResult } from '../../lib/records';
import { fixture } from '../../testing/fixtures';
import { effectiveSetupOptions } from './options';
import { bulkChoice, isModelAllowedForEdition, isSelectable, normalizeSelection, toggleModel, visibleModels } from './selection';

describe('selection rules', () => {
  it('makes the first checked model the default and hands it on when unchecked', () => {
    let selection = { ids: [] as string[], defaultId: '' };
    selection = toggleModel(selection, 'a', true);
    selection = toggleModel(selection, 'b', true);
    selection = toggleModel(selection, 'c', true);
    expect(selection).toEqual({ ids: ['a', 'b', 'c'], defaultId: 'a' });
    selection = toggleModel({ ...selection, defaultId: 'c' }, 'a', false);
    expect(selection).toEqual({ ids: ['b', 'c'], defaultId: 'c' });
    selection = toggleModel(selection, 'c', false);
    expect(selection).toEqual({ ids: ['b'], defaultId: 'b' });
    expect(toggleModel(selection, 'b', false)).toEqual({ ids: [], defaultId: '' });
  });

  it('drops repeats and keeps at most 200', () => {
    const ids = Array.from({ length: 205 }, (_, index) => `m${index}`);
    const selection = normalizeSelection({ ids: [], defaultId: 'm204' }, ['m0', 'm0', ...ids]);
    expect(selection.ids).toHaveLength(200);
    expect(selection.ids[199]).toBe('m199');
    expect(selection.defaultId).toBe('m0');
  });

  it('bulk-selects the visible selectable models, never past 200, and then offers to undo', () => {
    const full = normalizeSelection({ ids: [], defaultId: '' }, Array.from({ length: 200 }, (_, index) => `m${index}`));
    const more = bulkChoice(full, ['x', 'y'], false);
    expect(more.label).toBe('全选');
    expect(more.apply().ids).toEqual(full.ids);

    const some = { ids: ['b'], defaultId: 'b' };
    const search = bulkChoice(some, ['a', 'b'], true);
    expect(search.label).toBe('选择搜索结果');
    const chosen = search.apply();
    expect(chosen).toEqual({ ids: ['b', 'a'], defaultId: 'b' });
    const undo = bulkChoice(chosen, ['a', 'b'], true);
    expect(undo.label).toBe('取消选择');
    expect(undo.apply()).toEqual({ ids: [], defaultId: '' });
    expect(bulkChoice(some, [], false).enabled).toBe(false);
  });

  it('searches id and name, ignoring case and surrounding blanks', () => {
    const models = [
      { id: 'gpt-5', name: 'GPT-5' },
      { id: 'claude-x', name: 'Sonnet Fast' },
    ];
    expect(visibleModels(models, '  SONNET ').map((model) => model.id)).toEqual(['claude-x']);
    expect(visibleModels(models, '')).toEqual(models);
    expect(visibleModels(models, 'zzz')).toEqual([]);
  });
});

describe('which models an edition can take', () => {
  it.each([
    ['codex', 'GPT-Image-1', false],
    ['codex', 'gpt-image', false],
    ['codex', 'dall-e-3', false],
    ['codex', 'dall-ezzz', true],
    ['claude', 'Whisper-1', false],
    ['claude', 'tts-1-hd', false],
    ['claude', 'text-embedding-3-large', false],
    ['codex-desktop', 'sora-2', false],
    ['codex', 'gpt-5', true],
    ['claude', 'gpt-5', true],
    ['claude-desktop', 'gpt-5', false],
    ['claude-desktop', 'claude-sonnet-4-5', true],
    ['claude-desktop', 'Anthropic/Claude-Opus-4-1', true],
    ['claude-desktop', 'claude-fable-1', true],
    ['claude-desktop', 'claude-sonnet-4[1m]', false],
    ['claude-desktop', 'claude-sonnet-', false],
    ['claude-desktop', 'openai/claude-sonnet-4', false],
  ] as const)('%s with %s: %s', (edition, id, allowed) => {
    expect(isModelAllowedForEdition(edition, id)).toBe(allowed);
  });

  it('refuses a model whose messages route is unsupported for Claude editions only', () => {
    const discovery = fixture<DiscoveryResult>('discovery-result.json');
    expect(isSelectable('claude', discovery, 'claude-opus-4-1')).toBe(false);
    expect(isSelectable('claude-vscode', discovery, 'claude-opus-4-1')).toBe(false);
    expect(isSelectable('codex', discovery, 'claude-opus-4-1')).toBe(true);
    expect(isSelectable('claude', discovery, 'gpt-5')).toBe(true);
    expect(isSelectable('claude', { ...discovery, capabilities: undefined }, 'claude-opus-4-1')).toBe(true);
  });
});

describe('effectiveSetupOptions', () => {
  const raw = {
    claudeModels: { sonnet: 'a', opus: 'gone', subagent: 'b', writer: 'a' },
    artifactMode: 'disabled' as const,
    webSearch: 'live' as const,
  };

  it.each([
    ['codex', { claudeModels: {}, artifactMode: 'preserve', webSearch: 'live' }],
    ['codex-desktop', { claudeModels: {}, artifactMode: 'preserve', webSearch: 'live' }],
    ['claude-desktop', { claudeModels: {}, artifactMode: 'preserve', webSearch: 'preserve' }],
    ['claude', { claudeModels: { sonnet: 'a', subagent: 'b' }, artifactMode: 'disabled', webSearch: 'preserve' }],
    ['claude-vscode', { claudeModels: { sonnet: 'a', subagent: 'b' }, artifactMode: 'disabled', webSearch: 'preserve' }],
  ] as const)('for %s', (edition, expected) => {
    expect(effectiveSetupOptions(edition, ['a', 'b'], raw)).toEqual(expected);
  });
});
