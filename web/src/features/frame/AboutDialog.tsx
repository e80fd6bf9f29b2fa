import { ModalDialog } from '../../components/ModalDialog';
import { APP_VERSION, PRODUCT_NAME } from '../../constants';

export function AboutDialog({ onClose }: { onClose: () => void }) {
  return (
    <ModalDialog title={PRODUCT_NAME} onClose={onClose}>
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
