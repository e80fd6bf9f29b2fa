// Checking a selection from the page against the cached discovery and turning it into the one
// ValidatedSelection that the preview and the import work from.
#pragma once

#include <array>
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "models/discovery_session.h"
#include "models/validated_selection.h"
#include "records/records.h"

namespace connector::models {

// How long a discovery serves selections, on the monotonic clock from its creation; an age of
// exactly this much still passes.
inline constexpr std::chrono::seconds DISCOVERY_LIFETIME{900};
inline constexpr std::size_t MAX_SELECTED_MODELS = 200;
// Tested in this order against the ASCII-lower-cased id: plain prefixes, so "gpt-images" matches
// and "whisper" does not.
inline constexpr std::array<std::string_view, 6> NON_CHAT_MODEL_PREFIXES = {
    "gpt-image", "dall-e", "whisper-", "tts-", "text-embedding-", "sora-"};

inline constexpr std::string_view DISCOVERY_EXPIRED_MESSAGE =
    "模型列表已失效，请重新获取后再导入。";
inline constexpr std::string_view SELECTION_COUNT_MESSAGE = "请勾选 1–200 个需要导入的模型。";
inline constexpr std::string_view SELECTION_NOT_OFFERED_MESSAGE =
    "所选模型不在本次密钥返回的目录中，或存在重复选择。请重新获取模型。";
inline constexpr std::string_view DEFAULT_NOT_SELECTED_MESSAGE =
    "请从已勾选模型中指定一个默认模型。";
inline constexpr std::string_view NON_CHAT_MODEL_MESSAGE =
    "图片生成、语音或嵌入专用模型不能作为对话模型导入，请取消勾选。";

// The check of a selection's setup options against its client and selected ids (the option
// checks live beside the assessment; the caller hands them in).
using SetupOptionsCheck = std::function<std::expected<void, std::string>(
    const records::SetupOptions& options, records::Client client,
    const std::vector<std::string>& selected_models)>;

// The session's contents and the chosen ids checked in this order: 1 to 200 ids; each offered by
// the session (exact bytes, no trimming) and none twice; the default among them; none a non-chat
// model. For the Codex editions the catalogue is built too (its message is returned unchanged).
// The result's options are empty and its tool-search mode is not yet set. Messages:
// SELECTION_COUNT_MESSAGE, SELECTION_NOT_OFFERED_MESSAGE, DEFAULT_NOT_SELECTED_MESSAGE,
// NON_CHAT_MODEL_MESSAGE, those of build_model_catalog.
[[nodiscard]] std::expected<ValidatedSelection, std::string> validate_selection(
    const DiscoverySession& session, const std::vector<std::string>& selected_models,
    const std::string& default_model);

// The page's selection checked against the cached session, which stays unchanged: the same
// discovery id and an age of at most DISCOVERY_LIFETIME at `now` (else
// DISCOVERY_EXPIRED_MESSAGE), then validate_selection, then `check_options` on the input's options.
// The caller holds the discovery lock for the whole call.
[[nodiscard]] std::expected<ValidatedSelection, std::string> prepare_selection(
    const DiscoverySession& session, const records::SelectionInput& input,
    const SetupOptionsCheck& check_options,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace connector::models
