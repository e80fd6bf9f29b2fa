// preview_config: the selection checked against the cached discovery under its lock, then judged
// against the client's files with the cache released. Changes nothing: no cache, flag or file.
#include "adapter/import_selection.h"
#include "capabilities/setup_options.h"
#include "lib/commands.h"
#include "models/selection.h"

namespace connector::lib {

std::expected<records::PreviewReport, std::string> preview_config(
    desktop::AppState& state, const records::SelectionInput& input) {
  std::expected<models::ValidatedSelection, std::string> selection;
  {
    auto cache = state.discovery.lock();
    if (cache.is_poisoned())
      return std::unexpected(std::string(desktop::DISCOVERY_LOCK_POISONED_MESSAGE));
    if (!cache->has_value()) return std::unexpected(std::string(desktop::NO_DISCOVERY_MESSAGE));
    selection = models::prepare_selection(**cache, input, capabilities::validate_setup_options);
  }
  if (!selection) return std::unexpected(std::move(selection.error()));
  const storage::ClientPaths paths = state.paths;
  try {
    return adapter::preview_selection(paths, *selection);
  } catch (...) {
    return std::unexpected(std::string(PREVIEW_FAILED_MESSAGE));
  }
}

}  // namespace connector::lib
