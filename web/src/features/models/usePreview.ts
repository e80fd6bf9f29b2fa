// Asks preview_config 150 ms after the last change of what would be imported, keeps the newest
// answer only, and shows a cached answer again when the user comes back to its selection.
import { useEffect, useState } from 'react';
import { previewConfig } from '../../lib/commands';
import type { PreviewReport, SelectionInput } from '../../lib/records';
import { rejectionText } from '../../lib/rejection';
import { OUTDATED, useNewestAnswer } from '../../lib/useNewestAnswer';

const PREVIEW_DELAY_MS = 150;

interface PreviewCacheEntry {
  key: string;
  value?: PreviewReport;
  error?: string;
}

export interface Preview {
  report: PreviewReport | null;
  error: string | null;
  clear: () => void;
}

// The whole input: a field the key left out could change and still show the old preview.
function previewCacheKey(input: SelectionInput): string {
  return JSON.stringify(input);
}

// input is null while there is nothing to preview (no discovery, nothing selected, no shell).
export function usePreview(input: SelectionInput | null): Preview {
  const [cache, setCache] = useState<PreviewCacheEntry | null>(null);
  const key = input ? previewCacheKey(input) : null;

  const ask = useNewestAnswer();
  useEffect(() => {
    if (key === null) return undefined;
    // Asks for exactly what the answer is kept under; input itself is a fresh object every render.
    const request = JSON.parse(key) as SelectionInput;
    const timer = window.setTimeout(() => {
      ask(previewConfig(request)).then(
        (report) => {
          if (report !== OUTDATED) setCache({ key, value: report });
        },
        (reason: unknown) => setCache({ key, error: rejectionText(reason, '无法检查导入设置，请重新获取模型。') }),
      );
    }, PREVIEW_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [key, ask]);

  const current = cache !== null && key !== null && cache.key === key ? cache : null;
  return {
    report: current?.value ?? null,
    error: current?.error ?? null,
    clear: () => setCache(null),
  };
}
