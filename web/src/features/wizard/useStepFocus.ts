// Brings each new step, and the import's result, to the top with the focus on its heading.
import { useEffect, useRef } from 'react';
import { focusInView } from '../../lib/reveal';

export function useStepFocus(step: number, showingResult: boolean) {
  const headingRef = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    window.scrollTo(0, 0);
    focusInView(headingRef.current);
  }, [step, showingResult]);
  return headingRef;
}
