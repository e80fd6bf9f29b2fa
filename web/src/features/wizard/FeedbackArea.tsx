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
  return (
    <div className="feedback">
      {pending && <ErrorNotice>上次导入被中断，请先通过下方入口恢复配置。</ErrorNotice>}
      {error && (
        <ErrorNotice
          action={
            <button type="button" className="icon-button icon-button--small" aria-label="关闭提示" onClick={onDismissError}>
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
