// Below the model list: the options and what the import would do.
import { productOf, type Client } from '../../lib/records';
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
  return (
    <section className="review" aria-live="polite">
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
      {report ? (
        <div className="review__report">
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
          {report.blocked && (
            <p className="blocking-note" role="alert">
              {report.blocked}
            </p>
          )}
        </div>
      ) : (
        <p className="review__pending">{error ?? '正在检查线路和本机设置…'}</p>
      )}
    </section>
  );
}
