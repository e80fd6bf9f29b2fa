import { describe, expect, it } from 'vitest';
import type { RestorePoint } from '../../lib/records';
import { restorableReview, type RestoreChoice } from './restorable';

const point: RestorePoint = {
  client: 'claude',
  available: true,
  pending: false,
  createdAt: 1765700000,
  files: [{ label: 'Claude Code 设置', path: '/home/u/.claude/settings.json', existedBefore: true, modifiedSinceImport: false }],
  reviewId: 'review-1',
  error: null,
};
const modified: RestorePoint = { ...point, files: [{ ...point.files[0], modifiedSinceImport: true }] };
const ready: RestoreChoice = { point, shownError: '', overwrite: false, busy: false };

describe('restorableReview', () => {
  it.each<[string, Partial<RestoreChoice>, string | null]>([
    ['an available point with nothing in the way', {}, 'review-1'],
    ['a file changed after the import, with the tick', { point: modified, overwrite: true }, 'review-1'],
    ['a file changed after the import, without the tick', { point: modified }, null],
    ['while a load or a restore runs', { busy: true }, null],
    ['no point for the chosen client', { point: undefined }, null],
    ['a point that is not available', { point: { ...point, available: false } }, null],
    ['an available point without a review id', { point: { ...point, reviewId: null } }, null],
    ['while an error is shown', { shownError: '恢复未完成，请重新检查后重试。' }, null],
  ])('%s', (_name, change, expected) => {
    expect(restorableReview({ ...ready, ...change })).toBe(expected);
  });
});
