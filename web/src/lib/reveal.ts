// The page's one rule for the focus: a control that takes the focus is in view, and a new message
// is brought into view beside the focused control (or takes the focus itself where a control that
// took the focus back cannot be seen beside it, or else shows what fits of it beside the control
// the user is at work on). Every programmatic focus and every dialog's return of the focus goes
// through here. Behind an open dialog the page is not seen and cannot take the focus; what happens
// there waits until the dialog closes.

const MARGIN = 12;

// While a dialog is open: the newest message that appeared behind it, and the control that asked
// for the focus behind it.
let messageBehindDialog: HTMLElement | null = null;
let focusBehindDialog: HTMLElement | null = null;
// The control that took the focus back from a dialog or a piece of work, while it keeps it.
let focusTakenBack: HTMLElement | null = null;

function dialogOpen(): boolean {
  return document.querySelector('dialog[open]') !== null;
}

// Scrolls the page the least that shows the span from `top` to `bottom` (window coordinates), with
// room of MARGIN pixels at either edge.
function scrollToShow(top: number, bottom: number): void {
  let by = Math.max(0, bottom - (window.innerHeight - MARGIN));
  if (top - by < MARGIN) by = top - MARGIN;
  if (by !== 0) window.scrollBy(0, by);
}

// Whether `element` is laid out at all: one that is not shows nothing to scroll to.
function laidOut(box: DOMRect): boolean {
  return box.width !== 0 || box.height !== 0;
}

// Focuses `element` and scrolls the least that shows it whole. False when it did not take the focus:
// it is gone, disabled, or behind an open dialog.
export function focusInView(element: HTMLElement | null | undefined): boolean {
  if (!element || !element.isConnected) return false;
  element.focus({ preventScroll: true });
  if (document.activeElement !== element) return false;
  if (element.closest('dialog') !== null) {
    // A dialog scrolls its own content; the page behind it stays where it is.
    element.scrollIntoView?.({ block: 'nearest' });
    return true;
  }
  const box = element.getBoundingClientRect();
  if (laidOut(box)) scrollToShow(box.top, box.bottom);
  return true;
}

// `focusInView` for a control that takes the focus back once a dialog has closed or work has ended:
// a message that appears beside it while it keeps the focus takes the focus itself where both do not
// fit in the window.
export function focusBackInView(element: HTMLElement | null | undefined): boolean {
  if (!focusInView(element)) return false;
  const control = element as HTMLElement;
  focusTakenBack = control;
  const left = () => {
    if (focusTakenBack === control) focusTakenBack = null;
  };
  control.addEventListener('blur', left, { once: true });
  return true;
}

// The span to show where a message and the focused control do not both fit: the control whole,
// and as much of the message as fits on its side.
function besideFocus(focused: DOMRect, message: DOMRect): [number, number] {
  const room = window.innerHeight - 2 * MARGIN;
  if (message.top >= focused.top) return [focused.top, Math.min(message.bottom, focused.top + room)];
  return [Math.max(message.top, focused.bottom - room), focused.bottom];
}

// Scrolls the page the least that shows `element` whole, and with it the focused control when both
// fit in the window: a message that appears below the fold, or pushes the control that the user
// acts on below it, would otherwise go unseen. Where both do not fit and the focused control has
// just taken the focus back, the message takes the focus itself (it has a tabIndex of -1): the
// keyboard would otherwise stay where nobody sees it. Where the user is at work on the focused
// control, it stays whole in view with what fits of the message: the next key changes it.
export function revealWithFocus(element: HTMLElement): void {
  if (dialogOpen()) {
    messageBehindDialog = element;
    return;
  }
  const own = element.getBoundingClientRect();
  if (!laidOut(own)) return;
  let [top, bottom] = [own.top, own.bottom];
  const active = document.activeElement;
  if (active instanceof HTMLElement && active !== document.body && active !== element) {
    const focused = active.getBoundingClientRect();
    const [both, bothEnd] = [Math.min(top, focused.top), Math.max(bottom, focused.bottom)];
    if (bothEnd - both + 2 * MARGIN <= window.innerHeight) [top, bottom] = [both, bothEnd];
    else if (active === focusTakenBack && focusInView(element)) return;
    else [top, bottom] = besideFocus(focused, own);
  }
  scrollToShow(top, bottom);
}

// Whether the focus is in the open dialog, away from the page.
export function focusInDialog(): boolean {
  const active = document.activeElement;
  return active !== null && active.closest('dialog[open]') !== null;
}

// The page's `element` takes the focus when the open dialog closes, instead of the dialog's opener:
// work that ended behind the dialog gives the focus back to its own control.
export function focusWhenDialogCloses(element: HTMLElement | null): void {
  focusBehindDialog = element;
}

// For a closing dialog: the control that asked for the focus behind it, if any; asked once.
export function takeFocusBehindDialog(): HTMLElement | null {
  const element = focusBehindDialog;
  focusBehindDialog = null;
  return element;
}

// For a closed dialog, once the rest of the change that closed it is on the page (it may have
// moved the focused control): the newest message that appeared behind it is brought into view
// with the focus, or else the focused control alone.
export function revealBehindDialog(): void {
  const element = messageBehindDialog;
  messageBehindDialog = null;
  const active = document.activeElement;
  if (element?.isConnected) revealWithFocus(element);
  else if (active instanceof HTMLElement && active !== document.body) focusInView(active);
}

// A window made smaller may leave the focused control beyond its edge: it is brought back into view.
// Returns the function that stops watching.
export function keepFocusInViewOnResize(): () => void {
  const resized = () => {
    const active = document.activeElement;
    if (active instanceof HTMLElement && active !== document.body) focusInView(active);
  };
  window.addEventListener('resize', resized);
  return () => window.removeEventListener('resize', resized);
}
