// The page's root component. For now it shows the frame with the product name and whether the
// page runs inside the desktop shell.
import { BrandIcon } from './components/BrandIcon';
import { APP_VERSION, PRODUCT_NAME } from './constants';
import { isDesktopShell } from './lib/bridge';

export function ConnectorApp() {
  return (
    <div className="app-shell">
      <header className="app-header">
        <BrandIcon />
        <span className="app-header__word">岚鸮</span>
        <span className="app-header__divider" aria-hidden="true" />
        <span className="app-header__product">一键接入</span>
      </header>
      <main className="app-workspace">
        <h1>连接你的 AI 工具</h1>
        <p>从密钥到模型，按你的选择配置。</p>
        {!isDesktopShell && <p className="app-mode">界面预览 · 获取模型和导入需使用桌面版</p>}
      </main>
      <footer className="app-footer">
        <span>{PRODUCT_NAME}</span>
        <span>v{APP_VERSION}</span>
      </footer>
    </div>
  );
}
