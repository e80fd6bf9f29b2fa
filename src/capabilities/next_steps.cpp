// The instructions shown after an import, one fixed list per client.
#include "capabilities/next_steps.h"

namespace connector::capabilities {

// Each call builds a fresh vector from literals, so the caller owns and may keep or change it; the
// element order is the order the steps are shown to the user.
std::vector<std::string> next_steps_for_client(records::Client client) {
  switch (client) {
    case records::Client::CLAUDE:
      return {"退出当前 Claude Code 进程，在新终端重新运行 claude。",
              "输入 /status，确认 API 地址；使用 /model 检查模型。旧版请先升级。"};
    case records::Client::CODEX:
      return {"退出当前 Codex 进程并重新运行 codex。",
              "输入 /status，确认 岚鸮 · 一键接入 服务和所选模型。桌面版也需重启后生效。"};
    case records::Client::CLAUDE_DESKTOP:
      return {"从系统托盘退出 Claude，再重新打开；仅关闭窗口可能仍在后台运行。",
              "进入第三方推理模式；若显示部署方式选择器，请选第三方服务。Chat、Cowork 和本地 Code "
              "使用同一中转站。",
              "新建会话，确认模型菜单后发送测试消息。claude.ai 上原有的云端对话仍保持之前的模式。"};
    case records::Client::CLAUDE_VSCODE:
      return {"在 VS Code 执行 Developer: Reload Window，再新建 Claude Code 会话。",
              "确认使用默认 VS Code Profile；工作区设置可能覆盖用户设置。"};
    case records::Client::CODEX_DESKTOP:
      return {"完全退出 Codex 桌面应用，再重新打开，新建本地会话。",
              "确认当前服务为 岚鸮 · 一键接入，模型与本次选择一致；原官方登录可保留，"
              "已有会话或云端任务不会自动迁移。"};
  }
  // Reached only when `client` holds a value none of the cases names; the caller then gets an
  // empty list and has no steps to show.
  return {};
}

}  // namespace connector::capabilities
