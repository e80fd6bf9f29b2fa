// The selection of a preview or an import checked against the cached discovery, which is held
// only for the check and left as it was.
#pragma once

#include <expected>
#include <string>

#include "desktop/app_state.h"
#include "models/validated_selection.h"
#include "records/records.h"

namespace connector::lib {

// Messages: DISCOVERY_LOCK_POISONED_MESSAGE, NO_DISCOVERY_MESSAGE, those of prepare_selection.
[[nodiscard]] std::expected<models::ValidatedSelection, std::string> select_from_cache(
    desktop::AppState& state, const records::SelectionInput& input);

}  // namespace connector::lib
