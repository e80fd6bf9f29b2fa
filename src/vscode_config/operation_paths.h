// An operation's own client paths (resolve_operation_paths): the VS Code edition of Claude Code
// takes its folder from a CLAUDE_CONFIG_DIR entry in VS Code's user settings, Claude Desktop may
// use another data folder, and the other clients keep the start-up paths. Only reads.
#pragma once

#include <expected>
#include <string>

#include "records/enums.h"
#include "storage/client_paths.h"

namespace connector::vscode_config {

// The paths of one operation on `client`. Messages: those of reading VS Code's settings, then
// "claudeCode.environmentVariables 必须是数组。", "VS Code 中有重复的
// CLAUDE_CONFIG_DIR，请合并后再导入。", "VS Code 的 CLAUDE_CONFIG_DIR 必须是字符串。", "VS Code 的
// CLAUDE_CONFIG_DIR 必须是绝对路径，不能使用 ~ 或相对路径。", and for Claude Desktop those of
// storage::resolve_desktop_paths.
[[nodiscard]] std::expected<storage::ClientPaths, std::string> resolve_operation_paths(
    const storage::ClientPaths& paths, records::Client client);

}  // namespace connector::vscode_config
