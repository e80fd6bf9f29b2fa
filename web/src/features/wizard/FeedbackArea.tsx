import { useEffect, useId, useRef, type MouseEvent, type RefObject } from 'react';
import { X } from 'lucide-react';
import { ErrorNotice, SuccessNotice } from '../../components/Notice';
import { focusInView, revealWithFocus } from '../../lib/reveal';

interface FeedbackAreaProps {
  pending: boolean;
  error: string;
  // What the last restore did, as the page says it.
  restored: string | null;
  onDismissError: () => void;
  // The card's controls after the messages, in order: dismissing the error hands the focus to the
  // first of them that is enabled.
  afterDismiss: readonly RefObject<HTMLElement>[];
}

export function FeedbackArea({ pending, error, restored, onDismissError, afterDismiss }: FeedbackAreaProps) {
  const ref = useRef<HTMLDivElement>(null);
  const textId = useId();
  // A new message is brought into view, beside the control the focus went back to. In the next
  // frame, once the rest of the change (a new step scrolled to the top) has settled.
  useEffect(() => {
    const area = ref.current;
    if (!area) return undefined;
    const frame = requestAnimationFrame(() => revealWithFocus(area));
    return () => cancelAnimationFrame(frame);
  }, [pending, error, restored]);

  if (!pending && !error && restored === null) return null;

  // The close button goes with the notice; the focus moves on to the card's next control instead
  // of falling to the page body.
  function dismiss(event: MouseEvent<HTMLButtonElement>) {
    const button = event.currentTarget;
    const active = document.activeElement;
    const next = afterDismiss.map((ref) => ref.current).find((control) => control !== null && !control.matches(':disabled'));
    onDismissError();
    if (active === button || active === null || active === document.body) focusInView(next);
  }

  const labelledBy = [pending && `${textId}-pending`, error && `${textId}-error`, restored !== null && `${textId}-restored`];

  // The messages take the focus where they cannot be seen beside the control that took it back; a
  // screen reader then reads them as the group's name.
  return (
    <div className="feedback" ref={ref} tabIndex={-1} role="group" aria-labelledby={labelledBy.filter(Boolean).join(' ')}>
      {pending && <ErrorNotice textId={`${textId}-pending`}>上次导入被中断，请先通过下方入口恢复配置。</ErrorNotice>}
      {error && (
        <ErrorNotice
          textId={`${textId}-error`}
          action={
            <button type="button" className="icon-button icon-button--small" aria-label="关闭提示" onClick={dismiss}>
              <X size={15} aria-hidden="true" />
            </button>
          }
        >
          {error}
        </ErrorNotice>
      )}
      {restored !== null && <SuccessNotice textId={`${textId}-restored`}>{restored}</SuccessNotice>}
    </div>
  );
}
