// Setup options: what the user last chose (raw) and what each edition shows and sends (effective).
import type { ArtifactMode, Client, SetupOptions, ToolSearchMode, WebSearchMode } from '../../lib/records';

export const DEFAULT_SETUP_OPTIONS: SetupOptions = { claudeModels: {}, artifactMode: 'preserve', webSearch: 'preserve' };

export const TOOL_SEARCH_CHOICES: readonly { value: ToolSearchMode; text: string }[] = [
  { value: 'auto', text: '自动（已验证支持时开启）' },
  { value: 'disabled', text: '关闭' },
  { value: 'enabled', text: '手动开启' },
];

export const WEB_SEARCH_CHOICES: readonly { value: WebSearchMode; text: string }[] = [
  { value: 'preserve', text: '保留现有设置（首次默认关闭）' },
  { value: 'disabled', text: '关闭' },
  { value: 'cached', text: '缓存搜索' },
  { value: 'live', text: '实时搜索' },
];

export const ARTIFACT_CHOICES: readonly { value: ArtifactMode; text: string }[] = [
  { value: 'preserve', text: '保留现有设置' },
  { value: 'disabled', text: '禁用（严格工具格式兼容）' },
  { value: 'enabled', text: '允许' },
];

export const CLAUDE_ROLES: readonly { key: string; label: string; empty: string }[] = [
  { key: 'haiku', label: '轻量后台任务 / Haiku', empty: '自动匹配已选模型' },
  { key: 'sonnet', label: 'Sonnet 别名', empty: '自动匹配已选模型' },
  { key: 'opus', label: 'Opus 别名', empty: '自动匹配已选模型' },
  { key: 'fable', label: 'Fable 别名', empty: '自动匹配已选模型' },
  { key: 'subagent', label: '子代理模型', empty: '遵循子代理 / 当前会话' },
];

export function effectiveSetupOptions(edition: Client, selectedIds: readonly string[], raw: SetupOptions): SetupOptions {
  if (edition === 'codex' || edition === 'codex-desktop') {
    return { claudeModels: {}, artifactMode: 'preserve', webSearch: raw.webSearch };
  }
  if (edition === 'claude-desktop') return { ...DEFAULT_SETUP_OPTIONS, claudeModels: {} };
  const claudeModels: Record<string, string> = {};
  // Sorted by role, as the native side keeps them.
  for (const role of Object.keys(raw.claudeModels).sort()) {
    const model = raw.claudeModels[role];
    if (CLAUDE_ROLES.some((entry) => entry.key === role) && selectedIds.includes(model)) claudeModels[role] = model;
  }
  return { claudeModels, artifactMode: raw.artifactMode, webSearch: 'preserve' };
}
