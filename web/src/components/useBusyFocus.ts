// Work disables or replaces controls, and a focused one would drop the focus on the page body,
// where the keyboard starts again from the top. The focus waits on a holder instead.
import { useLayoutEffect, useRef, type RefObject } from 'react';
import { focusBackInView, focusInDialog, focusInView, focusWhenDialogCloses } from '../lib/reveal';

export interface BusyFocus<Control extends HTMLElement> {
  // Where the focus waits.
  holder: RefObject<HTMLElement>;
  // The component's own control, which the focus comes back to when the work is over.
  control: RefObject<Control>;
  // Whether a focus on `active` has to wait: it sits on a control the work disables or replaces.
  // A focus already on the page body always waits. Defined outside the component, so that only a
  // change of phase looks at the focus again.
  displaced: (active: Element, control: Control | null) => boolean;
  // Where the focus goes on instead when the work is over and the control is gone or disabled: the
  // control that took its place.
  handOn?: RefObject<HTMLElement>;
}

function usable(element: HTMLElement | null | undefined): HTMLElement | null {
  return element && element.isConnected && !element.matches(':disabled') ? element : null;
}

// `phase` names what the component is doing, or is null once its work is over. Each change to a
// phase moves a waiting focus to the holder; the change to null brings a focus that still waits
// (or has fallen to the body) back to the control, or on to `handOn`. A dialog opened while the
// work ran keeps the focus until it closes, and then hands it there. A component with nowhere to
// bring the focus back to never passes null.
export function useBusyFocus<Control extends HTMLElement>(
  phase: string | null,
  { holder, control, displaced, handOn }: BusyFocus<Control>,
): void {
  const moved = useRef(false);
  useLayoutEffect(() => {
    const active = document.activeElement;
    const lost = active === null || active === document.body;
    if (phase !== null) {
      if ((lost || displaced(active, control.current)) && focusInView(holder.current)) moved.current = true;
      return;
    }
    if (!moved.current) return;
    moved.current = false;
    const next = usable(control.current) ?? usable(handOn?.current);
    if (lost || active === holder.current) focusBackInView(next);
    else if (focusInDialog()) focusWhenDialogCloses(next);
  }, [phase, holder, control, displaced, handOn]);
}
