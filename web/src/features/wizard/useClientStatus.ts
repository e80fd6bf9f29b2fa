// The clients' status as the native side reports it, and the chosen edition's entry in it.
import { useCallback, useEffect, useState } from 'react';
import { isDesktopShell } from '../../lib/bridge';
import { appStatus } from '../../lib/commands';
import { afterFirstPaint } from '../../lib/paint';
import type { AppStatus, Client } from '../../lib/records';
import { OUTDATED, useNewestAnswer } from '../../lib/useNewestAnswer';

// onFailure receives the message for the user; it must keep its identity across renders (a state
// setter does), or the status is asked again on every render.
export function useClientStatus(edition: Client, onFailure: (message: string) => void) {
  const [status, setStatus] = useState<AppStatus | null>(null);

  // Fails only when the newest question failed; an older one's answer is dropped.
  const newest = useNewestAnswer();
  const refresh = useCallback(async () => {
    if (!isDesktopShell) return;
    const answer = await newest(appStatus());
    if (answer !== OUTDATED) setStatus(answer);
  }, [newest]);

  // Set while the status could not be read, so that the client step asks again instead of
  // saying it is checking for good.
  const [failed, setFailed] = useState(false);
  const ask = useCallback(() => {
    setFailed(false);
    refresh().catch(() => {
      setFailed(true);
      onFailure('无法读取客户端状态，请重新打开连接器。');
    });
  }, [refresh, onFailure]);

  useEffect(() => {
    // After the first paint: the answer only fills in the steps, and the native side's first call
    // has set-up work of its own that would hold up the window's first picture.
    return afterFirstPaint(ask);
  }, [ask]);

  function askAgainIfMissing() {
    if (failed && status === null) ask();
  }

  return {
    status,
    client: status?.clients.find((entry) => entry.client === edition),
    // The last check failed and none runs now.
    failed,
    refresh,
    ask,
    askAgainIfMissing,
  };
}
