#include "lib/cached_selection.h"

#include "capabilities/setup_options.h"
#include "models/selection.h"

namespace connector::lib {

std::expected<models::ValidatedSelection, std::string> select_from_cache(
    desktop::AppState& state, const records::SelectionInput& input) {
  auto cache = state.discovery.lock();
  if (cache.is_poisoned())
    return std::unexpected(std::string(desktop::DISCOVERY_LOCK_POISONED_MESSAGE));
  if (!cache->has_value()) return std::unexpected(std::string(desktop::NO_DISCOVERY_MESSAGE));
  return models::prepare_selection(**cache, input, capabilities::validate_setup_options);
}

}  // namespace connector::lib
