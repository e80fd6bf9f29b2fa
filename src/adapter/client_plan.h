// The plan of file changes for one import: the complete new text of every file the client
// edition needs, in writing order. Preview and import build it alike; only the import commits it.
// Planning only reads files.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "models/validated_selection.h"
#include "storage/client_paths.h"
#include "storage/import_transaction.h"

namespace connector::adapter {

using storage::PlannedWrite;

inline constexpr std::string_view MODEL_PICKER_DESCRIPTION = "通过所选中转站调用";
inline constexpr std::string_view CODEX_PROVIDER_ID = "fernlark-connect";
inline constexpr std::string_view CODEX_PROFILE_REFUSED =
    "Codex 当前启用了自定义 profile，请先切回默认配置后再导入，避免配置被覆盖。";
inline constexpr std::string_view CATALOG_NOT_JSON = "模型目录不是有效 JSON，配置尚未写入。";

// {"model": id, "label": id, "description": MODEL_PICKER_DESCRIPTION}
json::Value model_picker_option(std::string_view model_id);

// The first object of the catalogue's "models" list whose "slug" is `model_id`, or null.
const json::Object* find_catalog_model_by_slug(const json::Value* models,
                                               std::string_view model_id);

// True when `value` is present and equal (same JSON kind and value) to the "effort" of a level; a
// level that is no object or has no "effort" counts as null.
bool effort_is_supported(const std::optional<json::Value>& value, const json::Array& levels);

// The writes of the selection's client edition for this operation's paths, given the tool-search
// decision of the assessment:
//   "claude"                   settings.json
//   "claude-vscode"            settings.json, then VS Code's user settings
//   "codex", "codex-desktop"   the model catalogue, then config.toml
//   "claude-desktop"           profile, _meta.json, both claude_desktop_config.json files
// Messages: those of the files' reads and patchers, CODEX_PROFILE_REFUSED (a profile that appeared
// after the assessment), CATALOG_NOT_JSON, the catalogue merge's and the Claude Desktop plan's.
[[nodiscard]] std::expected<std::vector<PlannedWrite>, std::string> plan_client_writes(
    const storage::ClientPaths& paths, const models::ValidatedSelection& selection,
    bool tool_search_enabled);

// The path of the client's main file, as text (bytes that are not UTF-8 become U+FFFD).
std::string config_path_text(const storage::ClientPaths& paths, records::Client client);

}  // namespace connector::adapter
