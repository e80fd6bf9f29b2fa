// A command rejects with the user-facing text; anything else (a broken bridge, a thrown Error)
// is replaced by the action's own fallback so the user never sees a programmer's message.
export function rejectionText(reason: unknown, fallback: string): string {
  return typeof reason === 'string' ? reason : fallback;
}
