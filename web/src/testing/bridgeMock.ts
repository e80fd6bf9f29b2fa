// Stands in for lib/bridge in component tests: one place to script the native side's answers and
// to see which commands were called.
//   vi.mock('../lib/bridge', () => import('../testing/bridgeMock'));
import { fixture } from './fixtures';

type Handler = (args: Record<string, unknown>) => unknown;

export const fakeBridge = {
  shell: true,
  calls: [] as { name: string; args: Record<string, unknown> }[],
  handlers: {} as Record<string, Handler>,
  reset() {
    this.shell = true;
    this.calls = [];
    this.handlers = {
      app_status: () => fixture('app-status.json'),
      discover_models: () => fixture('discovery-result.json'),
      preview_config: () => fixture('preview-report.json'),
      import_config: () => fixture('import-result.json'),
      restore_points: () => fixture('restore-points.json'),
      restore_config: () => fixture('restore-result.json'),
    };
  },
  callsOf(name: string) {
    return this.calls.filter((call) => call.name === name);
  },
};
fakeBridge.reset();

// A handler may throw (the command rejects with what it throws) or return a promise.
export async function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  fakeBridge.calls.push({ name, args });
  const handler = fakeBridge.handlers[name];
  if (!handler) throw new Error(`no handler for ${name}`);
  return (await handler(args)) as T;
}

export const isDesktopShell = true;
