// The wizard's second step: the product, then the edition the user actually runs.
import { useRef, type RefObject } from 'react';
import { Check } from 'lucide-react';
import { ClientIcon } from '../../components/ClientIcon';
import { useBusyFocus } from '../../components/useBusyFocus';
import { productOf, type Client, type ClientStatus } from '../../lib/records';
import { EDITIONS, PRODUCTS, editionOf } from './editions';

interface ClientStepProps {
  edition: Client;
  status: ClientStatus | undefined;
  // The last status check failed and none runs now.
  checkFailed: boolean;
  onCheckAgain: () => void;
  // Holds the focus while "重新检查" is gone during the check it started.
  busyFocus: RefObject<HTMLElement>;
  // The card's way on to the next step, which takes the focus after a check that succeeded.
  nextControl: RefObject<HTMLElement>;
  inShell: boolean;
  busy: boolean;
  onSelectEdition: (edition: Client) => void;
}

function detectionText(edition: Client, status: ClientStatus | undefined, checkFailed: boolean, inShell: boolean): string {
  if (!inShell) return '桌面应用会自动检测安装情况';
  if (!status) return checkFailed ? '客户端检查失败' : '正在检查客户端…';
  if (status.compatibility.installed) {
    const version = status.compatibility.version;
    return `已检测到 ${editionOf(edition).name}${version ? ` ${version}` : ''}`;
  }
  return '未在常用位置检测到，可先保存配置';
}

// Nothing else on the step is disabled by a check: only a focus the removed button dropped waits.
const onlyALostFocus = () => false;

export function ClientStep(props: ClientStepProps) {
  const { edition, status, checkFailed, onCheckAgain, inShell, busy, busyFocus, nextControl, onSelectEdition } = props;
  const product = productOf(edition);
  const installed = status?.compatibility.installed === true;
  const blocked = status?.compatibility.blocked;
  const warnings = status?.compatibility.warnings ?? [];
  const checkAgainRef = useRef<HTMLButtonElement>(null);
  const checking = inShell && !status && !checkFailed;

  // "重新检查" goes while its check runs and would drop the focus on the page body: the focus waits
  // on the step's heading, then comes back to the button when the check failed again, or goes on
  // to the card's next step when it succeeded.
  useBusyFocus(checking ? 'checking' : null, {
    holder: busyFocus,
    control: checkAgainRef,
    displaced: onlyALostFocus,
    handOn: nextControl,
  });

  return (
    <div className="client-step">
      <fieldset className="product-cards" disabled={busy}>
        <legend className="visually-hidden">选择客户端</legend>
        {PRODUCTS.map((card) => (
          <label key={card.id} className={`product-card${card.id === product ? ' product-card--chosen' : ''}`}>
            <input
              type="radio"
              name="product"
              className="visually-hidden"
              checked={card.id === product}
              onChange={() => onSelectEdition(card.firstEdition)}
            />
            <span className="product-card__icon">
              <ClientIcon edition={card.firstEdition} size={27} />
            </span>
            <span className="product-card__text">
              <span className="product-card__name">{card.name}</span>
              <span className="product-card__maker">{card.maker}</span>
              <span className="product-card__hint">{card.hint}</span>
            </span>
          </label>
        ))}
      </fieldset>
      <fieldset className="edition-list" disabled={busy}>
        <legend className="edition-list__legend">你使用哪个入口？</legend>
        {EDITIONS.filter((row) => productOf(row.id) === product).map((row) => (
          <label key={row.id} className={`edition-row${row.id === edition ? ' edition-row--chosen' : ''}`}>
            <input
              type="radio"
              name="edition"
              className="visually-hidden"
              checked={row.id === edition}
              onChange={() => onSelectEdition(row.id)}
            />
            <span className="edition-row__text">
              <strong className="edition-row__label">{row.label}</strong>
              <span className="edition-row__hint">{row.hint}</span>
            </span>
            <span className="edition-row__mark" aria-hidden="true">
              {row.id === edition && <Check size={16} />}
            </span>
          </label>
        ))}
      </fieldset>
      <p className="detection">
        <span className={`detection__dot${installed ? ' detection__dot--found' : ''}`} aria-hidden="true" />
        {detectionText(edition, status, checkFailed, inShell)}
        {inShell && !status && checkFailed && (
          <button type="button" ref={checkAgainRef} className="text-button" disabled={busy} onClick={onCheckAgain}>
            重新检查
          </button>
        )}
      </p>
      {blocked && <p className="blocking-note">{blocked}</p>}
      {warnings.length > 0 && (
        <details className="disclosure">
          <summary>查看兼容性说明</summary>
          {warnings.map((warning, index) => (
            <p key={index}>{warning}</p>
          ))}
        </details>
      )}
      <p className="step-note">仅配置本机入口；Claude 网页版、手机端和云端任务不读取本机配置。</p>
    </div>
  );
}
