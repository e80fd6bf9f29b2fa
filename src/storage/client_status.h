// What the status list shows of one client edition: the file the tool would write and whether it
// exists, whether a backup or an unfinished import exists, and what detection found.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "records/enums.h"
#include "records/records.h"
#include "storage/client_paths.h"

namespace connector::storage {

// The client's per-operation paths, and client detection: both handed in by the caller, as they
// live in modules that build on this one.
using ResolvePaths =
    std::function<std::expected<ClientPaths, std::string>(const ClientPaths&, records::Client)>;
using DetectClient =
    std::function<records::CompatibilityReport(const ClientPaths&, records::Client)>;

// The file whose path and existence the status shows: Claude Code's settings, Codex's config.toml
// (both Codex editions), the Claude Desktop profile, the VS Code user settings.
ConfigFileKind status_file_kind(records::Client client);

// Never fails. Works on the client's per-operation paths; when they cannot be resolved, on the
// start-up paths, with the resolution's message as the compatibility's blocked text. The backup
// and pending tests always use the start-up paths, so both Codex editions report the same. The
// path is given as the page shows paths: a byte that is not UTF-8 becomes U+FFFD.
[[nodiscard]] records::ClientStatus client_status_for(const ClientPaths& startup,
                                                      records::Client client,
                                                      const ResolvePaths& resolve,
                                                      const DetectClient& detect);

}  // namespace connector::storage
