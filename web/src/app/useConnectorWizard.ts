// The wizard's state across its features, and the actions that change more than one of them: a
// new station, edition or key drops what was fetched for the old one.
import { useState } from 'react';
import { useModelSelection } from '../features/models/useModelSelection';
import { restoreClientOf, restoredText } from '../features/restore/restoreClients';
import { STATION_SAVE_FAILED, withoutStation, withSavedStation, type Station, type StationStore } from '../features/stations/stations';
import { useStationEditor } from '../features/stations/useStationEditor';
import { useStationStore } from '../features/stations/useStationStore';
import type { BusyAction } from '../features/wizard/PrimaryAction';
import { CLIENT_STEP, KEY_STEP, MODEL_STEP, STATION_STEP } from '../features/wizard/steps';
import { useApiKey } from '../features/wizard/useApiKey';
import { useClientStatus } from '../features/wizard/useClientStatus';
import { useWizardSteps } from '../features/wizard/useWizardSteps';
import { isDesktopShell } from '../lib/bridge';
import { discoverModels, importConfig } from '../lib/commands';
import type { Client, ImportResult } from '../lib/records';
import { rejectionText } from '../lib/rejection';

export type ConnectorWizard = ReturnType<typeof useConnectorWizard>;

export function useConnectorWizard() {
  const steps = useWizardSteps();
  const stationStore = useStationStore();
  const stationEditor = useStationEditor();
  const [edition, setEdition] = useState<Client>('codex-desktop');
  const key = useApiKey();
  const models = useModelSelection(edition);
  const [error, setError] = useState('');
  const status = useClientStatus(edition, setError);
  const [busyAction, setBusyAction] = useState<BusyAction | null>(null);
  const [importResult, setImportResult] = useState<ImportResult | null>(null);
  // What the last restore did, while the page says it.
  const [restoredNotice, setRestoredNotice] = useState<string | null>(null);
  const busy = busyAction !== null;
  const { station } = stationStore;
  const clientStatus = status.client;

  // What may be imported: a current preview that blocks nothing, for a client that has no
  // interrupted import and is not blocked; null while the import may not run.
  const report = models.preview.report;
  const importInput =
    !busy &&
    models.selection.ids.length > 0 &&
    report !== null &&
    !report.blocked &&
    !clientStatus?.pending &&
    !clientStatus?.compatibility.blocked
      ? models.input
      : null;

  // The models fetched for the old choices, and what the page says about them: the error, the
  // import's result and the restore notice.
  function forgetModelsAndMessages() {
    models.reset();
    setError('');
    setImportResult(null);
    setRestoredNotice(null);
  }

  // A new station or client, or a fresh start: nothing fetched or typed for the old choice is
  // kept, and the wizard is back on `step` with the steps after it to be walked again.
  function startOverAt(step: number) {
    forgetModelsAndMessages();
    key.clear();
    steps.backTo(step);
  }

  function goToStep(next: number) {
    steps.goTo(next);
    setError('');
    if (next === CLIENT_STEP) status.askAgainIfMissing();
  }

  // False, with nothing changed, when the station store refuses the new one.
  function applyStationStore(store: StationStore): boolean {
    const change = stationStore.apply(store);
    if (change === 'refused') return false;
    startOverAt(STATION_STEP);
    if (change === 'unsaved') setError('站点已在本次会话中选中，但无法保存到本机。');
    return true;
  }

  function selectStation(id: string) {
    if (id === station.id) return;
    if (!applyStationStore({ ...stationStore.store, selected: id })) setError(STATION_SAVE_FAILED);
  }

  function saveStation(saved: Station): boolean {
    if (!applyStationStore(withSavedStation(stationStore.store, saved))) return false;
    stationEditor.close();
    return true;
  }

  function deleteStation(id: string) {
    if (!applyStationStore(withoutStation(stationStore.store, id))) setError(STATION_SAVE_FAILED);
    stationEditor.close();
  }

  function checkClientAgain() {
    setError('');
    status.ask();
  }

  function selectEdition(next: Client) {
    if (next === edition) return;
    setEdition(next);
    startOverAt(CLIENT_STEP);
  }

  function changeKey(next: string) {
    key.setApiKey(next);
    forgetModelsAndMessages();
    steps.forgetAfter(KEY_STEP);
  }

  async function submitKey() {
    const apiKey = key.apiKey.trim();
    if (busy || apiKey === '') return;
    forgetModelsAndMessages();
    if (!isDesktopShell) {
      setError('这是界面预览，请在桌面应用中获取模型并导入。');
      return;
    }
    setBusyAction('discover');
    try {
      const result = await discoverModels({ client: edition, apiKey, baseUrl: station.baseUrl });
      models.setDiscovery(result);
      goToStep(MODEL_STEP);
    } catch (reason) {
      setError(rejectionText(reason, '获取失败，请稍后重试。'));
    } finally {
      setBusyAction(null);
    }
  }

  async function runImport() {
    if (importInput === null) return;
    setBusyAction('import');
    setError('');
    try {
      const result = await importConfig(importInput);
      setImportResult(result);
      key.clear();
      models.setDiscovery(null);
      try {
        await status.refresh();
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
    startOverAt(STATION_STEP);
  }

  async function handleRestored(client: Client, wasPending: boolean) {
    startOverAt(STATION_STEP);
    // Both Codex editions share the restored files: the chosen one stays.
    if (restoreClientOf(edition) !== client) setEdition(client === 'codex' ? 'codex-desktop' : client);
    setRestoredNotice(restoredText(client, wasPending));
    await status.refresh();
  }

  return {
    step: steps.step,
    furthest: steps.furthest,
    station,
    stations: stationStore.stations,
    stationEditor,
    edition,
    key,
    models,
    clientStatus,
    clientCheckFailed: status.failed,
    sandbox: status.status?.sandbox === true,
    busyAction,
    busy,
    error,
    importResult,
    restoredNotice,
    canImport: importInput !== null,
    goToStep,
    selectStation,
    saveStation,
    deleteStation,
    selectEdition,
    checkClientAgain,
    changeKey,
    submitKey,
    runImport,
    configureAnotherClient,
    handleRestored,
    dismissError: () => setError(''),
  };
}
