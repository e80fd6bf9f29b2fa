// One typed call per native command; the argument objects are exactly what the native side reads.
import { invoke } from './bridge';
import type {
  AppStatus,
  Client,
  DiscoveryInput,
  DiscoveryResult,
  ImportResult,
  PreviewReport,
  RestorePoint,
  RestoreResult,
  SelectionInput,
} from './records';

export function appStatus(): Promise<AppStatus> {
  return invoke<AppStatus>('app_status');
}

export function discoverModels(input: DiscoveryInput): Promise<DiscoveryResult> {
  return invoke<DiscoveryResult>('discover_models', { input });
}

export function previewConfig(input: SelectionInput): Promise<PreviewReport> {
  return invoke<PreviewReport>('preview_config', { input });
}

export function importConfig(input: SelectionInput): Promise<ImportResult> {
  return invoke<ImportResult>('import_config', { input });
}

export function restorePoints(): Promise<RestorePoint[]> {
  return invoke<RestorePoint[]>('restore_points');
}

export function restoreConfig(client: Client, reviewId: string, overwriteModified: boolean): Promise<RestoreResult> {
  return invoke<RestoreResult>('restore_config', { client, reviewId, overwriteModified });
}
