// Below the model list: the options and what the import would do.
import type { Client, PreviewReport, SetupOptions, ToolSearchMode } from '../../lib/records';
import { productOf } from '../../lib/records';
import { TOOL_SEARCH_CHOICES } from './options';
import { ChoiceSetting, SetupOptionsEditor } from './SetupOptionsEditor';

interface CapabilityReviewProps {
  edition: Client;
  selectedIds: string[];
  toolSearch: ToolSearchMode;
  onToolSearchChange: (mode: ToolSearchMode) => void;
  options: SetupOptions;
  onOptionsChange: (options: SetupOptions) => void;
  report: PreviewReport | null;
  error: string | null;
  busy: boolean;
}

export function CapabilityReview(props: CapabilityReviewProps) {
  const { edition, report, error, busy } = props;
  return (
    <section className="review" aria-live="polite">
      {productOf(edition) === 'claude' && (
        <ChoiceSetting
          label="工具按需加载"
          value={props.toolSearch}
          choices={TOOL_SEARCH_CHOICES}
          onChange={props.onToolSearchChange}
          disabled={busy}
        />
      )}
      <SetupOptionsEditor
        edition={edition}
        selectedIds={props.selectedIds}
        value={props.options}
        onChange={props.onOptionsChange}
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
