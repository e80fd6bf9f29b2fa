import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke } from './bridge';

describe('invoke', () => {
  afterEach(() => {
    delete window.desktopBridge;
  });

  it('passes the name and an empty argument object to the shell and resolves with its result', async () => {
    const bridgeInvoke = vi.fn().mockResolvedValue({ sandbox: false, clients: [] });
    window.desktopBridge = { invoke: bridgeInvoke };

    await expect(invoke('app_status')).resolves.toEqual({ sandbox: false, clients: [] });
    expect(bridgeInvoke).toHaveBeenCalledWith('app_status', {});
  });

  it('rejects with the command error text unchanged', async () => {
    window.desktopBridge = { invoke: vi.fn().mockRejectedValue('正在处理另一个操作，请稍候。') };

    await expect(invoke('import_config', { input: {} })).rejects.toBe('正在处理另一个操作，请稍候。');
  });

  it('rejects when the page runs outside the desktop shell', async () => {
    await expect(invoke('app_status')).rejects.toThrow();
  });
});
