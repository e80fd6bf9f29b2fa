// restore_points: what a restore would put back, for each client that keeps backups. Reads only:
// no busy flag, no lock.
#include "lib/commands.h"
#include "restore/restore.h"
#include "vscode_config/operation_paths.h"

namespace connector::lib {

std::expected<std::vector<records::RestorePoint>, std::string> restore_points(
    desktop::AppState& state) {
  // "codex-desktop" has no entry of its own: its backups are filed under "codex".
  constexpr records::Client ORDER[] = {records::Client::CLAUDE_DESKTOP, records::Client::CLAUDE,
                                       records::Client::CLAUDE_VSCODE, records::Client::CODEX};
  std::vector<records::RestorePoint> points;
  for (records::Client client : ORDER)
    points.push_back(restore::restore_point_for_client(state.paths, client,
                                                       vscode_config::resolve_operation_paths));
  return points;
}

}  // namespace connector::lib
