import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { StrictMode, useEffect, useRef, useState } from 'react';
import { describe, expect, it } from 'vitest';
import { NativeDialog } from './NativeDialog';

// An opener, a dialog that moves the focus into itself, and a control that stays outside.
// dropOpener: the opener goes while the dialog is open; closeDrops: it goes as the dialog closes.
interface PageProps {
  dropOpener?: boolean;
  closeDrops?: boolean;
  fallback?: boolean;
}

function Page({ dropOpener = false, closeDrops = false, fallback = false }: PageProps) {
  const [open, setOpen] = useState(false);
  const [gone, setGone] = useState(false);
  const elsewhere = useRef<HTMLButtonElement>(null);
  function close() {
    setOpen(false);
    if (closeDrops) setGone(true);
  }
  return (
    <>
      {!gone && !(dropOpener && open) && (
        <button type="button" onClick={() => setOpen(true)}>
          打开
        </button>
      )}
      <button type="button" ref={elsewhere}>
        别处
      </button>
      {open && <Dialog onClose={close} fallbackFocus={fallback ? () => elsewhere.current : undefined} />}
    </>
  );
}

function Dialog({ onClose, fallbackFocus }: { onClose: () => void; fallbackFocus?: () => HTMLElement | null }) {
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  return (
    <NativeDialog className="station-dialog" labelledBy="title" onCancel={onClose} fallbackFocus={fallbackFocus}>
      <h2 id="title">对话框</h2>
      <input ref={field} aria-label="名称" />
      <button type="button" onClick={onClose}>
        关闭
      </button>
    </NativeDialog>
  );
}

describe('a native dialog', () => {
  const closers = [
    { how: 'its close button', close: () => fireEvent.click(screen.getByRole('button', { name: '关闭' })) },
    { how: 'Escape (the cancel event)', close: () => fireEvent(screen.getByRole('dialog'), new Event('cancel', { cancelable: true })) },
  ];

  it.each(closers)('gives the focus back to its opener when closed by $how', async ({ close }) => {
    render(
      <StrictMode>
        <Page />
      </StrictMode>,
    );
    await userEvent.setup().click(screen.getByRole('button', { name: '打开' }));
    expect(document.activeElement).toBe(screen.getByLabelText('名称'));
    close();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '打开' }));
  });

  it('leaves the focus alone when its opener is gone', async () => {
    render(<Page dropOpener />);
    await userEvent.setup().click(screen.getByRole('button', { name: '打开' }));
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(document.body);
  });

  it.each([
    ['before it closes', { dropOpener: true }],
    ['as it closes', { closeDrops: true }],
  ])('gives the focus to its fallback when its opener is gone %s', async (_name, props) => {
    render(<Page {...props} fallback />);
    await userEvent.setup().click(screen.getByRole('button', { name: '打开' }));
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    await act(async () => {});
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '别处' }));
  });
});
