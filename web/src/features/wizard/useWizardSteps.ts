// The step the wizard shows and the furthest one the user may jump to from the step indicator.
import { useCallback, useState } from 'react';
import { STATION_STEP } from './steps';

export function useWizardSteps() {
  const [step, setStep] = useState(STATION_STEP);
  const [furthest, setFurthest] = useState(STATION_STEP);

  const goTo = useCallback((next: number) => {
    setStep(next);
    setFurthest((current) => Math.max(current, next));
  }, []);

  // A changed choice on `last` makes the steps after it to be walked again.
  const forgetAfter = useCallback((last: number) => setFurthest(last), []);

  // Shows `step` again, with the steps after it to be walked again.
  const backTo = useCallback((next: number) => {
    setStep(next);
    setFurthest(next);
  }, []);

  return { step, furthest, goTo, forgetAfter, backTo };
}
