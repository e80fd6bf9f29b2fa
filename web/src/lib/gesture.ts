// One gesture acts once. A click that closes a dialog or moves the wizard on changes what lies
// under the pointer and where the focus is; the rest of a double click, or the repeats of a held
// key, would act on a control the user never aimed at. No clock decides what one gesture is: a
// pointer gesture is the run of presses the engine counts as one click sequence (a press's
// `detail` goes on from 1), a key gesture is a key's first press and its repeats.

// The current click sequence: where its first press landed, and whether the rest of it is spent.
let press: { target: EventTarget | null; ended: boolean } | null = null;
// The key held down: the element its first press went to, and whether its repeats are spent.
let hold: { key: string; target: EventTarget | null; ended: boolean } | null = null;

// The keys whose press acts on the focused control.
const ACTING_KEYS = new Set(['Enter', ' ', 'Escape']);

// For a change that closes a dialog or moves the wizard on: what is left of the gesture that led
// to it does nothing.
export function endGesture(): void {
  if (press) press.ended = true;
  if (hold) hold.ended = true;
}

function swallow(event: Event): void {
  event.preventDefault();
  event.stopImmediatePropagation();
}

// A later press of a click sequence acts only where the first one did and while the sequence is
// not spent; so do its click and the double click.
function onPress(event: MouseEvent): void {
  if (event.detail <= 1) {
    press = { target: event.target, ended: false };
    return;
  }
  if (press && (press.ended || press.target !== event.target)) {
    press.ended = true;
    swallow(event);
  }
}

function onClick(event: MouseEvent): void {
  if (event.detail > 1 && press?.ended) swallow(event);
}

// A repeat of a key that acts goes only to the element that had its first press, and not after
// that press closed a dialog or moved the wizard on.
function onKeyDown(event: KeyboardEvent): void {
  if (!event.repeat) {
    hold = { key: event.key, target: event.target, ended: false };
    return;
  }
  if (!ACTING_KEYS.has(event.key)) return;
  if (!hold || hold.ended || hold.key !== event.key || hold.target !== event.target) swallow(event);
}

function onKeyUp(event: KeyboardEvent): void {
  if (hold?.key === event.key) hold = null;
}

// Watches every press and key on the page, ahead of its controls (from the document, so that what
// listens on the window still hears it all). Returns the function that stops.
export function guardGestures(): () => void {
  const listeners: [string, (event: never) => void][] = [
    ['mousedown', onPress],
    ['click', onClick],
    ['dblclick', onClick],
    ['keydown', onKeyDown],
    ['keyup', onKeyUp],
  ];
  for (const [type, listener] of listeners) document.addEventListener(type, listener as EventListener, true);
  return () => {
    for (const [type, listener] of listeners) document.removeEventListener(type, listener as EventListener, true);
    press = null;
    hold = null;
  };
}
