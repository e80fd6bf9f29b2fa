import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { BUILTIN_STATIONS, type Station } from './stations';
import { StationDialog } from './StationDialog';

const mine: Station = { id: 'custom-1', name: '我的站', baseUrl: 'https://mine.example.com' };

function open(editing: Station | null) {
  const actions = { onSave: vi.fn(() => true), onDelete: vi.fn(), onClose: vi.fn() };
  render(<StationDialog editing={editing} stations={[...BUILTIN_STATIONS, mine]} {...actions} />);
  return actions;
}

describe('StationDialog', () => {
  it('adds a station after its checks, focusing the name first and clearing the error on typing', () => {
    const { onSave } = open(null);
    expect(screen.getByRole('heading', { name: '添加中转站' })).toBeTruthy();
    const name = screen.getByLabelText('站点名称');
    expect(document.activeElement).toBe(name);
    fireEvent.change(name, { target: { value: ' 我的站 ' } });
    fireEvent.change(screen.getByLabelText('API 地址'), { target: { value: 'https://other.example.com/v1' } });
    fireEvent.click(screen.getByRole('button', { name: '保存并选择' }));
    expect(screen.getByRole('alert').textContent).toBe('这个名称已被使用，换一个更容易区分的名称吧。');
    fireEvent.change(name, { target: { value: '另一个' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '保存并选择' }));
    expect(onSave).toHaveBeenCalledWith({
      id: expect.stringMatching(/^custom-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/),
      name: '另一个',
      baseUrl: 'https://other.example.com',
    });
  });

  it('edits and deletes a custom station without confirmation', () => {
    const { onSave, onDelete } = open(mine);
    expect(screen.getByRole('heading', { name: '编辑中转站' })).toBeTruthy();
    expect(screen.getByText('删除仅移除列表记录，已导入的客户端配置不受影响。')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '保存修改' }));
    expect(onSave).toHaveBeenCalledWith(mine);
    fireEvent.click(screen.getByRole('button', { name: '删除' }));
    expect(onDelete).toHaveBeenCalledWith('custom-1');
  });

  it.each([
    ['a refused save', () => false, '站点信息无法保存，请检查后重试。'],
    ['a thrown programmer error', () => { throw new TypeError('crypto.randomUUID is not a function'); }, '站点信息无法保存，请检查后重试。'],
    ['a thrown text', () => { throw '本机存储已满。'; }, '本机存储已满。'],
  ])('stays open and says so after %s', (_name, save, text) => {
    const { onSave, onClose } = open(null);
    onSave.mockImplementation(save);
    fireEvent.change(screen.getByLabelText('站点名称'), { target: { value: '新站' } });
    fireEvent.change(screen.getByLabelText('API 地址'), { target: { value: 'https://new.example.com' } });
    fireEvent.click(screen.getByRole('button', { name: '保存并选择' }));
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('closes on cancel, the close button and Escape', () => {
    const { onClose } = open(null);
    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    fireEvent.click(screen.getByRole('button', { name: '关闭站点设置' }));
    fireEvent(document.querySelector('dialog')!, new Event('cancel', { cancelable: true }));
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});
