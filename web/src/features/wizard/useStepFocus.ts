// Brings each new step, and the import's result, to the top with the focus on its heading.
import { useEffect, useRef } from 'react';

export function useStepFocus(step: number, showingResult: boolean) {
  const headingRef = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    window.scrollTo(0, 0);
    headingRef.current?.focus({ preventScroll: true });
  }, [step, showingResult]);
  return headingRef;
}
