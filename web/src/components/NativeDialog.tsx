// A native modal dialog that is open exactly while it is rendered. Escape runs onCancel instead
// of closing on its own, so the owner decides (a running restore ignores it). When it goes, the
// focus goes back to the control that opened it.
import { useLayoutEffect, useRef, type ReactNode } from 'react';

interface NativeDialogProps {
  className: string;
  labelledBy: string;
  onCancel: () => void;
  children: ReactNode;
}

export function NativeDialog({ className, labelledBy, onCancel, children }: NativeDialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const onCancelRef = useRef(onCancel);
  onCancelRef.current = onCancel;

  // A layout effect, so the dialog is closed while it is still in the document: an engine drops
  // the focus on the page body when an open dialog is removed.
  useLayoutEffect(() => {
    const dialog = ref.current;
    if (!dialog) return undefined;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    let mounted = true;
    const cancel = (event: Event) => {
      event.preventDefault();
      onCancelRef.current();
    };
    // A repeated Escape may close the dialog without a cancelable event; keep it shown until the
    // owner removes it.
    const closed = () => {
      if (!mounted) return;
      onCancelRef.current();
      if (mounted && !dialog.open) dialog.showModal();
    };
    dialog.addEventListener('cancel', cancel);
    dialog.addEventListener('close', closed);
    if (!dialog.open) dialog.showModal();
    return () => {
      mounted = false;
      dialog.removeEventListener('cancel', cancel);
      dialog.removeEventListener('close', closed);
      if (dialog.open) dialog.close();
      const active = document.activeElement;
      const focusLeft = !active || active === document.body || dialog.contains(active);
      if (focusLeft && opener && opener !== document.body && opener.isConnected) opener.focus({ preventScroll: true });
    };
  }, []);

  return (
    <dialog ref={ref} className={className} aria-labelledby={labelledBy}>
      {children}
    </dialog>
  );
}
