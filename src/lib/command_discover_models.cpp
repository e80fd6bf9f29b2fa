// discover_models: the relay work is the models module's; the command owns the busy flag and the
// discovery cache.
#include "desktop/operation_guard.h"
#include "lib/commands.h"
#include "models/discovery.h"

namespace connector::lib {

std::expected<records::DiscoveryResult, std::string> discover_models(
    desktop::AppState& state, const records::DiscoveryInput& input,
    const models::RelaySettings& settings) {
  auto operation = desktop::begin_operation(state.busy);
  if (!operation) return std::unexpected(operation.error());

  // Emptied first, so that every failure from here on leaves no session.
  {
    auto cache = state.discovery.lock();
    if (cache.is_poisoned()) {
      return std::unexpected(std::string(desktop::DISCOVERY_LOCK_POISONED_MESSAGE));
    }
    cache->reset();
  }

  auto session = models::discover_models(input, settings);
  if (!session) return std::unexpected(session.error());

  records::DiscoveryResult result = models::discovery_result_from_session(*session);
  {
    auto cache = state.discovery.lock();
    if (cache.is_poisoned()) {
      return std::unexpected(std::string(desktop::DISCOVERY_LOCK_POISONED_MESSAGE));
    }
    *cache = std::move(*session);
  }
  release_operation_guard(*operation);
  return result;
}

}  // namespace connector::lib
