// discover_models: the relay work is the models module's; the command owns the busy flag and the
// discovery cache.
#include <utility>

#include "desktop/operation_guard.h"
#include "lib/cached_selection.h"
#include "lib/commands.h"
#include "models/discovery.h"

namespace connector::lib {

std::expected<records::DiscoveryResult, std::string> discover_models(
    desktop::AppState& state, const records::DiscoveryInput& input,
    const models::RelaySettings& settings) {
  auto operation = desktop::begin_operation(state.busy);
  if (!operation) return std::unexpected(operation.error());

  // Emptied first, so that every failure from here on leaves no session.
  if (auto emptied = replace_cached_discovery(state, std::nullopt); !emptied)
    return std::unexpected(std::move(emptied.error()));

  auto session = models::discover_models(input, settings);
  if (!session) return std::unexpected(session.error());

  records::DiscoveryResult result = models::discovery_result_from_session(*session);
  if (auto kept = replace_cached_discovery(state, std::move(*session)); !kept)
    return std::unexpected(std::move(kept.error()));
  return result;
}

}  // namespace connector::lib
