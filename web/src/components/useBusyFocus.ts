// Work disables or replaces controls, and a focused one would drop the focus on the page body,
// where the keyboard starts again from the top. The focus waits on a holder instead.
import { useLayoutEffect, useRef, type RefObject } from 'react';

export interface BusyFocus<Control extends HTMLElement> {
  // Where the focus waits.
  holder: RefObject<HTMLElement>;
  // The component's own control: nothing is done while it is not on the page, and the focus comes
  // back to it when the work is over.
  control: RefObject<Control>;
  // Whether a focus on `active` has to wait: it sits on a control the work disables or replaces.
  // A focus already on the page body always waits. Defined outside the component, so that only a
  // change of phase looks at the focus again.
  displaced: (active: Element, control: Control) => boolean;
}

// `phase` names what the component is doing, or is null once its work is over. Each change to a
// phase moves a waiting focus to the holder; the change to null brings a focus that still waits
// (or has fallen to the body) back to the control. A component with nowhere to bring the focus
// back to never passes null.
export function useBusyFocus<Control extends HTMLElement>(
  phase: string | null,
  { holder, control, displaced }: BusyFocus<Control>,
): void {
  const moved = useRef(false);
  useLayoutEffect(() => {
    const own = control.current;
    if (!own) return;
    const active = document.activeElement;
    const lost = active === null || active === document.body;
    if (phase !== null) {
      if ((lost || displaced(active, own)) && holder.current) {
        holder.current.focus({ preventScroll: true });
        moved.current = true;
      }
    } else if (moved.current) {
      moved.current = false;
      if ((lost || active === holder.current) && !own.matches(':disabled')) own.focus({ preventScroll: true });
    }
  }, [phase, holder, control, displaced]);
}
