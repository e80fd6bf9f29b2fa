// Adds or edits one of the user's own stations.
import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { ArrowRight, Earth, Trash2, X } from 'lucide-react';
import { ErrorNotice } from '../../components/Notice';
import { NativeDialog } from '../../components/NativeDialog';
import { rejectionText } from '../../lib/rejection';
import { focusInView } from '../../lib/reveal';
import { checkStation, EXAMPLE_BASE_URL, MAX_BASE_URL, MAX_STATION_NAME, STATION_SAVE_FAILED, type Station } from './stations';

interface StationDialogProps {
  editing: Station | null;
  stations: Station[];
  // False when the station list could not take the station; the dialog then stays open.
  onSave: (station: Station) => boolean;
  onDelete: (id: string) => void;
  onClose: () => void;
  // Where the focus goes when a delete took away the button that opened the dialog.
  fallbackFocus?: () => HTMLElement | null;
}

export function StationDialog({ editing, stations, onSave, onDelete, onClose, fallbackFocus }: StationDialogProps) {
  const titleId = useId();
  const nameId = useId();
  const urlId = useId();
  const [name, setName] = useState(editing?.name ?? '');
  const [baseUrl, setBaseUrl] = useState(editing?.baseUrl ?? '');
  const [error, setError] = useState('');
  const nameRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    focusInView(nameRef.current);
  }, []);

  function submit(event: FormEvent) {
    event.preventDefault();
    try {
      const checked = checkStation({ name, baseUrl }, editing, stations, () => crypto.randomUUID());
      if (!checked.ok) {
        setError(checked.message);
        return;
      }
      if (!onSave(checked.station)) setError(STATION_SAVE_FAILED);
    } catch (failure) {
      setError(rejectionText(failure, STATION_SAVE_FAILED));
    }
  }

  return (
    <NativeDialog className="station-dialog" labelledBy={titleId} onCancel={onClose} fallbackFocus={fallbackFocus}>
      <div className="dialog__head">
        <span className="dialog__emblem" aria-hidden="true">
          <Earth size={20} />
        </span>
        <button type="button" className="icon-button" aria-label="关闭站点设置" onClick={onClose}>
          <X size={18} aria-hidden="true" />
        </button>
      </div>
      <h2 id={titleId} className="dialog__title">
        {editing ? '编辑中转站' : '添加中转站'}
      </h2>
      <p className="dialog__intro">保存名称与 API 地址，方便下次选择。</p>
      <form noValidate onSubmit={submit} className="station-form">
        <label htmlFor={nameId} className="field-label">
          站点名称
        </label>
        <input
          id={nameId}
          ref={nameRef}
          className="text-field"
          value={name}
          placeholder="例如：我的中转站"
          maxLength={MAX_STATION_NAME}
          autoComplete="off"
          onChange={(event) => {
            setName(event.target.value);
            setError('');
          }}
        />
        <label htmlFor={urlId} className="field-label">
          API 地址
        </label>
        <input
          id={urlId}
          type="url"
          className="text-field text-field--mono"
          value={baseUrl}
          placeholder={EXAMPLE_BASE_URL}
          maxLength={MAX_BASE_URL}
          spellCheck={false}
          autoCapitalize="off"
          autoComplete="off"
          onChange={(event) => {
            setBaseUrl(event.target.value);
            setError('');
          }}
        />
        <p className="field-hint">填写服务商提供的 API 基础地址，可包含 /v1。</p>
        {error && <ErrorNotice>{error}</ErrorNotice>}
        {editing && <p className="dialog__note">删除仅移除列表记录，已导入的客户端配置不受影响。</p>}
        <div className="dialog__actions">
          {editing && (
            <button type="button" className="text-button text-button--danger dialog__delete" onClick={() => onDelete(editing.id)}>
              <Trash2 size={16} aria-hidden="true" />
              删除
            </button>
          )}
          <button type="button" className="secondary-button" onClick={onClose}>
            取消
          </button>
          <button type="submit" className="primary-button">
            {editing ? '保存修改' : '保存并选择'}
            <ArrowRight size={16} aria-hidden="true" />
          </button>
        </div>
      </form>
    </NativeDialog>
  );
}
