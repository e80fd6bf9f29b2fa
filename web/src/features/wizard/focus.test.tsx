import { fireEvent, render, screen } from '@testing-library/react';
import { createRef, useRef, useState, type RefObject } from 'react';
import { describe, expect, it } from 'vitest';
import { ApiKeyStep } from './ApiKeyStep';
import { FeedbackArea } from './FeedbackArea';

function KeyStep({ busy, heading }: { busy: boolean; heading: RefObject<HTMLHeadingElement> }) {
  return (
    <>
      <h2 ref={heading} tabIndex={-1}>
        输入你的 API 密钥
      </h2>
      <ApiKeyStep
        station={{ name: '中转', address: 'relay.example.com', builtin: false }}
        edition="codex"
        apiKey="sk-1"
        keyVisible={false}
        busy={busy}
        busyFocus={heading}
        onKeyChange={() => {}}
        onToggleVisible={() => {}}
        onSubmit={() => {}}
      />
    </>
  );
}

describe('focus on the key step', () => {
  it('waits on the heading while the fetch runs and comes back to the key after it', () => {
    const heading = createRef<HTMLHeadingElement>();
    const { rerender } = render(<KeyStep busy={false} heading={heading} />);
    screen.getByLabelText('API Key').focus();
    rerender(<KeyStep busy heading={heading} />);
    expect(document.activeElement).toBe(heading.current);
    rerender(<KeyStep busy={false} heading={heading} />);
    expect(document.activeElement).toBe(screen.getByLabelText('API Key'));
  });

  it('stays where the user put it when the focus was elsewhere', () => {
    const heading = createRef<HTMLHeadingElement>();
    const { rerender } = render(
      <>
        <button type="button">主题</button>
        <KeyStep busy={false} heading={heading} />
      </>,
    );
    screen.getByRole('button', { name: '主题' }).focus();
    rerender(
      <>
        <button type="button">主题</button>
        <KeyStep busy heading={heading} />
      </>,
    );
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '主题' }));
  });
});

function Card() {
  const [error, setError] = useState('获取失败，请稍后重试。');
  const [disabled, back] = [useRef<HTMLButtonElement>(null), useRef<HTMLButtonElement>(null)];
  return (
    <section>
      <FeedbackArea
        pending={false}
        error={error}
        restored={null}
        onDismissError={() => setError('')}
        afterDismiss={[disabled, back]}
      />
      <button type="button">别处</button>
      <button type="button" ref={disabled} disabled>
        停用
      </button>
      <button type="button" ref={back}>
        上一步
      </button>
    </section>
  );
}

describe('dismissing an error', () => {
  it('hands the focus to the first enabled control it was given', () => {
    render(<Card />);
    const close = screen.getByRole('button', { name: '关闭提示' });
    close.focus();
    fireEvent.click(close);
    expect(screen.queryByText('获取失败，请稍后重试。')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '上一步' }));
  });
});
