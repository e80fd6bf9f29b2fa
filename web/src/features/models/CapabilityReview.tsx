// Below the model list: the options and what the import would do.
import { useEffect, useRef } from 'react';
import { ErrorNotice } from '../../components/Notice';
import { productOf, type Client } from '../../lib/records';
import { revealWithFocus } from '../../lib/reveal';
import { TOOL_SEARCH_CHOICES } from './options';
import { ChoiceSetting, SetupOptionsEditor } from './SetupOptionsEditor';
import type { ModelChoices } from './useModelSelection';

interface CapabilityReviewProps {
  edition: Client;
  models: ModelChoices;
  busy: boolean;
}

export function CapabilityReview({ edition, models, busy }: CapabilityReviewProps) {
  const { report, error } = models.preview;
  // A preview that refuses or blocks the import is a failure: an alert, brought into view beside
  // the control the user changed, in the next frame once the rest of the change is laid out.
  const failure = error ?? report?.blocked ?? null;
  const failureRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const shown = failureRef.current;
    if (!shown) return undefined;
    const frame = requestAnimationFrame(() => revealWithFocus(shown));
    return () => cancelAnimationFrame(frame);
  }, [failure]);

  return (
    <section className="review">
      {productOf(edition) === 'claude' && (
        <ChoiceSetting
          label="工具按需加载"
          value={models.toolSearch}
          choices={TOOL_SEARCH_CHOICES}
          onChange={models.setToolSearch}
          disabled={busy}
        />
      )}
      <SetupOptionsEditor
        edition={edition}
        selectedIds={models.selection.ids}
        value={models.options}
        onChange={models.setOptions}
        disabled={busy}
      />
      {report === null && error === null && <p className="review__pending">正在检查线路和本机设置…</p>}
      {/* Only the outcome is read out as it changes; the region is there before its first text. */}
      <div className="review__report" aria-live="polite">
        {report && (
          <>
            <p className="review__summary">{report.summary}</p>
            {report.details.length > 0 && (
              <details className="disclosure">
                <summary>查看实际写入设置</summary>
                {report.details.map((detail, index) => (
                  <p key={index}>{detail}</p>
                ))}
              </details>
            )}
            {report.warnings.map((warning, index) => (
              <p key={index} className="review__warning">
                {warning}
              </p>
            ))}
          </>
        )}
      </div>
      {failure !== null && (
        <div className="review__failure" ref={failureRef}>
          <ErrorNotice>{failure}</ErrorNotice>
        </div>
      )}
    </section>
  );
}
