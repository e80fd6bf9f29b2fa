// import_config: a long operation under the busy flag. The selection is checked against the cached
// discovery again, the import runs with the cache released, and a successful import empties the
// cache so that every further preview or import needs a new discovery.
#include "adapter/import_selection.h"
#include "desktop/operation_guard.h"
#include "lib/cached_selection.h"
#include "lib/commands.h"

namespace connector::lib {

std::expected<records::ImportResult, std::string> import_config(
    desktop::AppState& state, const records::SelectionInput& input) {
  auto guard = desktop::begin_operation(state.busy);
  if (!guard) return std::unexpected(std::move(guard.error()));
  auto selection = select_from_cache(state, input);
  if (!selection) return std::unexpected(std::move(selection.error()));

  auto result = adapter::import_selection(state.paths, *selection);
  if (!result) return std::unexpected(std::move(result.error()));
  // The files are written by now and stay written.
  if (auto emptied = replace_cached_discovery(state, std::nullopt); !emptied)
    return std::unexpected(std::move(emptied.error()));
  return result;
}

}  // namespace connector::lib
