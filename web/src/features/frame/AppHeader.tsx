import type { RefObject } from 'react';
import { Moon, RotateCcw, Sun } from 'lucide-react';
import { BrandIcon } from '../../components/BrandIcon';
import type { Theme } from './theme';

interface AppHeaderProps {
  theme: Theme;
  onToggleTheme: () => void;
  restoreDisabled: boolean;
  onOpenRestore: () => void;
  restoreRef?: RefObject<HTMLButtonElement>;
}

export function AppHeader({ theme, onToggleTheme, restoreDisabled, onOpenRestore, restoreRef }: AppHeaderProps) {
  const toDark = theme === 'light';
  return (
    <header className="app-header">
      <div className="app-header__brand">
        <BrandIcon />
        <span className="app-header__word">岚鸮</span>
        <span className="app-header__divider" aria-hidden="true" />
        <span className="app-header__product">一键接入</span>
      </div>
      <div className="app-header__actions">
        <button type="button" ref={restoreRef} className="header-button" disabled={restoreDisabled} onClick={onOpenRestore}>
          <RotateCcw size={15} aria-hidden="true" />
          恢复原配置
        </button>
        <button
          type="button"
          className="icon-button icon-button--bordered"
          aria-label={toDark ? '切换深色外观' : '切换浅色外观'}
          title={toDark ? '深色外观' : '浅色外观'}
          onClick={onToggleTheme}
        >
          {toDark ? <Moon size={17} aria-hidden="true" /> : <Sun size={17} aria-hidden="true" />}
        </button>
      </div>
    </header>
  );
}
