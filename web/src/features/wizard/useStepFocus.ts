// Brings each new step, and the import's result, to the top with the focus on its heading.
import { useEffect, useLayoutEffect, useRef } from 'react';
import { endGesture } from '../../lib/gesture';
import { focusInView } from '../../lib/reveal';

export function useStepFocus(step: number, showingResult: boolean) {
  const headingRef = useRef<HTMLHeadingElement>(null);
  // The press or key that moved the wizard on is spent: the rest of it would act on the new step.
  useLayoutEffect(endGesture, [step, showingResult]);
  useEffect(() => {
    window.scrollTo(0, 0);
    focusInView(headingRef.current);
  }, [step, showingResult]);
  return headingRef;
}
