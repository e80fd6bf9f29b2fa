import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { fakeBridge } from '../testing/bridgeMock';
import { ConnectorApp } from './ConnectorApp';

vi.mock('../lib/bridge', async () => ({ ...(await import('../testing/bridgeMock')), isDesktopShell: false }));

describe('outside the desktop shell', () => {
  it('calls no command and shows the preview texts', async () => {
    const u = userEvent.setup({ delay: null });
    render(<ConnectorApp />);
    await act(async () => {});
    expect(screen.getByText('界面预览 · 获取模型和导入需使用桌面版')).toBeTruthy();
    await u.click(screen.getByRole('button', { name: /下一步/ }));
    expect(screen.getByText('桌面应用会自动检测安装情况')).toBeTruthy();
    await u.click(screen.getByRole('button', { name: /下一步/ }));
    await u.type(screen.getByLabelText('API Key'), 'sk-1');
    await u.click(screen.getByRole('button', { name: /获取可用模型/ }));
    expect(screen.getByRole('alert').textContent).toContain('这是界面预览，请在桌面应用中获取模型并导入。');
    await u.click(screen.getByRole('button', { name: '恢复原配置' }));
    await act(async () => {});
    expect(screen.getByText('请在桌面应用中使用恢复功能。')).toBeTruthy();
    expect(fakeBridge.calls).toEqual([]);
  });
});
