// Puts a client's files back as they were before the tool's imports.
import { useCallback, useEffect, useId, useRef, useState } from 'react';
import { Check, X } from 'lucide-react';
import { NativeDialog } from '../../components/NativeDialog';
import { ErrorNotice } from '../../components/Notice';
import { BusyLabel, Spinner } from '../../components/Spinner';
import { useBusyFocus } from '../../components/useBusyFocus';
import { isDesktopShell } from '../../lib/bridge';
import { restoreConfig, restorePoints } from '../../lib/commands';
import type { Client, RestorePoint } from '../../lib/records';
import { rejectionText } from '../../lib/rejection';
import { chooseClient, isOffered, RESTORE_CLIENTS, restoreClientOf } from './restoreClients';

interface RestoreDialogProps {
  initialClient: Client;
  onClose: () => void;
  onRestored: (client: Client) => Promise<void>;
  // Where the focus goes on closing when a restore has removed the control that opened the dialog.
  fallbackFocus?: () => HTMLElement | null;
}

interface Outcome {
  client: Client;
  wasPending: boolean;
}

function isDisabledInDialog(active: Element, title: HTMLElement): boolean {
  return title.closest('dialog')?.contains(active) === true && active.matches(':disabled');
}

export function RestoreDialog({ initialClient, onClose, onRestored, fallbackFocus }: RestoreDialogProps) {
  const titleId = useId();
  const selectId = useId();
  const [points, setPoints] = useState<RestorePoint[]>([]);
  const [chosen, setChosen] = useState<Client>(restoreClientOf(initialClient));
  const [loading, setLoading] = useState(true);
  const [restoring, setRestoring] = useState(false);
  const [error, setError] = useState('');
  const [overwrite, setOverwrite] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const chosenRef = useRef(chosen);
  chosenRef.current = chosen;
  const titleRef = useRef<HTMLHeadingElement>(null);

  // Loading, restoring and its outcome disable or replace the focused button, which would drop the
  // focus on the page body; it waits on the dialog's heading instead, and stays there.
  const phase = outcome ? (restoring ? 'finishing' : 'restored') : loading ? 'loading' : restoring ? 'restoring' : 'choosing';
  useBusyFocus(phase, { holder: titleRef, control: titleRef, displaced: isDisabledInDialog });

  // Only the newest load's answer is shown: an older one that arrives later may be out of date.
  const latestLoad = useRef(0);
  const load = useCallback(async () => {
    const thisLoad = ++latestLoad.current;
    setLoading(true);
    setError('');
    setOverwrite(false);
    try {
      const reply = isDesktopShell ? await restorePoints() : [];
      if (thisLoad !== latestLoad.current) return;
      setPoints(reply);
      setChosen(chooseClient(chosenRef.current, reply));
    } catch (reason) {
      if (thisLoad === latestLoad.current) setError(rejectionText(reason, '暂时无法检查配置，请重试。'));
    } finally {
      if (thisLoad === latestLoad.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const point = points.find((entry) => entry.client === chosen);
  const choices = RESTORE_CLIENTS.filter((row) => isOffered(points.find((entry) => entry.client === row.client)));
  const modified = point?.files.some((file) => file.modifiedSinceImport) ?? false;
  const shownError = error || point?.error || '';
  const chosenName = RESTORE_CLIENTS.find((row) => row.client === chosen)?.name ?? '';

  async function restore() {
    if (restoring || loading || !point || !point.available || !point.reviewId || (modified && !overwrite)) return;
    setRestoring(true);
    setError('');
    try {
      const result = await restoreConfig(chosen, point.reviewId, overwrite);
      setOutcome({ client: result.client, wasPending: result.wasPending });
      try {
        await onRestored(result.client);
      } catch {
        setError('配置已恢复，请重新打开连接器刷新状态。');
      }
    } catch (reason) {
      setError(rejectionText(reason, '恢复未完成，请重新检查后重试。'));
    } finally {
      setRestoring(false);
    }
  }

  function cancel() {
    if (!restoring) onClose();
  }

  const nothing = !loading && choices.length === 0 && !shownError;

  function body() {
    if (outcome) {
      return (
        <div className="restore-outcome" role="status">
          <span className="restore-outcome__mark" aria-hidden="true">
            <Check size={24} />
          </span>
          {outcome.wasPending ? (
            <>
              <h3 className="restore-outcome__title">已撤回未完成的导入</h3>
              <p>还可以继续恢复到最初导入前。</p>
            </>
          ) : (
            <>
              <h3 className="restore-outcome__title">已恢复</h3>
              <p>重新打开 {chosenName} 即可生效。</p>
            </>
          )}
        </div>
      );
    }
    if (loading) {
      return (
        <p className="restore-loading">
          <Spinner />
          正在检查配置…
        </p>
      );
    }
    if (choices.length > 0) {
      return (
        <div className="restore-form">
          <p className="dialog__intro">撤回连接器的修改，回到导入前。</p>
          <label htmlFor={selectId} className="field-label">
            选择客户端
          </label>
          <select
            id={selectId}
            className="select"
            value={chosen}
            disabled={restoring}
            onChange={(event) => {
              setChosen(event.target.value as Client);
              setOverwrite(false);
              setError('');
            }}
          >
            {choices.map((row) => (
              <option key={row.client} value={row.client}>
                {row.name}
              </option>
            ))}
          </select>
          {point?.available && (
            <>
              {point.pending && <p className="restore-hint">上次导入未完成，将先撤回那次修改。</p>}
              {modified && (
                <label className="danger-tick">
                  <input
                    type="checkbox"
                    checked={overwrite}
                    disabled={restoring}
                    onChange={(event) => setOverwrite(event.target.checked)}
                  />
                  同时撤销导入后的配置改动
                </label>
              )}
              <p className="restore-hint">请先退出对应客户端，恢复后重新打开。</p>
            </>
          )}
        </div>
      );
    }
    if (shownError) return null;
    return <p className="dialog__intro">{isDesktopShell ? '暂无可恢复的配置。' : '请在桌面应用中使用恢复功能。'}</p>;
  }

  function actions() {
    if (outcome) {
      return (
        <>
          {outcome.wasPending && (
            <button
              type="button"
              className="text-button"
              disabled={restoring}
              onClick={() => {
                setOutcome(null);
                void load();
              }}
            >
              继续恢复
            </button>
          )}
          <button type="button" className="primary-button" onClick={onClose}>
            完成
          </button>
        </>
      );
    }
    if (nothing) {
      return (
        <button type="button" className="primary-button" onClick={onClose}>
          知道了
        </button>
      );
    }
    const blocked = restoring || loading || !point || !point.available || Boolean(shownError) || (modified && !overwrite);
    return (
      <>
        <button type="button" className="secondary-button" disabled={restoring} onClick={onClose}>
          取消
        </button>
        <button type="button" className="primary-button" disabled={blocked} onClick={() => void restore()}>
          <BusyLabel busy={restoring} busyText="正在恢复…">
            恢复
          </BusyLabel>
        </button>
      </>
    );
  }

  return (
    <NativeDialog className="station-dialog restore-dialog" labelledBy={titleId} onCancel={cancel} fallbackFocus={fallbackFocus}>
      <div className="dialog__head">
        <h2 id={titleId} ref={titleRef} tabIndex={-1} className="dialog__title">
          恢复原配置
        </h2>
        <button type="button" className="icon-button" aria-label="关闭恢复窗口" disabled={restoring} onClick={onClose}>
          <X size={18} aria-hidden="true" />
        </button>
      </div>
      {body()}
      {shownError && (
        <ErrorNotice
          action={
            outcome ? undefined : (
              <button type="button" className="text-button" disabled={restoring || loading} onClick={() => void load()}>
                重新检查
              </button>
            )
          }
        >
          {shownError}
        </ErrorNotice>
      )}
      <div className="dialog__actions">{actions()}</div>
    </NativeDialog>
  );
}
