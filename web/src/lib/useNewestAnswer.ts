// Questions to the native side may overlap and be answered out of order; an older answer may be
// out of date, so only the newest question's answer is taken.
import { useCallback, useRef } from 'react';

export const OUTDATED = Symbol('outdated');

// `ask(question)` settles as `question` does while no newer question has been asked through the
// same hook; once one has, it resolves with OUTDATED instead, whatever the answer.
export function useNewestAnswer(): <T>(question: Promise<T>) => Promise<T | typeof OUTDATED> {
  const newest = useRef(0);
  return useCallback(<T,>(question: Promise<T>) => {
    const own = ++newest.current;
    return question.then(
      (value) => (own === newest.current ? value : OUTDATED),
      (reason: unknown) => {
        if (own === newest.current) throw reason;
        return OUTDATED;
      },
    );
  }, []);
}
