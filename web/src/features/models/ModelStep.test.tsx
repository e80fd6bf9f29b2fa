import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import type { Client, DiscoveryResult } from '../../lib/records';
import { ModelStep } from './ModelStep';
import { EMPTY_SELECTION, normalizeSelection, type ModelSelection } from './selection';
import { useModelSelection } from './useModelSelection';

function Harness({ edition, models, initial }: { edition: Client; models: string[]; initial?: ModelSelection }) {
  const discovery: DiscoveryResult = {
    discoveryId: 'd',
    client: edition,
    baseUrl: 'https://relay.test',
    models: models.map((id) => ({ id, name: id })),
    capabilities: null,
  };
  const choices = useModelSelection(edition);
  // The first render starts from `initial`, as if it had been chosen before.
  const [started, setStarted] = useState(false);
  if (!started) {
    setStarted(true);
    if (initial) choices.setSelection(initial);
  }
  return <ModelStep edition={edition} discovery={discovery} models={choices} busy={false} />;
}

describe('ModelStep', () => {
  it('at 200 selected disables every unselected checkbox and adds nothing more', () => {
    const ids = Array.from({ length: 202 }, (_, index) => `m-${String(index).padStart(3, '0')}`);
    const { container } = render(
      <Harness edition="codex" models={ids} initial={normalizeSelection(EMPTY_SELECTION, ids.slice(0, 200))} />,
    );
    // 202 rows: plain selectors keep this quick.
    const box = (id: string) => container.querySelector<HTMLInputElement>(`input[aria-label="导入 ${id}"]`)!;
    expect(screen.getByText(/（已达上限）/)).toBeTruthy();
    expect(box('m-200').disabled).toBe(true);
    expect(box('m-201').disabled).toBe(true);
    expect(box('m-000').disabled).toBe(false);
    fireEvent.click(screen.getByText('全选'));
    expect(box('m-201').checked).toBe(false);
    expect(container.querySelectorAll('input[type="checkbox"]:checked')).toHaveLength(200);
  });

  it('shows the empty search and brings the list back, with the focus on the search, without touching the selection', () => {
    render(<Harness edition="codex" models={['a-1', 'b-2']} />);
    fireEvent.click(screen.getByLabelText('导入 b-2'));
    fireEvent.change(screen.getByLabelText('搜索模型'), { target: { value: 'zzz' } });
    expect(screen.getByText('找到 0 个')).toBeTruthy();
    expect(screen.getByText('没有找到匹配的模型')).toBeTruthy();
    const clear = screen.getByRole('button', { name: '清空搜索' });
    clear.focus();
    fireEvent.click(clear);
    expect(screen.getByText('可用模型')).toBeTruthy();
    // The button went with the empty result; the focus did not fall to the page body.
    expect(document.activeElement).toBe(screen.getByLabelText('搜索模型'));
    expect((screen.getByLabelText('导入 b-2') as HTMLInputElement).checked).toBe(true);
    expect(screen.getByRole('button', { name: '将 b-2 设为默认模型' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByLabelText('导入 b-2'));
    expect(screen.getByText('请至少勾选一个')).toBeTruthy();
  });

  it('drops a role model from the choices and the options once it is unchecked', () => {
    render(<Harness edition="claude" models={['a-1', 'b-2']} />);
    fireEvent.click(screen.getByLabelText('导入 a-1'));
    fireEvent.click(screen.getByLabelText('导入 b-2'));
    fireEvent.change(screen.getByLabelText('Opus 别名'), { target: { value: 'b-2' } });
    expect((screen.getByLabelText('Opus 别名') as HTMLSelectElement).value).toBe('b-2');
    fireEvent.click(screen.getByLabelText('导入 b-2'));
    const choices = Array.from((screen.getByLabelText('Opus 别名') as HTMLSelectElement).options).map((o) => o.textContent);
    expect(choices).toEqual(['自动匹配已选模型', 'a-1']);
    expect((screen.getByLabelText('Opus 别名') as HTMLSelectElement).value).toBe('');
  });
});
