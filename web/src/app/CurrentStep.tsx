// The body of the wizard's current step, each step from its own feature.
import type { RefObject } from 'react';
import { ModelStep } from '../features/models/ModelStep';
import { StationStep } from '../features/stations/StationStep';
import { displayAddress, isBuiltinStation } from '../features/stations/stations';
import { ApiKeyStep } from '../features/wizard/ApiKeyStep';
import { ClientStep } from '../features/wizard/ClientStep';
import { CLIENT_STEP, KEY_STEP, STATION_STEP } from '../features/wizard/steps';
import { isDesktopShell } from '../lib/bridge';
import type { ConnectorWizard } from './useConnectorWizard';

interface CurrentStepProps {
  wizard: ConnectorWizard;
  // Holds the focus while a fetch or a check has taken the step's control away.
  headingRef: RefObject<HTMLHeadingElement>;
  chosenStationRef: RefObject<HTMLInputElement>;
  // The card's primary button.
  actionRef: RefObject<HTMLButtonElement>;
}

export function CurrentStep({ wizard, headingRef, chosenStationRef, actionRef }: CurrentStepProps) {
  const { step, station, edition, key, models, busy } = wizard;
  switch (step) {
    case STATION_STEP:
      return (
        <StationStep
          stations={wizard.stations}
          currentId={station.id}
          disabled={busy}
          onSelect={wizard.selectStation}
          onEdit={wizard.stationEditor.edit}
          onAdd={wizard.stationEditor.add}
          chosenRef={chosenStationRef}
        />
      );
    case CLIENT_STEP:
      return (
        <ClientStep
          edition={edition}
          status={wizard.clientStatus}
          checkFailed={wizard.clientCheckFailed}
          onCheckAgain={wizard.checkClientAgain}
          busyFocus={headingRef}
          nextControl={actionRef}
          inShell={isDesktopShell}
          busy={busy}
          onSelectEdition={wizard.selectEdition}
        />
      );
    case KEY_STEP:
      return (
        <ApiKeyStep
          station={{ name: station.name, address: displayAddress(station), builtin: isBuiltinStation(station) }}
          edition={edition}
          apiKey={key.apiKey}
          keyVisible={key.visible}
          busy={busy}
          busyFocus={headingRef}
          onKeyChange={wizard.changeKey}
          onToggleVisible={key.toggleVisible}
          onSubmit={() => void wizard.submitKey()}
        />
      );
    default:
      return models.discovery ? (
        <ModelStep edition={edition} discovery={models.discovery} models={models} busy={busy} />
      ) : null;
  }
}
