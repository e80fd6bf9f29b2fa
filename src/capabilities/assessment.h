// What an import of one selection would do to the client's current files: the preview report the
// user reads while choosing, and the check the import repeats under its file lock. Reads client
// files and the process environment; writes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.h"
#include "models/validated_selection.h"
#include "platform/system.h"
#include "records/records.h"
#include "storage/client_paths.h"
#include "toml/document.h"

namespace connector::capabilities {

// The process environment in the order the system lists it; names and values as bytes.
using EnvironmentList = std::vector<std::pair<std::string, std::string>>;

// Everything the assessment takes besides the selection, once the operation's paths and the
// installed client are known.
struct AssessmentInputs {
  storage::ClientPaths paths;  // this operation's
  records::CompatibilityReport compatibility;
  EnvironmentList environment;
};

inline constexpr std::string_view CLAUDE_SETTINGS_NOT_JSON_MESSAGE =
    "Claude Code 设置不是有效 JSON，配置尚未写入。";
inline constexpr std::string_view CLAUDE_SETTINGS_NOT_OBJECT_MESSAGE =
    "Claude Code 设置及 env 必须是 JSON 对象，未修改配置。";
inline constexpr std::string_view CODEX_PROFILE_BLOCKED =
    "Codex 当前启用了自定义 profile，请先切回默认配置后再导入。";

// The report for the selection against the files of `inputs.paths`: summary, details, warnings in
// their fixed order and the last blocking reason found. Failures: the read messages of the client
// files, CLAUDE_SETTINGS_NOT_JSON_MESSAGE, CLAUDE_SETTINGS_NOT_OBJECT_MESSAGE, the VS Code settings
// reader's messages, a config.toml parse error, and the web-search refusal.
[[nodiscard]] std::expected<records::PreviewReport, std::string> assess_resolved_selection(
    const AssessmentInputs& inputs, const models::ValidatedSelection& selection);

// An assessment with the paths of the operation it was made for.
struct Assessment {
  storage::ClientPaths paths;
  records::PreviewReport report;
};

// The whole assessment of a selection whose options are already checked, for the operation's
// resolved paths: the installed client detected and the process environment read through
// `system`. Failures: those of assess_resolved_selection.
[[nodiscard]] std::expected<Assessment, std::string> assess_operation(
    const storage::ClientPaths& operation, const models::ValidatedSelection& selection,
    const platform::SystemPlatform& system = platform::system_platform());

// Three dot-separated unsigned 32-bit numbers (each cut at its first "-", one leading "+"
// allowed), compared in order with the minimum. Any other form is never less:
//   "2.1.13" < {2,1,14};  "2.1.14-beta", "2.1", "2.1.14-rc.1" are not.
bool version_less_than(std::string_view version, const std::array<std::uint32_t, 3>& minimum);

// true, the integer 1, and the strings "1", "on", "yes", "true" in any ASCII letter case (no
// trimming). Everything else, 1.0 and " yes" included, is false.
bool is_truthy_setting(const json::Value& value);
// False when absent; otherwise the text as a JSON string through is_truthy_setting.
bool optional_setting_is_truthy(const std::optional<std::string>& value);

// A permission deny list holding "ToolSearch", "MCPSearch", "*" or a "ToolSearch(...)" rule.
bool denies_tool_search(const json::Array* deny);

// An env object holding a compatibility switch other than the three that imports manage.
bool has_unmanaged_compat_env_key(const json::Value& env);

// The selected ids, in selection order, whose route says the chat protocol is unsupported.
std::vector<std::string> unsupported_messages_models(const models::ValidatedSelection& selection);

// Whether the root `model_providers` (a table or an inline table) holds one of the names.
bool has_model_provider(const toml::Document& document, const std::vector<std::string_view>& names);
// Whether the root table holds one of the keys, whatever its value.
bool has_root_key(const toml::Document& document, const std::vector<std::string_view>& names);

}  // namespace connector::capabilities
