// The wizard's fourth step: search, check and mark the default among the discovered models.
import { useRef } from 'react';
import { Search } from 'lucide-react';
import { productOf, type Client, type DiscoveryResult } from '../../lib/records';
import { focusInView } from '../../lib/reveal';
import { CapabilityReview } from './CapabilityReview';
import { bulkChoice, isSelectable, MAX_SELECTED_MODELS, normalizeSelection, toggleModel, visibleModels } from './selection';
import type { ModelChoices } from './useModelSelection';

interface ModelStepProps {
  edition: Client;
  discovery: DiscoveryResult;
  models: ModelChoices;
  busy: boolean;
}

export function ModelStep({ edition, discovery, models, busy }: ModelStepProps) {
  const { selection, search, setSelection, setSearch } = models;
  const product = productOf(edition);
  const visible = visibleModels(discovery.models, search);
  const selectable = (id: string) => isSelectable(edition, discovery, id);
  const searching = search.trim() !== '';
  const bulk = bulkChoice(
    selection,
    visible.filter((model) => selectable(model.id)).map((model) => model.id),
    searching,
  );
  const full = selection.ids.length >= MAX_SELECTED_MODELS;
  const searchRef = useRef<HTMLInputElement>(null);

  // "清空搜索" goes with the empty result; the focus goes back to the search instead of the page body.
  function clearSearch() {
    setSearch('');
    focusInView(searchRef.current);
  }

  return (
    <div className="model-step">
      <div className="model-toolbar">
        <div className="search-field">
          <Search size={16} aria-hidden="true" className="search-field__icon" />
          <input
            ref={searchRef}
            type="search"
            className="text-field search-field__input"
            aria-label="搜索模型"
            placeholder="搜索模型名称…"
            autoComplete="off"
            value={search}
            disabled={busy}
            onChange={(event) => setSearch(event.target.value)}
          />
        </div>
        <span className="model-toolbar__count">{discovery.models.length} 个模型</span>
      </div>
      <div className="model-list-head">
        <span className="model-list-head__title">{searching ? `找到 ${visible.length} 个` : '可用模型'}</span>
        <button
          type="button"
          className="text-button"
          disabled={busy || !bulk.enabled}
          onClick={() => setSelection(bulk.apply())}
        >
          {bulk.label}
        </button>
      </div>
      <div className="model-list" role="group" aria-label="勾选要导入的模型">
        {visible.length === 0 ? (
          <div className="model-list__empty">
            <Search size={20} aria-hidden="true" />
            <span>没有找到匹配的模型</span>
            <button type="button" className="text-button" onClick={clearSearch}>
              清空搜索
            </button>
          </div>
        ) : (
          visible.map((model) => {
            const checked = selection.ids.includes(model.id);
            const allowed = selectable(model.id);
            const isDefault = selection.defaultId === model.id;
            return (
              <div key={model.id} className={`model-row${checked ? ' model-row--chosen' : ''}`}>
                <label className="model-row__choice">
                  <input
                    type="checkbox"
                    className="checkbox"
                    aria-label={`导入 ${model.id}`}
                    checked={checked}
                    disabled={!allowed || busy || (!checked && full)}
                    onChange={(event) => setSelection(toggleModel(selection, model.id, event.target.checked))}
                  />
                  <span className="model-row__text">
                    <strong className="model-row__name">{model.name}</strong>
                    {model.name !== model.id && <span className="model-row__id mono">{model.id}</span>}
                    {!allowed && <span className="model-row__note">不兼容此入口</span>}
                  </span>
                </label>
                {checked && (
                  <button
                    type="button"
                    className={`default-button${isDefault ? ' default-button--on' : ''}`}
                    aria-label={`将 ${model.id} 设为默认模型`}
                    aria-pressed={isDefault}
                    disabled={busy}
                    onClick={() => setSelection(normalizeSelection({ ...selection, defaultId: model.id }, selection.ids))}
                  >
                    {isDefault ? (
                      <>
                        <span className="default-button__dot" aria-hidden="true" />
                        默认模型
                      </>
                    ) : (
                      '设为默认'
                    )}
                  </button>
                )}
              </div>
            );
          })
        )}
      </div>
      <div className="selection-summary" aria-live="polite">
        <span>
          已选择 <span className="selection-summary__count">{selection.ids.length}</span> 个模型
          {full && '（已达上限）'}
        </span>
        <span className="selection-summary__default">
          {selection.ids.length === 0 ? (
            '请至少勾选一个'
          ) : (
            <>
              默认：<span className="mono selection-summary__id" title={selection.defaultId}>{selection.defaultId}</span>
            </>
          )}
        </span>
      </div>
      {selection.ids.length > 0 && <CapabilityReview edition={edition} models={models} busy={busy} />}
      <p className="fine-print">
        模型列表来自当前密钥，实际调用需中转站支持 {product === 'codex' ? 'Responses' : 'Messages'} 接口。
      </p>
    </div>
  );
}
