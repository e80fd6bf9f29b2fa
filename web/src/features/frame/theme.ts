// The colour theme: kept in local storage as the bare text, shown through data-theme on <html>.
export type Theme = 'light' | 'dark';

export const THEME_STORAGE_KEY = 'fernlark-connect.theme';

export function readStoredTheme(): Theme {
  try {
    return window.localStorage.getItem(THEME_STORAGE_KEY) === 'dark' ? 'dark' : 'light';
  } catch {
    return 'light';
  }
}

export function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute('data-theme', theme);
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, theme);
  } catch {
    // The theme still changes for this session.
  }
}
