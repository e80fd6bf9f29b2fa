// The one way the page reaches the native side: the desktop shell's bridge, or nothing at all
// when the page runs as a preview in an ordinary browser.

export interface DesktopBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    isDesktopShell?: boolean;
    desktopBridge?: DesktopBridge;
  }
}

// Read once when the script loads; an absent or non-true value means preview mode.
export const isDesktopShell: boolean = typeof window !== 'undefined' && window.isDesktopShell === true;

// Calls one native command. Resolves with its JSON result; rejects with its error, which for the
// six commands is the user-facing text.
export async function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = window.desktopBridge;
  if (!bridge) {
    throw new Error('desktop bridge unavailable');
  }
  return (await bridge.invoke(name, args)) as T;
}
