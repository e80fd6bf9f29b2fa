import { describe, expect, it } from 'vitest';
import type { SelectionInput } from '../../lib/records';
import { previewCacheKey } from './usePreview';

const input: SelectionInput = {
  discoveryId: 'd-1',
  selectedModels: ['a', 'b'],
  defaultModel: 'a',
  toolSearch: 'auto',
  options: { claudeModels: { opus: 'b' }, artifactMode: 'preserve', webSearch: 'preserve' },
};

describe('previewCacheKey', () => {
  it('is the same for an equal input, which each render builds afresh', () => {
    expect(previewCacheKey(structuredClone(input))).toBe(previewCacheKey(input));
  });

  // A change the key misses would show the old preview and let the import run on it.
  it.each([
    ['default model', { defaultModel: 'b' }],
    ['model for a role', { options: { ...input.options, claudeModels: { opus: 'a' } } }],
    ['field the input gains later', { reasoningEffort: 'high' }],
  ])('changes with another %s', (_name, change) => {
    expect(previewCacheKey({ ...input, ...change } as SelectionInput)).not.toBe(previewCacheKey(input));
  });
});
