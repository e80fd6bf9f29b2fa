// The restore dialog's pieces: what its body shows in each phase, and its row of buttons.
import { useId } from 'react';
import { Check } from 'lucide-react';
import { BusyLabel, Spinner } from '../../components/Spinner';
import { isDesktopShell } from '../../lib/bridge';
import type { Client, RestorePoint } from '../../lib/records';
import { modifiedSinceImport } from './restorable';

export function RestoreOutcome({ wasPending, clientName }: { wasPending: boolean; clientName: string }) {
  return (
    <div className="restore-outcome" role="status">
      <span className="restore-outcome__mark" aria-hidden="true">
        <Check size={24} />
      </span>
      {wasPending ? (
        <>
          <h3 className="restore-outcome__title">已撤回未完成的导入</h3>
          <p>还可以继续恢复到最初导入前。</p>
        </>
      ) : (
        <>
          <h3 className="restore-outcome__title">已恢复</h3>
          <p>重新打开 {clientName} 即可生效。</p>
        </>
      )}
    </div>
  );
}

// Before a restore: the points being loaded, the choice among them, or that there is none (said
// by the error instead, when there is one).
export function RestoreBody({ loading, hasError, ...form }: RestoreFormProps & { loading: boolean; hasError: boolean }) {
  if (loading) {
    return (
      <p className="restore-loading">
        <Spinner />
        正在检查配置…
      </p>
    );
  }
  if (form.choices.length > 0) return <RestoreForm {...form} />;
  if (hasError) return null;
  return <p className="dialog__intro">{isDesktopShell ? '暂无可恢复的配置。' : '请在桌面应用中使用恢复功能。'}</p>;
}

interface RestoreFormProps {
  choices: readonly { client: Client; name: string }[];
  chosen: Client;
  point: RestorePoint | undefined;
  overwrite: boolean;
  restoring: boolean;
  onChoose: (client: Client) => void;
  onOverwrite: (overwrite: boolean) => void;
}

function RestoreForm({ choices, chosen, point, overwrite, restoring, onChoose, onOverwrite }: RestoreFormProps) {
  const selectId = useId();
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
        onChange={(event) => onChoose(event.target.value as Client)}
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
          {modifiedSinceImport(point) && (
            <label className="danger-tick">
              <input
                type="checkbox"
                checked={overwrite}
                disabled={restoring}
                onChange={(event) => onOverwrite(event.target.checked)}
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

export function OutcomeActions({ canContinue, restoring, onContinue, onDone }: {
  canContinue: boolean;
  restoring: boolean;
  onContinue: () => void;
  onDone: () => void;
}) {
  return (
    <>
      {canContinue && (
        <button type="button" className="text-button" disabled={restoring} onClick={onContinue}>
          继续恢复
        </button>
      )}
      <button type="button" className="primary-button" onClick={onDone}>
        完成
      </button>
    </>
  );
}

// Before a restore: one button to close when there is nothing to restore, else cancel and restore.
export function ChoiceActions({ nothing, restoring, allowed, onClose, onRestore }: {
  nothing: boolean;
  restoring: boolean;
  // The chosen point may be restored now.
  allowed: boolean;
  onClose: () => void;
  onRestore: () => void;
}) {
  if (nothing) {
    return (
      <button type="button" className="primary-button" onClick={onClose}>
        知道了
      </button>
    );
  }
  return (
    <>
      <button type="button" className="secondary-button" disabled={restoring} onClick={onClose}>
        取消
      </button>
      <button type="button" className="primary-button" disabled={!allowed} onClick={onRestore}>
        <BusyLabel busy={restoring} busyText="正在恢复…">
          恢复
        </BusyLabel>
      </button>
    </>
  );
}
