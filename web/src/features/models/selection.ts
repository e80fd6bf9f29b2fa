// Which models an edition can take, and the selection rules: distinct ids in the order added, at
// most 200, the default always one of them.
import { productOf, type Client, type DiscoveryResult, type ModelInfo } from '../../lib/records';

export const MAX_SELECTED_MODELS = 200;

export interface ModelSelection {
  ids: string[];
  defaultId: string;
}

export const EMPTY_SELECTION: ModelSelection = { ids: [], defaultId: '' };

// Image, speech, embedding and video models.
const NEVER_ALLOWED = /^(?:(?:gpt-image|dall-e)(?:-|$)|whisper-|tts-|text-embedding-|sora-)/i;
const CLAUDE_FAMILY = /^(?:anthropic\/)?claude-(?:sonnet|opus|haiku|fable)-[^[]+$/i;

export function isModelAllowedForEdition(edition: Client, id: string): boolean {
  if (NEVER_ALLOWED.test(id)) return false;
  if (edition === 'claude-desktop') return CLAUDE_FAMILY.test(id);
  return true;
}

export function isSelectable(edition: Client, discovery: DiscoveryResult, id: string): boolean {
  if (!isModelAllowedForEdition(edition, id)) return false;
  if (productOf(edition) !== 'claude') return true;
  return discovery.capabilities?.models?.[id]?.messages?.status !== 'unsupported';
}

export function normalizeSelection(current: ModelSelection, ids: readonly string[]): ModelSelection {
  const kept = [...new Set(ids)].slice(0, MAX_SELECTED_MODELS);
  const defaultId = kept.includes(current.defaultId) ? current.defaultId : (kept[0] ?? '');
  return { ids: kept, defaultId };
}

export function toggleModel(selection: ModelSelection, id: string, checked: boolean): ModelSelection {
  const ids = checked ? [...selection.ids, id] : selection.ids.filter((entry) => entry !== id);
  return normalizeSelection(selection, ids);
}

export function visibleModels(models: readonly ModelInfo[], search: string): ModelInfo[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...models];
  return models.filter((model) => `${model.id} ${model.name}`.toLowerCase().includes(needle));
}

export type BulkChoice = { label: '取消选择' | '选择搜索结果' | '全选'; apply: () => ModelSelection; enabled: boolean };

// The bulk button works on the visible models that can be checked.
export function bulkChoice(selection: ModelSelection, selectableVisible: readonly string[], searching: boolean): BulkChoice {
  const allSelected = selectableVisible.length > 0 && selectableVisible.every((id) => selection.ids.includes(id));
  if (allSelected) {
    return {
      label: '取消选择',
      enabled: true,
      apply: () => normalizeSelection(selection, selection.ids.filter((id) => !selectableVisible.includes(id))),
    };
  }
  return {
    label: searching ? '选择搜索结果' : '全选',
    enabled: selectableVisible.length > 0,
    apply: () => normalizeSelection(selection, [...selection.ids, ...selectableVisible]),
  };
}
