// The discovery cache as the commands use it: the selection of a preview or an import checked
// against it (held only for the check and left as it was), and its content replaced.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "desktop/app_state.h"
#include "models/discovery_session.h"
#include "models/validated_selection.h"
#include "records/records.h"

namespace connector::lib {

// Messages: DISCOVERY_LOCK_POISONED_MESSAGE, NO_DISCOVERY_MESSAGE, those of prepare_selection.
[[nodiscard]] std::expected<models::ValidatedSelection, std::string> select_from_cache(
    desktop::AppState& state, const records::SelectionInput& input);

// Puts `session` in the cache in place of what it held (`std::nullopt` empties it). Fails with
// DISCOVERY_LOCK_POISONED_MESSAGE, the cache left as it was.
[[nodiscard]] std::expected<void, std::string> replace_cached_discovery(
    desktop::AppState& state, std::optional<models::DiscoverySession> session);

}  // namespace connector::lib
