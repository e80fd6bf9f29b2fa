// jsdom has no modal dialogs; the page relies on showModal/close and the close event.
import { afterEach, vi } from 'vitest';
import { cleanup } from '@testing-library/react';

// Rendering the whole wizard is slow on a loaded machine; a hang still fails, just later.
vi.setConfig({ testTimeout: 20_000 });

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});

if (typeof HTMLDialogElement.prototype.showModal !== 'function') {
  HTMLDialogElement.prototype.showModal = function showModal(this: HTMLDialogElement) {
    this.setAttribute('open', '');
  };
  HTMLDialogElement.prototype.close = function close(this: HTMLDialogElement) {
    if (!this.hasAttribute('open')) return;
    this.removeAttribute('open');
    this.dispatchEvent(new Event('close'));
  };
}
