// Scrolls the page the least that shows `element` whole, and with it the focused control when both
// fit in the window: a message that appears below the fold, or pushes the control that the user
// acts on below it, would otherwise go unseen. Room of `margin` pixels is kept at either edge.
export function revealWithFocus(element: HTMLElement, margin = 12): void {
  // Behind an open dialog the page is not seen, and the dialog hands the focus back as it closes.
  if (document.querySelector('dialog[open]') !== null) return;
  const own = element.getBoundingClientRect();
  let [top, bottom] = [own.top, own.bottom];
  const active = document.activeElement;
  if (active instanceof HTMLElement && active !== document.body) {
    const focused = active.getBoundingClientRect();
    const [both, bothEnd] = [Math.min(top, focused.top), Math.max(bottom, focused.bottom)];
    if (bothEnd - both + 2 * margin <= window.innerHeight) [top, bottom] = [both, bothEnd];
  }
  let by = Math.max(0, bottom - (window.innerHeight - margin));
  if (top - by < margin) by = top - margin;
  if (by !== 0) window.scrollBy(0, by);
}
