// The records that cross the bridge, in their JSON forms. Output records carry every key; an
// absent optional value arrives as null.

export type Client = 'claude' | 'codex' | 'claude-desktop' | 'claude-vscode' | 'codex-desktop';
export type ToolSearchMode = 'auto' | 'disabled' | 'enabled';
export type ArtifactMode = 'preserve' | 'disabled' | 'enabled';
export type WebSearchMode = 'preserve' | 'disabled' | 'cached' | 'live';
export type State = 'supported' | 'unsupported' | 'unknown';

export interface DiscoveryInput {
  client: Client;
  apiKey: string;
  baseUrl: string;
}

export interface SetupOptions {
  claudeModels: Record<string, string>;
  artifactMode: ArtifactMode;
  webSearch: WebSearchMode;
}

export interface SelectionInput {
  discoveryId: string;
  selectedModels: string[];
  defaultModel: string;
  toolSearch: ToolSearchMode;
  options: SetupOptions;
}

export interface CompatibilityReport {
  installed: boolean;
  version: string | null;
  warnings: string[];
  blocked: string | null;
}

export interface ClientStatus {
  client: Client;
  hasBackup: boolean;
  pending: boolean;
  configExists: boolean;
  configPath: string;
  compatibility: CompatibilityReport;
}

export interface AppStatus {
  sandbox: boolean;
  clients: ClientStatus[];
}

export interface PreviewReport {
  toolSearchEnabled: boolean;
  toolSearchState: State;
  summary: string;
  warnings: string[];
  blocked: string | null;
  details: string[];
}

export interface Capability {
  status: State;
  reason: string;
}

export interface RouteCapabilities {
  messages: Capability;
  claude_tool_search: Capability;
}

export interface ModelCapabilities {
  models: Record<string, RouteCapabilities>;
}

export interface ModelInfo {
  id: string;
  name: string;
}

export interface DiscoveryResult {
  discoveryId: string;
  client: Client;
  baseUrl: string;
  models: ModelInfo[];
  // Tolerated missing: the page only reads what it finds.
  capabilities?: ModelCapabilities | null;
}

export interface ImportResult {
  client: Client;
  model: string;
  selectedModels: string[];
  baseUrl: string;
  changed: boolean;
  configPath: string;
  nextSteps: string[];
  warnings: string[];
}

export interface RestoreFile {
  label: string;
  path: string;
  existedBefore: boolean;
  modifiedSinceImport: boolean;
}

export interface RestorePoint {
  client: Client;
  available: boolean;
  pending: boolean;
  createdAt: number | null;
  files: RestoreFile[];
  reviewId: string | null;
  error: string | null;
}

export interface RestoreResult {
  client: Client;
  restoredFiles: number;
  safetyBackupPath: string;
  wasPending: boolean;
}

export type Product = 'codex' | 'claude';

export function productOf(edition: Client): Product {
  return edition.startsWith('codex') ? 'codex' : 'claude';
}
