// The colour theme the page shows, read from storage once and written back on each change.
import { useCallback, useLayoutEffect, useState } from 'react';
import { applyTheme, readStoredTheme, type Theme } from './theme';

export function useTheme(): { theme: Theme; toggleTheme: () => void } {
  const [theme, setTheme] = useState<Theme>(readStoredTheme);
  useLayoutEffect(() => applyTheme(theme), [theme]);
  const toggleTheme = useCallback(() => setTheme((current) => (current === 'light' ? 'dark' : 'light')), []);
  return { theme, toggleTheme };
}
