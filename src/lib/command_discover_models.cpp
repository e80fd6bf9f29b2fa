#include "desktop/operation_guard.h"
#include "lib/commands.h"

namespace connector::lib {

std::expected<records::DiscoveryResult, std::string> discover_models(
    desktop::AppState& state, const records::DiscoveryInput&) {
  auto operation = desktop::begin_operation(state.busy);
  if (!operation) return std::unexpected(operation.error());

  {
    auto cache = state.discovery.lock();
    if (cache.is_poisoned())
      return std::unexpected(std::string(desktop::DISCOVERY_LOCK_POISONED_MESSAGE));
    cache->reset();
  }

  return std::unexpected(std::string(NOT_IMPLEMENTED_MESSAGE));
}

}  // namespace connector::lib
