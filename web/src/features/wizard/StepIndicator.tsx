import { Check } from 'lucide-react';
import { MODEL_STEP, STEP_LABELS } from './steps';

interface StepIndicatorProps {
  step: number;
  furthest: number;
  showingResult: boolean;
  busy: boolean;
  hasDiscovery: boolean;
  onGoTo: (step: number) => void;
}

export function StepIndicator({ step, furthest, showingResult, busy, hasDiscovery, onGoTo }: StepIndicatorProps) {
  return (
    <nav className="step-indicator" aria-label="配置步骤">
      <ol className="step-indicator__list">
        {STEP_LABELS.map((label, index) => {
          const current = index === step && !showingResult;
          const complete = index < step || showingResult;
          const disabled = busy || showingResult || index > furthest || (index === MODEL_STEP && !hasDiscovery);
          const state = current ? ' step--current' : complete ? ' step--complete' : '';
          return (
            <li key={label} className={`step${state}`}>
              <button
                type="button"
                className="step__button"
                disabled={disabled}
                aria-current={current ? 'step' : undefined}
                onClick={() => onGoTo(index)}
              >
                <span className="step__circle">{complete ? <Check size={14} aria-hidden="true" /> : index + 1}</span>
                <span className="step__label">{label}</span>
              </button>
            </li>
          );
        })}
      </ol>
    </nav>
  );
}
