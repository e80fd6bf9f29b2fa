// A native modal dialog that is open exactly while it is rendered. Escape runs onCancel instead
// of closing on its own, so the owner decides (a running restore ignores it). When it goes, the
// focus goes back, in view, to the control that opened it, or to the fallback when that control is
// gone; a control whose work ended behind the dialog goes first.
import { useLayoutEffect, useRef, type ReactNode } from 'react';
import { endGesture } from '../lib/gesture';
import { focusBackInView, revealBehindDialog, takeFocusBehindDialog } from '../lib/reveal';

interface NativeDialogProps {
  className: string;
  labelledBy: string;
  onCancel: () => void;
  // Where the focus goes when the opener has gone with what the dialog did.
  fallbackFocus?: () => HTMLElement | null;
  children: ReactNode;
}

export function NativeDialog({ className, labelledBy, onCancel, fallbackFocus, children }: NativeDialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const onCancelRef = useRef(onCancel);
  onCancelRef.current = onCancel;
  const fallbackRef = useRef(fallbackFocus);
  fallbackRef.current = fallbackFocus;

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
      // What the closing press or key has left of its gesture would act on the page behind.
      endGesture();
      dialog.removeEventListener('cancel', cancel);
      dialog.removeEventListener('close', closed);
      // Read before closing: an engine hands the focus back to the opener itself as it closes.
      const active = document.activeElement;
      const focusLeft = !active || active === document.body || dialog.contains(active);
      if (dialog.open) dialog.close();
      // Work that ended behind the dialog gives the focus to its own control, before the opener.
      const claimed = takeFocusBehindDialog();
      if (focusLeft && !focusBackInView(claimed) && opener !== document.body) focusBackInView(opener);
      // The opener may still be removed by the rest of this render; look again once it is done,
      // and show a message that appeared behind the dialog beside the focus.
      const fallback = focusLeft ? fallbackRef.current : undefined;
      queueMicrotask(() => {
        const now = document.activeElement;
        if (fallback && (!now || now === document.body)) focusBackInView(fallback());
        revealBehindDialog();
      });
    };
  }, []);

  return (
    <dialog ref={ref} className={className} aria-labelledby={labelledBy}>
      {children}
    </dialog>
  );
}
