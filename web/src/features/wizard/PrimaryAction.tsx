// The step's own button: on to the next step, fetch the models with the key, or import.
import { ArrowRight } from 'lucide-react';
import { BusyLabel } from '../../components/Spinner';
import { CLIENT_STEP, KEY_STEP, STATION_STEP } from './steps';

export type BusyAction = 'discover' | 'import';

interface PrimaryActionProps {
  step: number;
  busyAction: BusyAction | null;
  clientBlocked: boolean;
  keyEntered: boolean;
  canImport: boolean;
  editionName: string;
  onNext: () => void;
  onImport: () => void;
}

export function PrimaryAction(props: PrimaryActionProps) {
  const { step, busyAction, clientBlocked, keyEntered, canImport, editionName, onNext, onImport } = props;
  const busy = busyAction !== null;
  if (step === STATION_STEP || step === CLIENT_STEP) {
    const disabled = busy || (step === CLIENT_STEP && clientBlocked);
    return (
      <button type="button" className="primary-button" disabled={disabled} onClick={onNext}>
        下一步
        <ArrowRight size={16} aria-hidden="true" />
      </button>
    );
  }
  if (step === KEY_STEP) {
    // It sits outside the key form and submits it, as Enter in the field does.
    return (
      <button type="submit" form="key-form" className="primary-button" disabled={busy || !keyEntered}>
        <BusyLabel busy={busyAction === 'discover'} busyText="正在获取模型…">
          获取可用模型
          <ArrowRight size={16} aria-hidden="true" />
        </BusyLabel>
      </button>
    );
  }
  return (
    <button type="button" className="primary-button" disabled={!canImport} onClick={onImport}>
      <BusyLabel busy={busyAction === 'import'} busyText="正在导入…">
        导入 {editionName}
        <ArrowRight size={16} aria-hidden="true" />
      </BusyLabel>
    </button>
  );
}
