// The step's own button: on to the next step, fetch the models with the key, or import.
import type { RefObject } from 'react';
import { ArrowRight } from 'lucide-react';
import { BusyLabel } from '../../components/Spinner';
import { useBusyFocus } from '../../components/useBusyFocus';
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
  // Holds the focus while the import has its button disabled.
  busyFocus: RefObject<HTMLElement>;
  // Set to the button shown.
  actionRef: RefObject<HTMLButtonElement>;
}

const isImportButton = (active: Element, button: HTMLButtonElement | null) => active === button;

export function PrimaryAction(props: PrimaryActionProps) {
  const { step, busyAction, clientBlocked, keyEntered, canImport, editionName, onNext, onImport, busyFocus, actionRef } = props;
  const busy = busyAction !== null;
  const importing = busyAction === 'import';

  // The disabled button would drop the focus on the page body: it waits on the step's heading and
  // comes back when the import fails (a success shows its result instead).
  useBusyFocus(importing ? 'importing' : null, { holder: busyFocus, control: actionRef, displaced: isImportButton });

  if (step === STATION_STEP || step === CLIENT_STEP) {
    const disabled = busy || (step === CLIENT_STEP && clientBlocked);
    return (
      <button type="button" ref={actionRef} className="primary-button" disabled={disabled} onClick={onNext}>
        下一步
        <ArrowRight size={16} aria-hidden="true" />
      </button>
    );
  }
  if (step === KEY_STEP) {
    // It sits outside the key form and submits it, as Enter in the field does.
    return (
      <button type="submit" ref={actionRef} form="key-form" className="primary-button" disabled={busy || !keyEntered}>
        <BusyLabel busy={busyAction === 'discover'} busyText="正在获取模型…">
          获取可用模型
          <ArrowRight size={16} aria-hidden="true" />
        </BusyLabel>
      </button>
    );
  }
  return (
    <button type="button" ref={actionRef} className="primary-button" disabled={!canImport} onClick={onImport}>
      <BusyLabel busy={busyAction === 'import'} busyText="正在导入…">
        导入 {editionName}
        <ArrowRight size={16} aria-hidden="true" />
      </BusyLabel>
    </button>
  );
}
