import type { MouseEvent } from 'react';
import { X } from 'lucide-react';
import { ErrorNotice, SuccessNotice } from '../../components/Notice';

interface FeedbackAreaProps {
  pending: boolean;
  error: string;
  restoredEditionName: string | null;
  onDismissError: () => void;
}

export function FeedbackArea({ pending, error, restoredEditionName, onDismissError }: FeedbackAreaProps) {
  if (!pending && !error && restoredEditionName === null) return null;

  // The close button goes with the notice; the focus moves on to the card's next control instead
  // of falling to the page body.
  function dismiss(event: MouseEvent<HTMLButtonElement>) {
    const button = event.currentTarget;
    const active = document.activeElement;
    const next = button.closest('.wizard-card')?.querySelector<HTMLElement>('.card-actions button:not(:disabled)');
    onDismissError();
    if (active === button || active === null || active === document.body) next?.focus({ preventScroll: true });
  }

  return (
    <div className="feedback">
      {pending && <ErrorNotice>上次导入被中断，请先通过下方入口恢复配置。</ErrorNotice>}
      {error && (
        <ErrorNotice
          action={
            <button type="button" className="icon-button icon-button--small" aria-label="关闭提示" onClick={dismiss}>
              <X size={15} aria-hidden="true" />
            </button>
          }
        >
          {error}
        </ErrorNotice>
      )}
      {restoredEditionName !== null && <SuccessNotice>已恢复 {restoredEditionName} 导入前的配置。</SuccessNotice>}
    </div>
  );
}
