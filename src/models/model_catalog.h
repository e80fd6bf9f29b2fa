// The Codex model catalogue: the file that tells Codex the context sizes and reasoning levels of
// the selected models. Built from a built-in entry template, a built-in table of known models and
// the relay's own model objects; merged before an import with the user's earlier catalogue file and
// Codex's model cache. Both are pure: text and values in, text out.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace connector::models {

// The four context keys of an entry, always handled in this order.
inline constexpr std::array<std::string_view, 4> CONTEXT_FIELDS = {
    "context_window", "max_context_window", "auto_compact_token_limit",
    "effective_context_window_percent"};

// Largest accepted window, maximum and compaction limit: the largest signed 64-bit value / 100.
inline constexpr std::uint64_t MAX_CONTEXT_TOKENS = 92233720368547758;
// The catalogue's own metadata object, beside "models".
inline constexpr std::string_view CATALOG_METADATA_KEY = "_tarnwick_connect";

inline constexpr std::string_view TEMPLATE_UNAVAILABLE_MESSAGE = "模型目录模板不可用。";
inline constexpr std::string_view TABLE_UNAVAILABLE_MESSAGE = "模型能力配置不可用。";
inline constexpr std::string_view TABLE_LEVELS_UNAVAILABLE_MESSAGE = "思考强度配置不可用。";
inline constexpr std::string_view EFFORT_FORMAT_MESSAGE =
    "模型的思考强度格式不正确，配置尚未写入。";
inline constexpr std::string_view SUMMARIES_FLAG_MESSAGE =
    "模型的思考能力标记必须为布尔值，配置尚未写入。";
inline constexpr std::string_view LEVEL_DESCRIPTION_MESSAGE =
    "模型的思考强度说明必须为文本，配置尚未写入。";
inline constexpr std::string_view LEVELS_CONTRADICT_FLAG_MESSAGE =
    "模型目录的思考档位与能力标记不一致，Codex 无法发送所选档位；请检查中转站模型目录，"
    "配置尚未写入。";
inline constexpr std::string_view CONTEXT_FORMAT_MESSAGE =
    "模型的上下文容量或压缩参数格式不正确，配置尚未写入。";
inline constexpr std::string_view WINDOW_ABOVE_MAXIMUM_MESSAGE =
    "模型的上下文容量超过最大容量，配置尚未写入。";
inline constexpr std::string_view NEW_CATALOG_INVALID_JSON_MESSAGE =
    "模型目录不是有效 JSON，配置尚未写入。";
inline constexpr std::string_view EARLIER_CATALOG_INVALID_JSON_MESSAGE =
    "现有模型目录不是有效 JSON，配置尚未写入。";
inline constexpr std::string_view CATALOG_WITHOUT_MODELS_MESSAGE =
    "模型目录缺少 models，配置尚未写入。";
inline constexpr std::string_view ENTRY_WITHOUT_SLUG_MESSAGE = "模型目录缺少模型名。";

// The catalogue text for the selected ids, in selection order, from the relay's model-list reply:
// {"models": [one entry per id], "_tarnwick_connect": {"context_sources": {id: "unknown" |
// "bundled" | "gateway"}, "gateway_context_fields": {id: [context keys the relay gave]}}},
// written with two-space indentation, line feeds and no final line feed. The first entry that
// cannot be built ends the build with its message: one of the messages above, from
// TEMPLATE_UNAVAILABLE_MESSAGE to WINDOW_ABOVE_MAXIMUM_MESSAGE.
[[nodiscard]] std::expected<std::string, std::string> build_model_catalog(
    const json::Value& model_list_reply, const std::vector<std::string>& selected_ids);

// The catalogue to write: `new_catalog` (a text build_model_catalog gave) whose context values are
// completed from Codex's model cache (for a model with no window size that the relay did not
// describe), overridden by the user's edits in the earlier catalogue file (except values the relay
// gave), and recorded under "_tarnwick_connect" "generated_context" so that the next merge can tell
// the user's edits from the values made here. An unreadable cache counts as none. Messages:
// NEW_CATALOG_INVALID_JSON_MESSAGE, EARLIER_CATALOG_INVALID_JSON_MESSAGE,
// CATALOG_WITHOUT_MODELS_MESSAGE, ENTRY_WITHOUT_SLUG_MESSAGE, CONTEXT_FORMAT_MESSAGE,
// WINDOW_ABOVE_MAXIMUM_MESSAGE and, for an entry left without any window size, "模型 <id>
// 未提供上下文容量。请让中转站在模型目录中提供
// context_window，或取消勾选该模型后重试；尚未修改客户端配置。".
[[nodiscard]] std::expected<std::string, std::string> merge_model_catalog(
    std::string_view new_catalog, std::optional<std::string_view> earlier_catalog,
    std::optional<std::string_view> models_cache);

}  // namespace connector::models
