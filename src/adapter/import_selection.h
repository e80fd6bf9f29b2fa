// The work behind the preview and import commands: both assess the selection against the client's
// current files and build the same plan of file changes; the import alone commits it, under the
// write lock, through the import transaction.
#pragma once

#include <expected>
#include <string>

#include "models/validated_selection.h"
#include "platform/system.h"
#include "records/records.h"
#include "storage/client_paths.h"

namespace connector::adapter {

// The report the user reads while choosing. When the report is not blocked the plan of the import
// is built too, and a plan that cannot be built is this preview's failure, with the message the
// import would give. Writes nothing and takes no lock.
[[nodiscard]] std::expected<records::PreviewReport, std::string> preview_selection(
    const storage::ClientPaths& startup_paths, const models::ValidatedSelection& selection,
    const platform::SystemPlatform& system = platform::system_platform());

// Checks the options, resolves the operation's paths, takes the write lock (held until it
// returns), assesses again (a blocked report fails with its text), plans and runs the import
// transaction. Messages: those of each step, unchanged.
[[nodiscard]] std::expected<records::ImportResult, std::string> import_selection(
    const storage::ClientPaths& startup_paths, const models::ValidatedSelection& selection,
    const platform::SystemPlatform& system = platform::system_platform());

}  // namespace connector::adapter
