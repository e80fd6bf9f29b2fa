// preview_config: the selection checked against the cached discovery under its lock, then judged
// against the client's files with the cache released. Changes nothing: no cache, flag or file.
#include "adapter/import_selection.h"
#include "lib/cached_selection.h"
#include "lib/commands.h"

namespace connector::lib {

std::expected<records::PreviewReport, std::string> preview_config(
    desktop::AppState& state, const records::SelectionInput& input) {
  auto selection = select_from_cache(state, input);
  if (!selection) return std::unexpected(std::move(selection.error()));
  const storage::ClientPaths paths = state.paths;
  try {
    return adapter::preview_selection(paths, *selection);
  } catch (...) {
    return std::unexpected(std::string(PREVIEW_FAILED_MESSAGE));
  }
}

}  // namespace connector::lib
