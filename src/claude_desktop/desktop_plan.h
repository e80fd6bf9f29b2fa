// Claude Desktop's gateway profile: the profile file, the profile list `_meta.json` that names the
// applied one, and `deploymentMode` in both `claude_desktop_config.json` files. Only reads files;
// the import transaction writes the planned texts.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.h"
#include "models/validated_selection.h"
#include "storage/client_paths.h"
#include "storage/import_transaction.h"

namespace connector::claude_desktop {

inline constexpr std::string_view CONNECTOR_DISPLAY_NAME = "岚鸮 · 一键接入";

// Refused when a selected id cannot be routed by Claude Desktop (the message names no id).
inline constexpr std::string_view DESKTOP_MODEL_MESSAGE =
    "Claude 桌面版需要 claude-sonnet-*、claude-opus-*、claude-haiku-* 或 claude-fable-* 模型 "
    "ID。请只勾选兼容模型；其他别名需要中转站提供 Claude 路由。";

// An id Claude Desktop can route: after ASCII lower-casing and one "anthropic/" set aside, it
// begins with "claude-sonnet-", "claude-opus-", "claude-haiku-" or "claude-fable-", something
// follows, and no "[" comes after the prefix.
bool is_desktop_model_id(std::string_view model_id);

// The first entry whose "id" is CONNECTOR_PROFILE_ID, or null.
const json::Value* find_connector_profile_entry(const json::Array& entries);

// One JSON file with the keys set at its root in order and, except for the profile, the four
// gateway keys of `enterpriseConfig` removed. Messages: the read messages, a patch error's text.
[[nodiscard]] std::expected<storage::PlannedWrite, std::string> plan_desktop_json_write(
    const storage::ClientPaths& paths, storage::ConfigFileKind kind,
    std::vector<std::pair<std::string, json::Value>> sets);

// The four writes in order: profile, `_meta.json`, the `Claude-3p` and the `Claude` config.
// Messages: DESKTOP_MODEL_MESSAGE, the `_meta.json` refusals ("Claude 桌面配置不是有效 JSON，
// 未修改配置。" and the like), the read messages and patch error texts.
[[nodiscard]] std::expected<std::vector<storage::PlannedWrite>, std::string> plan_desktop_config(
    const storage::ClientPaths& paths, const models::ValidatedSelection& selection,
    bool tool_search_enabled);

}  // namespace connector::claude_desktop
