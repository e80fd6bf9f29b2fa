// Feedback notices: errors and blocking notes as alerts, confirmations as polite status.
import type { ReactNode } from 'react';
import { Check, CircleAlert } from 'lucide-react';

export function ErrorNotice({ children, action }: { children: ReactNode; action?: ReactNode }) {
  return (
    <div className="notice notice--error" role="alert">
      <CircleAlert size={17} aria-hidden="true" className="notice__icon" />
      <div className="notice__text">{children}</div>
      {action}
    </div>
  );
}

export function SuccessNotice({ children }: { children: ReactNode }) {
  return (
    <div className="notice notice--success" role="status">
      <Check size={17} aria-hidden="true" className="notice__icon" />
      <div className="notice__text">{children}</div>
    </div>
  );
}
