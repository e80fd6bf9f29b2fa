import { act, renderHook, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppStatus } from '../../lib/records';
import { fakeBridge } from '../../testing/bridgeMock';
import { fixture } from '../../testing/fixtures';
import { useClientStatus } from './useClientStatus';

vi.mock('../../lib/bridge', () => import('../../testing/bridgeMock'));

interface Held {
  resolve: (status: AppStatus) => void;
  reject: (reason: unknown) => void;
}

// A status that tells the two answers apart by whether the chosen client has a backup.
function statusWithBackup(hasBackup: boolean): AppStatus {
  const status = fixture<AppStatus>('app-status.json');
  status.clients = status.clients.map((entry) => ({ ...entry, hasBackup }));
  return status;
}

let held: Held[] = [];

beforeEach(() => {
  fakeBridge.reset();
  held = [];
  fakeBridge.handlers.app_status = () => new Promise((resolve, reject) => held.push({ resolve, reject }));
});

// As the page runs it, in StrictMode; the first question is asked after the first paint, the second
// by the user checking again while it is unanswered.
async function twoQuestions() {
  const onFailure = vi.fn();
  const hook = renderHook(() => useClientStatus('codex-desktop', onFailure), { wrapper: StrictMode });
  await waitFor(() => expect(held).toHaveLength(1));
  act(() => hook.result.current.ask());
  expect(held).toHaveLength(2);
  return { ...hook, onFailure };
}

describe('useClientStatus', () => {
  it.each([
    ['an answer', (older: Held) => older.resolve(statusWithBackup(true))],
    ['a rejection', (older: Held) => older.reject('读取失败。')],
  ])('keeps the newer status when the older question gets %s after it', async (_name, answerOlder) => {
    const { result, onFailure } = await twoQuestions();
    await act(async () => held[1].resolve(statusWithBackup(false)));
    await act(async () => answerOlder(held[0]));
    expect(result.current.client?.hasBackup).toBe(false);
    expect(result.current.failed).toBe(false);
    expect(onFailure).not.toHaveBeenCalled();
  });

  it('words a failure of the newest question for the user', async () => {
    const { result, onFailure } = await twoQuestions();
    await act(async () => held[0].resolve(statusWithBackup(true)));
    await act(async () => held[1].reject(new Error('gone')));
    expect(result.current.failed).toBe(true);
    expect(onFailure).toHaveBeenCalledWith('无法读取客户端状态，请重新打开连接器。');
  });
});
