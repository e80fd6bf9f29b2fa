// Internal to the models module: the entry check that the catalogue build and its merge share.
#pragma once

#include <expected>
#include <string>

#include "json/value.h"

namespace connector::models::detail {

// "模型 <slug> 未提供上下文容量。…" for an entry left without any window size ("未知模型" when the
// entry has no text slug).
[[nodiscard]] std::string no_window_message(const json::Object& entry);

// Whether an entry must give a window size (the window, the maximum or both): a merged entry must,
// a built one may leave both out.
enum class WindowSize { OPTIONAL, REQUIRED };

// Each context field absent or null (never so "effective_context_window_percent"), or an integer
// from 1 to its limit (100 for the percentage); the window not above the maximum; for
// WindowSize::REQUIRED, at least one of the window and the maximum given. Messages:
// CONTEXT_FORMAT_MESSAGE, WINDOW_ABOVE_MAXIMUM_MESSAGE, no_window_message.
[[nodiscard]] std::expected<void, std::string> validate_context_fields(const json::Object& entry,
                                                                       WindowSize window_size);

}  // namespace connector::models::detail
