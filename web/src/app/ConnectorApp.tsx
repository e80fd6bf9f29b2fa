// The page's root: the frame and the four-step wizard that holds all the state of one connection.
import { useCallback, useEffect, useRef, useState } from 'react';
import { ArrowLeft, ArrowRight, ShieldCheck } from 'lucide-react';
import { BusyLabel } from '../components/Spinner';
import { AboutDialog } from '../features/frame/AboutDialog';
import { AppFooter } from '../features/frame/AppFooter';
import { AppHeader } from '../features/frame/AppHeader';
import { PageIntro } from '../features/frame/PageIntro';
import { ModeLabel } from '../features/frame/ModeLabel';
import { useTheme } from '../features/frame/useTheme';
import { ModelStep } from '../features/models/ModelStep';
import { DEFAULT_SETUP_OPTIONS, effectiveSetupOptions } from '../features/models/options';
import { EMPTY_SELECTION, type ModelSelection } from '../features/models/selection';
import { usePreview } from '../features/models/usePreview';
import { BackupNote } from '../features/restore/BackupNote';
import { RestoreDialog } from '../features/restore/RestoreDialog';
import { StationDialog } from '../features/stations/StationDialog';
import { StationStep } from '../features/stations/StationStep';
import {
  displayAddress,
  isBuiltinStation,
  STATION_SAVE_FAILED,
  withoutStation,
  withSavedStation,
  type StationStore,
} from '../features/stations/stations';
import { useStationEditor } from '../features/stations/useStationEditor';
import { useStationStore } from '../features/stations/useStationStore';
import { ApiKeyStep } from '../features/wizard/ApiKeyStep';
import { ClientStep } from '../features/wizard/ClientStep';
import { editionOf } from '../features/wizard/editions';
import { FeedbackArea } from '../features/wizard/FeedbackArea';
import { ImportSuccessView } from '../features/wizard/ImportSuccessView';
import { StepHeading } from '../features/wizard/StepHeading';
import { StepIndicator } from '../features/wizard/StepIndicator';
import { CLIENT_STEP, KEY_STEP, MODEL_STEP, STATION_STEP } from '../features/wizard/steps';
import { isDesktopShell } from '../lib/bridge';
import { afterFirstPaint } from '../lib/paint';
import { appStatus, discoverModels, importConfig } from '../lib/commands';
import type {
  AppStatus,
  Client,
  DiscoveryResult,
  ImportResult,
  SelectionInput,
  SetupOptions,
  ToolSearchMode,
} from '../lib/records';
import { rejectionText } from '../lib/rejection';

type BusyAction = 'discover' | 'import';

export function ConnectorApp() {
  const [step, setStep] = useState(STATION_STEP);
  const [furthest, setFurthest] = useState(STATION_STEP);
  const { store: stationStore, station, stations, apply: applyStore } = useStationStore();
  const stationEditor = useStationEditor();
  const [edition, setEdition] = useState<Client>('codex-desktop');
  const [apiKey, setApiKey] = useState('');
  const [keyVisible, setKeyVisible] = useState(false);
  const [discovery, setDiscovery] = useState<DiscoveryResult | null>(null);
  const [selection, setSelection] = useState<ModelSelection>(EMPTY_SELECTION);
  const [search, setSearch] = useState('');
  const [toolSearch, setToolSearch] = useState<ToolSearchMode>('auto');
  const [options, setOptions] = useState<SetupOptions>(DEFAULT_SETUP_OPTIONS);
  const [status, setStatus] = useState<AppStatus | null>(null);
  const [busyAction, setBusyAction] = useState<BusyAction | null>(null);
  const [error, setError] = useState('');
  const [importResult, setImportResult] = useState<ImportResult | null>(null);
  const [restoredNotice, setRestoredNotice] = useState(false);
  const [restoreOpen, setRestoreOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const headingRef = useRef<HTMLHeadingElement>(null);

  const editionRecord = editionOf(edition);
  const clientStatus = status?.clients.find((entry) => entry.client === edition);
  const busy = busyAction !== null;
  const effectiveOptions = effectiveSetupOptions(edition, selection.ids, options);
  const selectionInput: SelectionInput | null = discovery
    ? {
        discoveryId: discovery.discoveryId,
        selectedModels: selection.ids,
        defaultModel: selection.defaultId,
        toolSearch,
        options: effectiveOptions,
      }
    : null;
  const { theme, toggleTheme } = useTheme();
  const preview = usePreview(
    selectionInput && selection.ids.length > 0 && isDesktopShell ? selectionInput : null,
  );

  const refreshStatus = useCallback(async () => {
    if (!isDesktopShell) return;
    setStatus(await appStatus());
  }, []);

  // Set while the status could not be read, so that the client step asks again instead of
  // saying it is checking for good.
  const [statusFailed, setStatusFailed] = useState(false);
  const askStatus = useCallback(() => {
    setStatusFailed(false);
    refreshStatus().catch(() => {
      setStatusFailed(true);
      setError('无法读取客户端状态，请重新打开连接器。');
    });
  }, [refreshStatus]);

  useEffect(() => {
    // After the first paint: the answer only fills in the steps, and the native side's first call
    // has set-up work of its own that would hold up the window's first picture.
    return afterFirstPaint(askStatus);
  }, [askStatus]);

  const showingResult = importResult !== null;
  useEffect(() => {
    window.scrollTo(0, 0);
    headingRef.current?.focus({ preventScroll: true });
  }, [step, showingResult]);

  function resetDiscovery() {
    setDiscovery(null);
    setToolSearch('auto');
    setOptions(DEFAULT_SETUP_OPTIONS);
    preview.clear();
    setSelection(EMPTY_SELECTION);
    setSearch('');
    setError('');
    setImportResult(null);
    setRestoredNotice(false);
  }

  function clearKey() {
    setApiKey('');
    setKeyVisible(false);
  }

  function goToStep(next: number) {
    setStep(next);
    setFurthest((current) => Math.max(current, next));
    setError('');
    if (next === CLIENT_STEP && statusFailed && status === null) askStatus();
  }

  // False, with nothing changed, when the station store refuses the new one.
  function applyStationStore(store: StationStore): boolean {
    const change = applyStore(store);
    if (change === 'refused') return false;
    resetDiscovery();
    clearKey();
    setFurthest(STATION_STEP);
    if (change === 'unsaved') setError('站点已在本次会话中选中，但无法保存到本机。');
    return true;
  }

  function selectStation(id: string) {
    if (id === station.id) return;
    if (!applyStationStore({ ...stationStore, selected: id })) setError(STATION_SAVE_FAILED);
  }

  function selectEdition(next: Client) {
    if (next === edition) return;
    setEdition(next);
    resetDiscovery();
    clearKey();
    setFurthest(CLIENT_STEP);
  }

  async function submitKey() {
    const key = apiKey.trim();
    if (busy || key === '') return;
    resetDiscovery();
    if (!isDesktopShell) {
      setError('这是界面预览，请在桌面应用中获取模型并导入。');
      return;
    }
    setBusyAction('discover');
    try {
      const result = await discoverModels({ client: edition, apiKey: key, baseUrl: station.baseUrl });
      setDiscovery(result);
      goToStep(MODEL_STEP);
    } catch (reason) {
      setError(rejectionText(reason, '获取失败，请稍后重试。'));
    } finally {
      setBusyAction(null);
    }
  }

  const blockedPreview = preview.report?.blocked ?? null;
  const canImport =
    !busy &&
    discovery !== null &&
    selection.ids.length > 0 &&
    preview.report !== null &&
    !blockedPreview &&
    !clientStatus?.pending &&
    !clientStatus?.compatibility.blocked;

  async function runImport() {
    if (busy || !selectionInput || selection.ids.length === 0 || !preview.report || blockedPreview) return;
    setBusyAction('import');
    setError('');
    try {
      const result = await importConfig(selectionInput);
      setImportResult(result);
      clearKey();
      setDiscovery(null);
      try {
        await refreshStatus();
      } catch {
        setError('配置已导入，但状态刷新失败。请重新打开应用查看备份。');
      }
    } catch (reason) {
      setError(rejectionText(reason, '导入失败，请稍后重试。'));
    } finally {
      setBusyAction(null);
    }
  }

  function configureAnotherClient() {
    resetDiscovery();
    clearKey();
    setStep(STATION_STEP);
    setFurthest(STATION_STEP);
  }

  async function handleRestored(client: Client) {
    resetDiscovery();
    setEdition(client === 'codex' ? 'codex-desktop' : client);
    clearKey();
    setRestoredNotice(true);
    setStep(STATION_STEP);
    setFurthest(STATION_STEP);
    await refreshStatus();
  }

  const compact = step === CLIENT_STEP || step === MODEL_STEP;

  function stepContent() {
    switch (step) {
      case STATION_STEP:
        return (
          <StationStep
            stations={stations}
            currentId={station.id}
            disabled={busy}
            onSelect={selectStation}
            onEdit={stationEditor.edit}
            onAdd={stationEditor.add}
          />
        );
      case CLIENT_STEP:
        return (
          <ClientStep
            edition={edition}
            status={clientStatus}
            inShell={isDesktopShell}
            busy={busy}
            onSelectEdition={selectEdition}
          />
        );
      case KEY_STEP:
        return (
          <ApiKeyStep
            station={{ name: station.name, address: displayAddress(station), builtin: isBuiltinStation(station) }}
            edition={edition}
            apiKey={apiKey}
            keyVisible={keyVisible}
            busy={busy}
            busyFocus={headingRef}
            onKeyChange={(key) => {
              setApiKey(key);
              resetDiscovery();
              setFurthest(KEY_STEP);
            }}
            onToggleVisible={() => setKeyVisible((visible) => !visible)}
            onSubmit={() => void submitKey()}
          />
        );
      default:
        return discovery ? (
          <ModelStep
            edition={edition}
            discovery={discovery}
            selection={selection}
            onSelectionChange={setSelection}
            search={search}
            onSearchChange={setSearch}
            toolSearch={toolSearch}
            onToolSearchChange={setToolSearch}
            options={effectiveOptions}
            onOptionsChange={setOptions}
            report={preview.report}
            previewError={preview.error}
            busy={busy}
          />
        ) : null;
    }
  }

  function primaryAction() {
    if (step === STATION_STEP || step === CLIENT_STEP) {
      const disabled = busy || (step === CLIENT_STEP && Boolean(clientStatus?.compatibility.blocked));
      return (
        <button type="button" className="primary-button" disabled={disabled} onClick={() => goToStep(step + 1)}>
          下一步
          <ArrowRight size={16} aria-hidden="true" />
        </button>
      );
    }
    if (step === KEY_STEP) {
      return (
        <button type="submit" form="key-form" className="primary-button" disabled={busy || apiKey.trim() === ''}>
          <BusyLabel busy={busyAction === 'discover'} busyText="正在获取模型…">
            获取可用模型
            <ArrowRight size={16} aria-hidden="true" />
          </BusyLabel>
        </button>
      );
    }
    return (
      <button type="button" className="primary-button" disabled={!canImport} onClick={() => void runImport()}>
        <BusyLabel busy={busyAction === 'import'} busyText="正在导入…">
          导入 {editionRecord.name}
          <ArrowRight size={16} aria-hidden="true" />
        </BusyLabel>
      </button>
    );
  }

  return (
    <div className={`app-shell${compact ? ' app-shell--compact' : ''}`}>
      <AppHeader
        theme={theme}
        onToggleTheme={toggleTheme}
        restoreDisabled={busy}
        onOpenRestore={() => setRestoreOpen(true)}
      />
      <main className="app-workspace">
        {!compact && <PageIntro />}
        <ModeLabel sandbox={status?.sandbox === true} />
        <StepIndicator
          step={step}
          furthest={furthest}
          showingResult={showingResult}
          busy={busy}
          hasDiscovery={discovery !== null}
          onGoTo={goToStep}
        />
        <section className="wizard-card">
          <div className="wizard-card__body">
            {importResult ? (
              <ImportSuccessView
                result={importResult}
                editionName={editionRecord.name}
                stationName={station.name}
                headingRef={headingRef}
              />
            ) : (
              <>
                <StepHeading step={step} stationName={station.name} headingRef={headingRef} />
                {stepContent()}
              </>
            )}
          </div>
          <FeedbackArea
            pending={clientStatus?.pending === true}
            error={error}
            restoredEditionName={restoredNotice ? editionRecord.name : null}
            onDismissError={() => setError('')}
          />
          <div className="card-actions">
            {importResult ? (
              <>
                <span className="card-actions__hint">
                  <ShieldCheck size={15} aria-hidden="true" />
                  原配置已备份
                </span>
                <button type="button" className="primary-button" onClick={configureAnotherClient}>
                  配置另一个客户端
                  <ArrowRight size={16} aria-hidden="true" />
                </button>
              </>
            ) : (
              <>
                {step === STATION_STEP ? (
                  <span className="card-actions__hint">每次连接只使用一个中转站</span>
                ) : (
                  <button type="button" className="secondary-button" disabled={busy} onClick={() => goToStep(step - 1)}>
                    <ArrowLeft size={16} aria-hidden="true" />
                    上一步
                  </button>
                )}
                {primaryAction()}
              </>
            )}
          </div>
        </section>
        <BackupNote
          editionName={editionRecord.name}
          hasBackup={clientStatus?.hasBackup === true}
          disabled={busy}
          onOpenRestore={() => setRestoreOpen(true)}
        />
      </main>
      {!compact && <AppFooter onOpenAbout={() => setAboutOpen(true)} />}
      {stationEditor.editor.kind !== 'closed' && (
        <StationDialog
          editing={stationEditor.editor.kind === 'editing' ? stationEditor.editor.station : null}
          stations={stations}
          onSave={(saved) => {
            if (!applyStationStore(withSavedStation(stationStore, saved))) return false;
            stationEditor.close();
            return true;
          }}
          onDelete={(id) => {
            if (!applyStationStore(withoutStation(stationStore, id))) setError(STATION_SAVE_FAILED);
            stationEditor.close();
          }}
          onClose={stationEditor.close}
        />
      )}
      {restoreOpen && (
        <RestoreDialog initialClient={edition} onClose={() => setRestoreOpen(false)} onRestored={handleRestored} />
      )}
      {aboutOpen && <AboutDialog onClose={() => setAboutOpen(false)} />}
    </div>
  );
}
