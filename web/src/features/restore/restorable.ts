// When the chosen restore point may be restored: the one rule behind the "恢复" button and the
// restore it starts.
import type { RestorePoint } from '../../lib/records';

export interface RestoreChoice {
  point: RestorePoint | undefined;
  // The dialog's error, else the point's own: the user reads it before anything is tried again.
  shownError: string;
  // The tick that confirms undoing changes made after the import.
  overwrite: boolean;
  // A load or a restore runs.
  busy: boolean;
}

// A file of the point was changed after the import; restoring it undoes that change too.
export function modifiedSinceImport(point: RestorePoint | undefined): boolean {
  return point?.files.some((file) => file.modifiedSinceImport) ?? false;
}

// The review id to restore with, or null while the point may not be restored: nothing runs, the
// point is there and available with a review id, no error is shown, and a change made after the
// import is confirmed by the tick.
export function restorableReview({ point, shownError, overwrite, busy }: RestoreChoice): string | null {
  if (busy || !point?.available || point.reviewId === null || shownError !== '') return null;
  if (modifiedSinceImport(point) && !overwrite) return null;
  return point.reviewId;
}
