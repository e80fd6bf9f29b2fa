// A titled modal dialog with a close button in its head row.
import { useId, type ReactNode } from 'react';
import { X } from 'lucide-react';
import { NativeDialog } from './NativeDialog';

interface ModalDialogProps {
  title: string;
  onClose: () => void;
  // Where the focus goes when the opener has gone while the dialog was open.
  fallbackFocus?: () => HTMLElement | null;
  children: ReactNode;
}

export function ModalDialog({ title, onClose, fallbackFocus, children }: ModalDialogProps) {
  const titleId = useId();
  return (
    <NativeDialog className="station-dialog" labelledBy={titleId} onCancel={onClose} fallbackFocus={fallbackFocus}>
      <div className="dialog__head">
        <h2 id={titleId} className="dialog__title">
          {title}
        </h2>
        <button type="button" className="icon-button" aria-label="关闭对话框" onClick={onClose}>
          <X size={18} aria-hidden="true" />
        </button>
      </div>
      {children}
    </NativeDialog>
  );
}
