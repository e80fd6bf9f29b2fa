// Puts a client's files back as they were before the tool's imports.
import { useId, useRef, useState } from 'react';
import { X } from 'lucide-react';
import { NativeDialog } from '../../components/NativeDialog';
import { ErrorNotice } from '../../components/Notice';
import { useBusyFocus } from '../../components/useBusyFocus';
import { restoreConfig } from '../../lib/commands';
import type { Client } from '../../lib/records';
import { rejectionText } from '../../lib/rejection';
import { focusInView } from '../../lib/reveal';
import { restorableReview } from './restorable';
import { RESTORE_CLIENTS } from './restoreClients';
import { ChoiceActions, OutcomeActions, RestoreBody, RestoreOutcome } from './RestoreParts';
import { useRestorePoints } from './useRestorePoints';

interface RestoreDialogProps {
  initialClient: Client;
  onClose: () => void;
  onRestored: (client: Client, wasPending: boolean) => Promise<void>;
  // Where the focus goes on closing when a restore has removed the control that opened the dialog.
  fallbackFocus?: () => HTMLElement | null;
}

interface Outcome {
  client: Client;
  wasPending: boolean;
}

function isDisabledInDialog(active: Element, title: HTMLElement | null): boolean {
  return title?.closest('dialog')?.contains(active) === true && active.matches(':disabled');
}

// What the dialog is doing. Each change may disable or replace the focused button.
function phaseOf(loading: boolean, restoring: boolean, outcome: Outcome | null): string {
  if (restoring) return outcome ? 'finishing' : 'restoring';
  if (outcome) return 'restored';
  return loading ? 'loading' : 'choosing';
}

export function RestoreDialog({ initialClient, onClose, onRestored, fallbackFocus }: RestoreDialogProps) {
  const titleId = useId();
  const titleRef = useRef<HTMLHeadingElement>(null);
  const points = useRestorePoints(initialClient);
  const { chosen, point, choices, loading } = points;
  const [restoring, setRestoring] = useState(false);
  // The dialog's own error: what the last restore ran into.
  const [error, setError] = useState('');
  const [overwrite, setOverwrite] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const shownError = error || points.failure || point?.error || '';
  const reviewId = restorableReview({ point, shownError, overwrite, busy: loading || restoring });
  const chosenName = RESTORE_CLIENTS.find((row) => row.client === chosen)?.name ?? '';

  // A focused button that a phase disables or replaces would drop the focus on the page body; it
  // waits on the dialog's heading instead, and stays there.
  useBusyFocus(phaseOf(loading, restoring, outcome), { holder: titleRef, control: titleRef, displaced: isDisabledInDialog });

  function load() {
    setError('');
    setOverwrite(false);
    points.load();
  }

  function choose(client: Client) {
    points.choose(client);
    setOverwrite(false);
    setError('');
  }

  async function restore() {
    if (reviewId === null) return;
    setRestoring(true);
    setError('');
    try {
      const result = await restoreConfig(chosen, reviewId, overwrite);
      setOutcome({ client: result.client, wasPending: result.wasPending });
      try {
        await onRestored(result.client, result.wasPending);
      } catch {
        setError('配置已恢复，请重新打开连接器刷新状态。');
      }
    } catch (reason) {
      setError(rejectionText(reason, '恢复未完成，请重新检查后重试。'));
    } finally {
      setRestoring(false);
    }
  }

  // The same place in the button row shows "取消" next: the focus waits on the heading, so that a
  // second Enter does not close the dialog.
  function continueRestore() {
    focusInView(titleRef.current);
    setOutcome(null);
    load();
  }

  function cancel() {
    if (!restoring) onClose();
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
      {outcome ? (
        <RestoreOutcome wasPending={outcome.wasPending} clientName={chosenName} />
      ) : (
        <RestoreBody
          loading={loading}
          hasError={shownError !== ''}
          choices={choices}
          chosen={chosen}
          point={point}
          overwrite={overwrite}
          restoring={restoring}
          onChoose={choose}
          onOverwrite={setOverwrite}
        />
      )}
      {shownError && (
        <ErrorNotice
          action={
            outcome ? undefined : (
              <button type="button" className="text-button" disabled={restoring || loading} onClick={load}>
                重新检查
              </button>
            )
          }
        >
          {shownError}
        </ErrorNotice>
      )}
      <div className="dialog__actions">
        {outcome ? (
          <OutcomeActions canContinue={outcome.wasPending} restoring={restoring} onContinue={continueRestore} onDone={onClose} />
        ) : (
          <ChoiceActions
            nothing={!loading && choices.length === 0 && shownError === ''}
            restoring={restoring}
            allowed={reviewId !== null}
            onClose={onClose}
            onRestore={() => void restore()}
          />
        )}
      </div>
    </NativeDialog>
  );
}
