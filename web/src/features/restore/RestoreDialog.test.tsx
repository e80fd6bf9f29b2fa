import { act, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Client, RestorePoint } from '../../lib/records';
import { fakeBridge } from '../../testing/bridgeMock';
import { fixture } from '../../testing/fixtures';
import { RestoreDialog } from './RestoreDialog';

vi.mock('../../lib/bridge', () => import('../../testing/bridgeMock'));

async function open(initialClient: Client, onRestored = vi.fn().mockResolvedValue(undefined), onClose = vi.fn()) {
  render(<RestoreDialog initialClient={initialClient} onClose={onClose} onRestored={onRestored} />);
  await act(async () => {});
  return { onRestored, onClose };
}

const chosen = () => (screen.getByLabelText('选择客户端') as HTMLSelectElement).value;
interface Answer {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

const restoreButton = () => screen.getByRole('button', { name: '恢复' }) as HTMLButtonElement;

beforeEach(() => fakeBridge.reset());

describe('RestoreDialog', () => {
  it('preselects the shared Codex point for the Codex desktop edition and offers points with errors', async () => {
    await open('codex-desktop');
    expect(chosen()).toBe('codex');
    const names = screen.getAllByRole('option').map((option) => option.textContent);
    expect(names).toEqual(['Claude Code · 终端', 'Claude Code · VS Code', 'Codex · 桌面与终端']);
    expect(screen.getByText('上次导入未完成，将先撤回那次修改。')).toBeTruthy();
  });

  it('chooses the first available point when the edition has none', async () => {
    await open('claude-desktop');
    expect(chosen()).toBe('claude');
  });

  it('needs the tick for a file changed after the import, clears it on another choice and sends it', async () => {
    await open('claude');
    expect(restoreButton().disabled).toBe(true);
    const tick = screen.getByLabelText('同时撤销导入后的配置改动') as HTMLInputElement;
    fireEvent.click(tick);
    expect(restoreButton().disabled).toBe(false);
    fireEvent.change(screen.getByLabelText('选择客户端'), { target: { value: 'codex' } });
    fireEvent.change(screen.getByLabelText('选择客户端'), { target: { value: 'claude' } });
    expect((screen.getByLabelText('同时撤销导入后的配置改动') as HTMLInputElement).checked).toBe(false);
    fireEvent.click(screen.getByLabelText('同时撤销导入后的配置改动'));
    fireEvent.click(restoreButton());
    await act(async () => {});
    expect(fakeBridge.callsOf('restore_config')[0].args).toEqual({
      client: 'claude',
      reviewId: 'review-claude-1',
      overwriteModified: true,
    });
    expect(screen.getByText('已恢复')).toBeTruthy();
    expect(screen.getByText('重新打开 Claude Code · 终端 即可生效。')).toBeTruthy();
  });

  it('shows the error of a broken point without letting it be restored', async () => {
    await open('claude-vscode');
    expect(screen.getByRole('alert').textContent).toContain('备份文件损坏，未修改任何配置。');
    expect(restoreButton().disabled).toBe(true);
  });

  it('after undoing an unfinished import offers to go on, which loads the points again', async () => {
    fakeBridge.handlers.restore_config = () => ({ ...fixture<object>('restore-result.json'), client: 'codex', wasPending: true });
    const { onRestored } = await open('codex');
    fireEvent.click(restoreButton());
    await act(async () => {});
    expect(fakeBridge.callsOf('restore_config')[0].args).toMatchObject({ overwriteModified: false });
    expect(onRestored).toHaveBeenCalledWith('codex', true);
    expect(screen.getByText('已撤回未完成的导入')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '继续恢复' }));
    await act(async () => {});
    expect(fakeBridge.callsOf('restore_points')).toHaveLength(2);
  });

  it('keeps "恢复" disabled for an available point without a review id', async () => {
    const points = fixture<RestorePoint[]>('restore-points.json').map((point) => (point.client === 'codex' ? { ...point, reviewId: null } : point));
    fakeBridge.handlers.restore_points = () => points;
    await open('codex');
    expect(chosen()).toBe('codex');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(restoreButton().disabled).toBe(true);
  });

  // The button that said "继续恢复" must not become the next phase's "取消" under the focus.
  it('after "继续恢复" waits on the heading while the points load again', async () => {
    fakeBridge.handlers.restore_config = () => ({ ...fixture<object>('restore-result.json'), client: 'codex', wasPending: true });
    const { onClose } = await open('codex');
    fireEvent.click(restoreButton());
    await act(async () => {});
    let reload: (value: unknown) => void = () => {};
    fakeBridge.handlers.restore_points = () => new Promise((resolve) => (reload = resolve));
    const going = screen.getByRole('button', { name: '继续恢复' });
    going.focus();
    fireEvent.click(going);
    await act(async () => {});
    expect(document.activeElement).toBe(screen.getByRole('heading', { name: '恢复原配置' }));
    await act(async () => reload(fixture('restore-points.json')));
    expect(document.activeElement).toBe(screen.getByRole('heading', { name: '恢复原配置' }));
    expect(onClose).not.toHaveBeenCalled();
  });

  it('with nothing to restore says so and offers one button', async () => {
    const none: RestorePoint[] = fixture<RestorePoint[]>('restore-points.json').map((point) => ({
      ...point,
      available: false,
      error: null,
    }));
    fakeBridge.handlers.restore_points = () => none;
    await open('claude');
    expect(screen.getByText('暂无可恢复的配置。')).toBeTruthy();
    expect(screen.getAllByRole('button').map((button) => button.textContent)).toEqual(['', '知道了']);
  });

  it.each([
    ['listing', false, { restore_points: () => Promise.reject(new Error('x')) }, '暂时无法检查配置，请重试。'],
    ['restoring', true, { restore_config: () => Promise.reject(null) }, '恢复未完成，请重新检查后重试。'],
    ['restoring, with a text', true, { restore_config: () => Promise.reject('请先退出 Codex。') }, '请先退出 Codex。'],
  ])('shows the fallback text of a rejection while %s', async (_name, restore, handlers, text) => {
    Object.assign(fakeBridge.handlers, handlers);
    await open('codex');
    if (restore) {
      fireEvent.click(restoreButton());
      await act(async () => {});
    }
    expect(screen.getByRole('alert').textContent).toContain(text);
  });

  it('tells the user to reopen when the status refresh after a restore fails', async () => {
    await open('codex', vi.fn().mockRejectedValue(new Error('status')));
    fireEvent.click(restoreButton());
    await act(async () => {});
    expect(screen.getByText('配置已恢复，请重新打开连接器刷新状态。')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '重新检查' })).toBeNull();
  });

  // A focused control that the work disables or removes would drop the focus on the page body.
  it.each([
    {
      control: '恢复',
      hold: (answer: Promise<unknown>) => (fakeBridge.handlers.restore_config = () => answer),
      reply: fixture('restore-result.json'),
    },
    {
      control: '重新检查',
      hold: (answer: Promise<unknown>) => {
        fakeBridge.handlers.restore_points = () => Promise.reject('暂时无法读取备份。');
        return () => (fakeBridge.handlers.restore_points = () => answer);
      },
      reply: fixture('restore-points.json'),
    },
  ])('keeps the focus in the dialog while $control works and after it', async ({ control, hold, reply }) => {
    let finish: (value: unknown) => void = () => {};
    const answer = new Promise((resolve) => (finish = resolve));
    const held = hold(answer);
    await open('codex');
    if (typeof held === 'function') held();
    const dialog = screen.getByRole('dialog');
    const focusInDialog = () => {
      const active = document.activeElement as HTMLButtonElement | null;
      return active !== null && dialog.contains(active) && !active.disabled;
    };
    const button = screen.getByRole('button', { name: control });
    button.focus();
    fireEvent.click(button);
    await act(async () => {});
    expect(focusInDialog()).toBe(true);
    await act(async () => finish(reply));
    expect(focusInDialog()).toBe(true);
  });

  // The page runs in StrictMode, which loads the points twice when the dialog opens.
  async function openLoadingTwice(): Promise<Answer[]> {
    const answers: Answer[] = [];
    fakeBridge.handlers.restore_points = () => new Promise((resolve, reject) => answers.push({ resolve, reject }));
    render(
      <StrictMode>
        <RestoreDialog initialClient="codex" onClose={vi.fn()} onRestored={vi.fn()} />
      </StrictMode>,
    );
    await act(async () => {});
    expect(answers).toHaveLength(2);
    return answers;
  }

  it.each([
    ['nothing to restore', (finish: Answer) => finish.resolve([])],
    ['a rejection', (finish: Answer) => finish.reject('暂时无法读取备份。')],
  ])('keeps the newer list of points when an older load answers last with %s', async (_name, answerOlder) => {
    const answers = await openLoadingTwice();
    await act(async () => answers[1].resolve(fixture('restore-points.json')));
    await act(async () => answerOlder(answers[0]));
    expect(chosen()).toBe('codex');
    expect(screen.queryByText('暂无可恢复的配置。')).toBeNull();
    expect(screen.queryByText('暂时无法读取备份。')).toBeNull();
    expect(restoreButton().disabled).toBe(false);
  });

  it('stays loading until the newest load answers', async () => {
    const answers = await openLoadingTwice();
    await act(async () => answers[0].resolve([]));
    expect(screen.getByText('正在检查配置…')).toBeTruthy();
    await act(async () => answers[1].resolve(fixture('restore-points.json')));
    expect(chosen()).toBe('codex');
  });

  it('ignores Escape while a restore runs', async () => {
    let finish: (value: unknown) => void = () => {};
    fakeBridge.handlers.restore_config = () => new Promise((resolve) => (finish = resolve));
    const { onClose } = await open('codex');
    fireEvent.click(restoreButton());
    await act(async () => {});
    expect(screen.getByText('正在恢复…')).toBeTruthy();
    const dialog = document.querySelector('dialog')!;
    fireEvent(dialog, new Event('cancel', { cancelable: true }));
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => finish(fixture('restore-result.json')));
    fireEvent(dialog, new Event('cancel', { cancelable: true }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
