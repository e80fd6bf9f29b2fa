import { ModalDialog } from '../../components/ModalDialog';
import { APP_VERSION, PRODUCT_NAME } from '../../constants';

interface AboutDialogProps {
  onClose: () => void;
  // Where the focus goes when its opener, the footer, went with a change of step.
  fallbackFocus: () => HTMLElement | null;
}

export function AboutDialog({ onClose, fallbackFocus }: AboutDialogProps) {
  return (
    <ModalDialog title={PRODUCT_NAME} onClose={onClose} fallbackFocus={fallbackFocus}>
      <p className="dialog__intro">v{APP_VERSION} · 本地 API 配置器</p>
      <p className="dialog__text">仅保存站点名称和地址。密钥仅用于所选站点的请求及客户端配置，不写入浏览器存储。</p>
      <div className="dialog__actions">
        <button type="button" className="primary-button" onClick={onClose}>
          知道了
        </button>
      </div>
    </ModalDialog>
  );
}
