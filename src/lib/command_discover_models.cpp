// discover_models: the discovery itself, with its busy-flag and cache rules, is in the models
// module.
#include "lib/commands.h"
#include "models/discovery.h"

namespace connector::lib {

std::expected<records::DiscoveryResult, std::string> discover_models(
    desktop::AppState& state, const records::DiscoveryInput& input) {
  return models::discover_models(state, input);
}

}  // namespace connector::lib
