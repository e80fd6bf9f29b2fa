// The options each edition supports; every change replaces the raw options by the effective ones
// with that change.
import { useId } from 'react';
import type { Client, SetupOptions } from '../../lib/records';
import { ARTIFACT_CHOICES, CLAUDE_ROLES, WEB_SEARCH_CHOICES } from './options';

interface SetupOptionsEditorProps {
  edition: Client;
  selectedIds: string[];
  value: SetupOptions;
  onChange: (options: SetupOptions) => void;
  disabled: boolean;
}

export function Setting({ label, children }: { label: string; children: (id: string) => JSX.Element }) {
  const id = useId();
  return (
    <div className="setting">
      <label htmlFor={id} className="setting__label">
        {label}
      </label>
      {children(id)}
    </div>
  );
}

// A labelled choice list over a fixed table of values and texts.
export function ChoiceSetting<T extends string>(props: {
  label: string;
  value: T;
  choices: readonly { value: T; text: string }[];
  onChange: (value: T) => void;
  disabled: boolean;
}) {
  return (
    <Setting label={props.label}>
      {(id) => (
        <select
          id={id}
          className="select"
          value={props.value}
          disabled={props.disabled}
          onChange={(event) => props.onChange(event.target.value as T)}
        >
          {props.choices.map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.text}
            </option>
          ))}
        </select>
      )}
    </Setting>
  );
}

export function SetupOptionsEditor({ edition, selectedIds, value, onChange, disabled }: SetupOptionsEditorProps) {
  if (edition === 'claude-desktop') return null;
  if (edition === 'codex' || edition === 'codex-desktop') {
    return (
      <ChoiceSetting
        label="联网搜索"
        value={value.webSearch}
        choices={WEB_SEARCH_CHOICES}
        onChange={(webSearch) => onChange({ ...value, webSearch })}
        disabled={disabled}
      />
    );
  }
  return (
    <details className="disclosure advanced">
      <summary>高级设置：用途模型与兼容性</summary>
      <p className="advanced__note">
        自动优先使用唯一勾选的同系列模型；没有明确匹配时使用默认模型。子代理默认遵循自身配置和当前会话。
      </p>
      {CLAUDE_ROLES.map((role) => (
        <Setting key={role.key} label={role.label}>
          {(id) => (
            <select
              id={id}
              className="select"
              value={value.claudeModels[role.key] ?? ''}
              disabled={disabled}
              onChange={(event) => {
                const claudeModels = { ...value.claudeModels };
                if (event.target.value) claudeModels[role.key] = event.target.value;
                else delete claudeModels[role.key];
                onChange({ ...value, claudeModels });
              }}
            >
              <option value="">{role.empty}</option>
              {selectedIds.map((id) => (
                <option key={id} value={id}>
                  {id}
                </option>
              ))}
            </select>
          )}
        </Setting>
      ))}
      <ChoiceSetting
        label="Artifact 工具"
        value={value.artifactMode}
        choices={ARTIFACT_CHOICES}
        onChange={(artifactMode) => onChange({ ...value, artifactMode })}
        disabled={disabled}
      />
      <p className="advanced__note">只有线路拒绝 Artifact 工具格式时才需要禁用；此开关不会关闭 MCP 按需加载。</p>
    </details>
  );
}
