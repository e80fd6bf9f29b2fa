/*
 * Both functions take the discovery lock first and give the poisoned-lock message without touching
 * the cache when it is poisoned.
 */
#include "lib/cached_selection.h"

#include <utility>

#include "capabilities/setup_options.h"
#include "models/selection.h"

namespace connector::lib {

std::expected<models::ValidatedSelection, std::string> select_from_cache(
    desktop::AppState& state, const records::SelectionInput& input) {
  auto cache = state.discovery.lock();
  if (cache.is_poisoned())
    return std::unexpected(std::string(desktop::DISCOVERY_LOCK_POISONED_MESSAGE));
  // The cache is empty until a discovery succeeds, and discover_models, a successful import and a
  // successful restore empty it.
  if (!cache->has_value()) return std::unexpected(std::string(desktop::NO_DISCOVERY_MESSAGE));
  // The lock is still held here, so prepare_selection checks against a session that cannot change
  // meanwhile.
  return models::prepare_selection(**cache, input, capabilities::validate_setup_options);
}

std::expected<void, std::string> replace_cached_discovery(
    desktop::AppState& state, std::optional<models::DiscoverySession> session) {
  auto cache = state.discovery.lock();
  if (cache.is_poisoned())
    return std::unexpected(std::string(desktop::DISCOVERY_LOCK_POISONED_MESSAGE));
  *cache = std::move(session);
  return {};
}

}  // namespace connector::lib
