// restore_config: restores one client's files under the busy flag; a success empties the
// discovery cache.
#include "desktop/operation_guard.h"
#include "lib/cached_selection.h"
#include "lib/commands.h"
#include "restore/restore.h"
#include "vscode_config/operation_paths.h"

namespace connector::lib {

std::expected<records::RestoreResult, std::string> restore_config(desktop::AppState& state,
                                                                  records::Client client,
                                                                  const std::string& review_id,
                                                                  bool overwrite_modified) {
  auto guard = desktop::begin_operation(state.busy);
  if (!guard) return std::unexpected(std::move(guard.error()));
  auto result = restore::restore_client_config(state.paths, client, review_id, overwrite_modified,
                                               vscode_config::resolve_operation_paths);
  if (!result) return result;
  // The files stay restored; only the answer is lost.
  if (auto emptied = replace_cached_discovery(state, std::nullopt); !emptied)
    return std::unexpected(std::move(emptied.error()));
  return result;
}

}  // namespace connector::lib
