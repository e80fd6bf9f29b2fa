import { APP_VERSION, PRODUCT_NAME } from '../../constants';

export function AppFooter({ onOpenAbout }: { onOpenAbout: () => void }) {
  return (
    <footer className="app-footer">
      <span>{PRODUCT_NAME}</span>
      <button type="button" className="text-button app-footer__about" onClick={onOpenAbout}>
        v{APP_VERSION} <span className="app-footer__dot">·</span> 关于
      </button>
    </footer>
  );
}
