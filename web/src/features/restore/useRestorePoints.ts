// The restore points as the native side reports them, loaded when the dialog opens and again on
// request, and the client whose point the dialog shows.
import { useCallback, useEffect, useState } from 'react';
import { isDesktopShell } from '../../lib/bridge';
import { restorePoints } from '../../lib/commands';
import type { Client, RestorePoint } from '../../lib/records';
import { rejectionText } from '../../lib/rejection';
import { OUTDATED, useNewestAnswer } from '../../lib/useNewestAnswer';
import { chooseClient, isOffered, RESTORE_CLIENTS, restoreClientOf } from './restoreClients';

export function useRestorePoints(initialClient: Client) {
  const [points, setPoints] = useState<RestorePoint[]>([]);
  const [chosen, setChosen] = useState<Client>(restoreClientOf(initialClient));
  const [loading, setLoading] = useState(true);
  // Why the last load failed; empty after one that did not.
  const [failure, setFailure] = useState('');
  const newest = useNewestAnswer();

  const load = useCallback(() => {
    setLoading(true);
    setFailure('');
    newest(isDesktopShell ? restorePoints() : Promise.resolve([])).then(
      (reply) => {
        if (reply === OUTDATED) return;
        setPoints(reply);
        setChosen((current) => chooseClient(current, reply));
        setLoading(false);
      },
      (reason: unknown) => {
        setFailure(rejectionText(reason, '暂时无法检查配置，请重试。'));
        setLoading(false);
      },
    );
  }, [newest]);

  useEffect(load, [load]);

  const choose = useCallback((client: Client) => {
    setChosen(client);
    setFailure('');
  }, []);

  return {
    chosen,
    // The chosen client's point; none when the reply has none for it.
    point: points.find((entry) => entry.client === chosen),
    // The clients with a point to restore or an error to read, in the table's order.
    choices: RESTORE_CLIENTS.filter((row) => isOffered(points.find((entry) => entry.client === row.client))),
    loading,
    failure,
    load,
    choose,
  };
}
