// The notes that client detection gives, written out as the user reads them.
#pragma once

#include <string>
#include <string_view>

namespace connector::test {

inline const std::string CODEX_SHARED_NOTE =
    "Codex 桌面版和终端版共用配置；导入与恢复会同时影响两者的本地会话。";
inline const std::string MANUAL_VERSION_NOTE = "已定位配置目录；此系统上的客户端版本需手动确认。";
inline const std::string VSCODE_NOTE =
    "写入 VS Code 默认用户配置，并同步 Claude Code 模型设置。自定义 VS Code Profile、Remote SSH 和 "
    "WSL 需要在对应环境配置。";

inline std::string not_installed_note(std::string_view name) {
  return "未在常用位置检测到" + std::string(name) +
         "。可以先保存配置；安装或打开支持此配置的版本后才能验证生效。";
}

}  // namespace connector::test
