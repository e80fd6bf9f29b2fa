// The card's row of buttons: back and the step's own action, or after an import the way on to
// another client.
import type { ReactNode, RefObject } from 'react';
import { ArrowLeft, ArrowRight, ShieldCheck } from 'lucide-react';
import { STATION_STEP } from './steps';

interface WizardActionsProps {
  step: number;
  busy: boolean;
  showingResult: boolean;
  onBack: () => void;
  onConfigureAnother: () => void;
  // The step's own action, after the back button.
  children: ReactNode;
  // Set to the back button, and after an import to the way on to another client.
  backRef: RefObject<HTMLButtonElement>;
  actionRef: RefObject<HTMLButtonElement>;
}

export function WizardActions(props: WizardActionsProps) {
  const { step, busy, showingResult, onBack, onConfigureAnother, children, backRef, actionRef } = props;
  if (showingResult) {
    return (
      <div className="card-actions">
        <span className="card-actions__hint">
          <ShieldCheck size={15} aria-hidden="true" />
          原配置已备份
        </span>
        <button type="button" ref={actionRef} className="primary-button" onClick={onConfigureAnother}>
          配置另一个客户端
          <ArrowRight size={16} aria-hidden="true" />
        </button>
      </div>
    );
  }
  return (
    <div className="card-actions">
      {step === STATION_STEP ? (
        <span className="card-actions__hint">每次连接只使用一个中转站</span>
      ) : (
        <button type="button" ref={backRef} className="secondary-button" disabled={busy} onClick={onBack}>
          <ArrowLeft size={16} aria-hidden="true" />
          上一步
        </button>
      )}
      {children}
    </div>
  );
}
