// The client paths of one operation: Claude Desktop may run from a data folder whose name only
// begins with "Claude", and the VS Code edition of Claude Code takes its folder from VS Code's
// settings (that half lives with the VS Code settings reader). Only reads the file system.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "records/enums.h"
#include "storage/client_paths.h"

namespace connector::storage {

// Derives an operation's own copy of the start-up paths for a client, or the message why not.
// Storage and restore receive it from their caller, which supplies the whole resolution.
using OperationPathsResolver =
    std::function<std::expected<ClientPaths, std::string>(const ClientPaths&, records::Client)>;

// Claude Desktop's two data folders, as ClientPaths names them: desktop_data_dir ("Claude") and
// desktop_threep_dir ("Claude-3p").
enum class DesktopDataDir { DATA, THREEP };

// parent/"Claude-3p" (Threep) or parent/"Claude" when that is a folder; else the single folder of
// the parent whose name begins with "Claude", holds "-3p" exactly for Threep, and has a desktop
// configuration; else that first candidate. Several such folders fail with
// "检测到多个 Claude 桌面配置目录，无法确定正在使用的安装。请先确认客户端数据目录。".
[[nodiscard]] std::expected<std::filesystem::path, std::string> pick_desktop_data_dir(
    const std::filesystem::path& parent, DesktopDataDir which);

// Whether the folder holds "claude_desktop_config.json" as a file or "configLibrary" as a folder.
bool has_desktop_config(const std::filesystem::path& folder);

// The Claude Desktop half: both data folders picked under the parent of desktop_data_dir
// ("Claude 数据目录无效。" when it has none), the first failure ending it.
[[nodiscard]] std::expected<ClientPaths, std::string> resolve_desktop_paths(ClientPaths paths);

}  // namespace connector::storage
