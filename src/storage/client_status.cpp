/*
 * Assembles the status of one client edition. The caller's resolve gives the per-operation paths
 * or a message, detect gives the compatibility report, and status_file_kind picks the file whose
 * path and existence are shown, looked up on whichever paths are usable. The backup and pending
 * tests use the start-up paths whether or not resolution succeeded.
 */
#include "storage/client_status.h"

#include <system_error>

#include "patch/patch_error.h"

namespace connector::storage {

// Both Codex editions show config.toml.
ConfigFileKind status_file_kind(records::Client client) {
  switch (client) {
    case records::Client::CLAUDE:
      return ConfigFileKind::CLAUDE_SETTINGS;
    case records::Client::CLAUDE_DESKTOP:
      return ConfigFileKind::CLAUDE_DESKTOP_PROFILE;
    case records::Client::CLAUDE_VSCODE:
      return ConfigFileKind::CLAUDE_VSCODE;
    case records::Client::CODEX:
    case records::Client::CODEX_DESKTOP:
      return ConfigFileKind::CODEX_CONFIG;
  }
  // Reached only for a value outside the enumerators.
  return ConfigFileKind::CODEX_CONFIG;
}

records::ClientStatus client_status_for(const ClientPaths& startup, records::Client client,
                                        const ResolvePaths& resolve, const DetectClient& detect) {
  auto resolved = resolve(startup, client);
  // On failure the start-up paths stand in, so detection and the shown path still have something
  // to work on.
  const ClientPaths& paths = resolved ? *resolved : startup;

  records::ClientStatus status;
  status.client = client;
  status.compatibility = detect(paths, client);
  // Assigned after detection, so the resolution's message replaces any blocked text detect set.
  if (!resolved) status.compatibility.blocked = resolved.error();

  const std::filesystem::path config = path_of_kind(paths, status_file_kind(client));
  status.config_path = patch::display_path(config);
  status.has_backup = backup_state(startup, client);
  status.pending = pending_marker_exists(startup, client);
  // A failure to examine the file reports it as missing instead of throwing; links are followed.
  std::error_code ec;
  status.config_exists = std::filesystem::is_regular_file(config, ec);
  return status;
}

}  // namespace connector::storage
