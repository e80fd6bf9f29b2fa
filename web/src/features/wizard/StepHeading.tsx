// The card's heading on each step: where the user is, and what the step asks.
import type { RefObject } from 'react';
import { MODEL_STEP, stepHeading, stepNumber } from './steps';

interface StepHeadingProps {
  step: number;
  stationName: string;
  headingRef: RefObject<HTMLHeadingElement>;
}

export function StepHeading({ step, stationName, headingRef }: StepHeadingProps) {
  const heading = stepHeading(step, stationName);
  return (
    <div className="card-heading">
      <p className="card-heading__step">
        STEP {stepNumber(step)} <span className="card-heading__total">/ {stepNumber(MODEL_STEP)}</span>
      </p>
      <h2 className="card-heading__title" tabIndex={-1} ref={headingRef}>
        {heading.title}
      </h2>
      <p className="card-heading__line">{heading.line}</p>
    </div>
  );
}
