// Feedback notices: errors and blocking notes as alerts, confirmations as polite status.
import type { ReactNode } from 'react';
import { Check, CircleAlert } from 'lucide-react';

// `textId` names the text, for a container that is labelled by its notices.
export function ErrorNotice({ children, action, textId }: { children: ReactNode; action?: ReactNode; textId?: string }) {
  return (
    <div className="notice notice--error" role="alert">
      <CircleAlert size={17} aria-hidden="true" className="notice__icon" />
      <div className="notice__text" id={textId}>
        {children}
      </div>
      {action}
    </div>
  );
}

export function SuccessNotice({ children, textId }: { children: ReactNode; textId?: string }) {
  return (
    <div className="notice notice--success" role="status">
      <Check size={17} aria-hidden="true" className="notice__icon" />
      <div className="notice__text" id={textId}>
        {children}
      </div>
    </div>
  );
}
