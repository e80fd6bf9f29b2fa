// What can be known of one installed client edition without writing anything: whether it seems
// installed, its version, the notes the user should read, and a reason that makes an import
// pointless. Looks afresh every time; nothing is cached.
#pragma once

#include <string_view>

#include "platform/system.h"
#include "records/enums.h"
#include "records/records.h"
#include "storage/client_paths.h"

namespace connector::compatibility {

inline constexpr std::string_view NOT_INSTALLED_NOTE =
    "未在常用位置检测到{}。可以先保存配置；安装或打开支持此配置的版本后才能验证生效。";
inline constexpr std::string_view OLD_CLAUDE_CODE_NOTE =
    "检测到旧版 Claude Code 1.x：可读取中转站和默认模型，但不支持所选模型菜单。请升级 Claude Code "
    "后再使用多模型选择。";
inline constexpr std::string_view VSCODE_NOTE =
    "写入 VS Code 默认用户配置，并同步 Claude Code 模型设置。自定义 VS Code Profile、Remote SSH 和 "
    "WSL 需要在对应环境配置。";
inline constexpr std::string_view MANUAL_VERSION_NOTE =
    "已定位配置目录；此系统上的客户端版本需手动确认。";
inline constexpr std::string_view CODEX_SHARED_NOTE =
    "Codex 桌面版和终端版共用配置；导入与恢复会同时影响两者的本地会话。";
inline constexpr std::string_view DESKTOP_MANAGED_BLOCK =
    "Claude 桌面版的推理服务由组织管理，本地导入不会生效。请由管理员调整网关配置。";

// The edition's name inside the not-installed note, e.g. "Codex 桌面版".
std::string_view display_name(records::Client client);

// The report for one edition. Of the paths it uses profile_dir, desktop_data_dir and codex_home.
// Never fails: a missing folder, an unreadable manifest or a program that will not answer only
// shapes the report. A terminal edition's version probe blocks the calling thread for at most
// about two seconds.
[[nodiscard]] records::CompatibilityReport detect_client(
    const storage::ClientPaths& paths, records::Client client,
    const platform::SystemPlatform& system = platform::system_platform());

}  // namespace connector::compatibility
