// The page's root: the frame around the four-step wizard, the card that shows its current step,
// and the dialogs.
import { useEffect, useRef, useState } from 'react';
import { AboutDialog } from '../features/frame/AboutDialog';
import { AppFooter } from '../features/frame/AppFooter';
import { AppHeader } from '../features/frame/AppHeader';
import { ModeLabel } from '../features/frame/ModeLabel';
import { PageIntro } from '../features/frame/PageIntro';
import { useTheme } from '../features/frame/useTheme';
import { BackupNote } from '../features/restore/BackupNote';
import { RestoreDialog } from '../features/restore/RestoreDialog';
import { StationDialog } from '../features/stations/StationDialog';
import { editionOf } from '../features/wizard/editions';
import { FeedbackArea } from '../features/wizard/FeedbackArea';
import { ImportSuccessView } from '../features/wizard/ImportSuccessView';
import { PrimaryAction } from '../features/wizard/PrimaryAction';
import { StepHeading } from '../features/wizard/StepHeading';
import { StepIndicator } from '../features/wizard/StepIndicator';
import { CLIENT_STEP, MODEL_STEP } from '../features/wizard/steps';
import { useStepFocus } from '../features/wizard/useStepFocus';
import { WizardActions } from '../features/wizard/WizardActions';
import { guardGestures } from '../lib/gesture';
import { keepFocusInViewOnResize } from '../lib/reveal';
import { CurrentStep } from './CurrentStep';
import { useConnectorWizard } from './useConnectorWizard';

export function ConnectorApp() {
  const { theme, toggleTheme } = useTheme();
  const wizard = useConnectorWizard();
  const { step, station, edition, busy, importResult, clientStatus } = wizard;
  const [restoreOpen, setRestoreOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const headingRef = useStepFocus(step, importResult !== null);
  const editionName = editionOf(edition).name;
  const editor = wizard.stationEditor.editor;
  const compact = step === CLIENT_STEP || step === MODEL_STEP;
  // Where the focus goes when a dialog's opener went with what the dialog did, or while it was
  // open: a deleted station's edit button, a restore link that the restore took away, the footer
  // of a step that a fetch behind About left.
  const chosenStationRef = useRef<HTMLInputElement>(null);
  const headerRestoreRef = useRef<HTMLButtonElement>(null);
  // The card's buttons, which take the focus when what held it goes.
  const backRef = useRef<HTMLButtonElement>(null);
  const actionRef = useRef<HTMLButtonElement>(null);
  useEffect(keepFocusInViewOnResize, []);
  useEffect(guardGestures, []);

  return (
    <div className={`app-shell${compact ? ' app-shell--compact' : ''}`}>
      <AppHeader
        theme={theme}
        onToggleTheme={toggleTheme}
        restoreDisabled={busy}
        onOpenRestore={() => setRestoreOpen(true)}
        restoreRef={headerRestoreRef}
      />
      <main className="app-workspace">
        {!compact && <PageIntro />}
        <ModeLabel sandbox={wizard.sandbox} />
        <StepIndicator
          step={step}
          furthest={wizard.furthest}
          showingResult={importResult !== null}
          busy={busy}
          hasDiscovery={wizard.models.discovery !== null}
          onGoTo={wizard.goToStep}
        />
        <section className="wizard-card">
          <div className="wizard-card__body">
            {importResult ? (
              <ImportSuccessView result={importResult} editionName={editionName} stationName={station.name} headingRef={headingRef} />
            ) : (
              <>
                <StepHeading step={step} stationName={station.name} headingRef={headingRef} />
                <CurrentStep wizard={wizard} headingRef={headingRef} chosenStationRef={chosenStationRef} actionRef={actionRef} />
              </>
            )}
          </div>
          <FeedbackArea
            pending={clientStatus?.pending === true}
            error={wizard.error}
            restored={wizard.restoredNotice}
            onDismissError={wizard.dismissError}
            afterDismiss={[backRef, actionRef]}
          />
          <WizardActions
            step={step}
            busy={busy}
            showingResult={importResult !== null}
            onBack={() => wizard.goToStep(step - 1)}
            onConfigureAnother={wizard.configureAnotherClient}
            backRef={backRef}
            actionRef={actionRef}
          >
            <PrimaryAction
              step={step}
              busyAction={wizard.busyAction}
              clientBlocked={Boolean(clientStatus?.compatibility.blocked)}
              keyEntered={wizard.key.apiKey.trim() !== ''}
              canImport={wizard.canImport}
              editionName={editionName}
              onNext={() => wizard.goToStep(step + 1)}
              onImport={() => void wizard.runImport()}
              busyFocus={headingRef}
              actionRef={actionRef}
            />
          </WizardActions>
        </section>
        <BackupNote
          editionName={editionName}
          hasBackup={clientStatus?.hasBackup === true}
          disabled={busy}
          onOpenRestore={() => setRestoreOpen(true)}
        />
      </main>
      {!compact && <AppFooter onOpenAbout={() => setAboutOpen(true)} />}
      {editor.kind !== 'closed' && (
        <StationDialog
          editing={editor.kind === 'editing' ? editor.station : null}
          stations={wizard.stations}
          onSave={wizard.saveStation}
          onDelete={wizard.deleteStation}
          onClose={wizard.stationEditor.close}
          fallbackFocus={() => chosenStationRef.current}
        />
      )}
      {restoreOpen && (
        <RestoreDialog
          initialClient={edition}
          onClose={() => setRestoreOpen(false)}
          onRestored={wizard.handleRestored}
          fallbackFocus={() => headerRestoreRef.current}
        />
      )}
      {aboutOpen && <AboutDialog onClose={() => setAboutOpen(false)} fallbackFocus={() => headingRef.current} />}
    </div>
  );
}
