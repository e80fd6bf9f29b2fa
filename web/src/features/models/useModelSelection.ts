// The models fetched with the key, what the user chose among them, and the preview of importing it.
import { useState } from 'react';
import { isDesktopShell } from '../../lib/bridge';
import type { Client, DiscoveryResult, SelectionInput, SetupOptions, ToolSearchMode } from '../../lib/records';
import { DEFAULT_SETUP_OPTIONS, effectiveSetupOptions } from './options';
import { EMPTY_SELECTION, type ModelSelection } from './selection';
import { usePreview } from './usePreview';

export type ModelChoices = ReturnType<typeof useModelSelection>;

export function useModelSelection(edition: Client) {
  const [discovery, setDiscovery] = useState<DiscoveryResult | null>(null);
  const [selection, setSelection] = useState<ModelSelection>(EMPTY_SELECTION);
  const [search, setSearch] = useState('');
  const [toolSearch, setToolSearch] = useState<ToolSearchMode>('auto');
  const [options, setOptions] = useState<SetupOptions>(DEFAULT_SETUP_OPTIONS);
  const effectiveOptions = effectiveSetupOptions(edition, selection.ids, options);
  // What an import would send; null until models have been fetched.
  const input: SelectionInput | null = discovery
    ? {
        discoveryId: discovery.discoveryId,
        selectedModels: selection.ids,
        defaultModel: selection.defaultId,
        toolSearch,
        options: effectiveOptions,
      }
    : null;
  const preview = usePreview(input && selection.ids.length > 0 && isDesktopShell ? input : null);

  function reset() {
    setDiscovery(null);
    setToolSearch('auto');
    setOptions(DEFAULT_SETUP_OPTIONS);
    preview.clear();
    setSelection(EMPTY_SELECTION);
    setSearch('');
  }

  return {
    discovery,
    selection,
    search,
    toolSearch,
    options: effectiveOptions,
    input,
    preview,
    setDiscovery,
    setSelection,
    setSearch,
    setToolSearch,
    setOptions,
    reset,
  };
}
