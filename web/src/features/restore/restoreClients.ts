// The clients the restore dialog offers; the two Codex editions share one restore point.
import type { Client, RestorePoint } from '../../lib/records';

export const RESTORE_CLIENTS: readonly { client: Client; name: string }[] = [
  { client: 'claude-desktop', name: 'Claude 桌面版' },
  { client: 'claude', name: 'Claude Code · 终端' },
  { client: 'claude-vscode', name: 'Claude Code · VS Code' },
  { client: 'codex', name: 'Codex · 桌面与终端' },
];

// What the page says a restore did, naming the client as the dialog does: a restore that only took
// back an interrupted import has not yet put the files back as they were before the imports.
export function restoredText(client: Client, wasPending: boolean): string {
  const name = RESTORE_CLIENTS.find((row) => row.client === client)?.name ?? client;
  return wasPending ? `已撤回 ${name} 未完成的导入。` : `已恢复 ${name} 导入前的配置。`;
}

export function restoreClientOf(edition: Client): Client {
  return edition === 'codex-desktop' ? 'codex' : edition;
}

export function isOffered(point: RestorePoint | undefined): boolean {
  return point !== undefined && (point.available || point.error !== null);
}

// Keep the chosen client when it has something to show; else the first restorable point, else
// the first that carries an error.
export function chooseClient(chosen: Client, points: readonly RestorePoint[]): Client {
  if (isOffered(points.find((point) => point.client === chosen))) return chosen;
  return (points.find((point) => point.available) ?? points.find((point) => point.error !== null))?.client ?? chosen;
}
