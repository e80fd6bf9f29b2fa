// Whether the station dialog is open, and on what: a new station or one of the user's own.
import { useCallback, useState } from 'react';
import type { Station } from './stations';

export type StationEditor = { kind: 'closed' } | { kind: 'adding' } | { kind: 'editing'; station: Station };

const CLOSED: StationEditor = { kind: 'closed' };

export function useStationEditor() {
  const [editor, setEditor] = useState<StationEditor>(CLOSED);
  const add = useCallback(() => setEditor({ kind: 'adding' }), []);
  const edit = useCallback((station: Station) => setEditor({ kind: 'editing', station }), []);
  const close = useCallback(() => setEditor(CLOSED), []);
  return { editor, add, edit, close };
}
