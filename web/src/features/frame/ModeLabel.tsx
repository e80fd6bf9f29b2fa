// Says when the page is not the real thing: a test build's own folders, or the page outside the app.
import { isDesktopShell } from '../../lib/bridge';

export function ModeLabel({ sandbox }: { sandbox: boolean }) {
  if (isDesktopShell && !sandbox) return null;
  return (
    <p className="mode-label">
      {isDesktopShell ? '测试模式 · 使用独立配置目录' : '界面预览 · 获取模型和导入需使用桌面版'}
    </p>
  );
}
