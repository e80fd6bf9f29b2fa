// The wizard's third step: the key, and where it will be sent.
import { useId, useRef, type FormEvent, type RefObject } from 'react';
import { ArrowRight, Earth, Eye, EyeOff, KeyRound, LockKeyhole } from 'lucide-react';
import { BrandIcon } from '../../components/BrandIcon';
import { ClientIcon } from '../../components/ClientIcon';
import { useBusyFocus } from '../../components/useBusyFocus';
import type { Client } from '../../lib/records';
import { editionOf } from './editions';

export interface RouteStation {
  name: string;
  address: string;
  builtin: boolean;
}

interface ApiKeyStepProps {
  station: RouteStation;
  edition: Client;
  apiKey: string;
  keyVisible: boolean;
  busy: boolean;
  // Holds the focus while the fetch has the form's controls disabled.
  busyFocus: RefObject<HTMLElement>;
  onKeyChange: (key: string) => void;
  onToggleVisible: () => void;
  onSubmit: () => void;
}

// The form's controls, and the step's button outside the form that submits it.
function inKeyForm(active: Element, field: HTMLInputElement | null): boolean {
  const form = field?.form ?? null;
  return form?.contains(active) === true || (form !== null && active instanceof HTMLButtonElement && active.form === form);
}

export function ApiKeyStep(props: ApiKeyStepProps) {
  const { station, edition, apiKey, keyVisible, busy, busyFocus } = props;
  const fieldId = useId();
  const destinationId = useId();
  const fieldRef = useRef<HTMLInputElement>(null);

  // While the models are fetched the focus waits on the step, and comes back to the key when the
  // fetch fails (a success leaves the step).
  useBusyFocus(busy ? 'fetching' : null, { holder: busyFocus, control: fieldRef, displaced: inKeyForm });

  function submit(event: FormEvent) {
    event.preventDefault();
    props.onSubmit();
  }
  return (
    <form id="key-form" className="key-step" onSubmit={submit}>
      <div className="route-line">
        <span className="route-line__end">
          {station.builtin ? <BrandIcon className="route-line__logo" /> : <Earth size={18} aria-hidden="true" />}
          <span className="route-line__name">{station.name}</span>
        </span>
        <ArrowRight size={16} aria-hidden="true" className="route-line__arrow" />
        <span className="route-line__end">
          <ClientIcon edition={edition} size={20} />
          <span className="route-line__name">{editionOf(edition).name}</span>
        </span>
      </div>
      <label htmlFor={fieldId} className="field-label">
        API Key
      </label>
      <div className="key-field">
        <KeyRound size={17} aria-hidden="true" className="key-field__icon" />
        <input
          id={fieldId}
          ref={fieldRef}
          className="text-field key-field__input"
          type={keyVisible ? 'text' : 'password'}
          value={apiKey}
          placeholder="粘贴你的 API 密钥"
          autoComplete="off"
          autoCapitalize="off"
          spellCheck={false}
          maxLength={4096}
          disabled={busy}
          aria-describedby={destinationId}
          onChange={(event) => props.onKeyChange(event.target.value)}
        />
        <button
          type="button"
          className="icon-button key-field__toggle"
          aria-label={keyVisible ? '隐藏密钥' : '显示密钥'}
          aria-pressed={keyVisible}
          disabled={busy}
          onClick={props.onToggleVisible}
        >
          {keyVisible ? <EyeOff size={17} aria-hidden="true" /> : <Eye size={17} aria-hidden="true" />}
        </button>
      </div>
      <p id={destinationId} className="destination">
        <LockKeyhole size={14} aria-hidden="true" />
        <span>
          密钥仅发送至 <strong>{station.address}</strong>
        </span>
      </p>
      <p className="next-note">
        <span className="badge badge--soft">下一步</span>
        <span>
          读取当前密钥的模型列表，
          <br />
          由你决定导入哪些模型。
        </span>
      </p>
    </form>
  );
}
