// Shown in the card after an import: what was written and what the user does next.
import { useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { Check } from 'lucide-react';
import type { ImportResult } from '../../lib/records';

interface ImportSuccessViewProps {
  result: ImportResult;
  editionName: string;
  stationName: string;
  headingRef: RefObject<HTMLHeadingElement>;
}

export function ImportSuccessView({ result, editionName, stationName, headingRef }: ImportSuccessViewProps) {
  const chipsRef = useRef<HTMLDivElement>(null);
  const chipsOverflow = useOverflow(chipsRef);
  return (
    <div className="import-success" role="status">
      <span className="import-success__mark" aria-hidden="true">
        <Check size={30} />
      </span>
      <h2 className="import-success__title" tabIndex={-1} ref={headingRef}>
        配置已写入，等待客户端重启
      </h2>
      <p className="import-success__line">{editionName} · 已保存中转站和所选模型</p>
      <dl className="summary">
        <div className="summary__row">
          <dt>中转站</dt>
          <dd>{stationName}</dd>
        </div>
        <div className="summary__row">
          <dt>默认模型</dt>
          <dd className="mono">{result.model}</dd>
        </div>
        <div className="summary__row">
          <dt>已导入模型</dt>
          <dd>{result.selectedModels.length} 个</dd>
        </div>
      </dl>
      {/* Focusable while it scrolls: not every engine lets the keyboard into a scrolled box. */}
      <div
        className="chips"
        ref={chipsRef}
        {...(chipsOverflow ? { tabIndex: 0, role: 'group', 'aria-label': '已导入的模型' } : {})}
      >
        {result.selectedModels.map((id) => (
          <span key={id} className="chip mono">
            {id}
          </span>
        ))}
      </div>
      <div className="guide">
        <h3 className="guide__title">接下来</h3>
        <ol className="guide__steps">
          {result.nextSteps.map((step, index) => (
            <li key={index}>{step}</li>
          ))}
        </ol>
        <p className="guide__fine">已验证配置写入；尚未验证客户端实际发出请求。</p>
      </div>
      {result.warnings.length > 0 && (
        <details className="disclosure">
          <summary>兼容性提示</summary>
          {result.warnings.map((warning, index) => (
            <p key={index}>{warning}</p>
          ))}
        </details>
      )}
    </div>
  );
}

// Whether the box's content is taller than the box, kept up as either changes size.
function useOverflow(ref: RefObject<HTMLElement>): boolean {
  const [overflow, setOverflow] = useState(false);
  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return undefined;
    const measure = () => setOverflow(box.scrollHeight > box.clientHeight);
    measure();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    for (const child of box.children) observer.observe(child);
    return () => observer.disconnect();
  }, [ref]);
  return overflow;
}
