// The work behind the preview and import commands: both assess the selection against the client's
// current files and build the same plan of file changes; the import alone commits it, under the
// write lock, through the import transaction.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "adapter/client_plan.h"
#include "models/validated_selection.h"
#include "platform/system.h"
#include "records/records.h"
#include "storage/client_paths.h"

namespace connector::adapter {

// Builds the plan of file changes: plan_client_writes, or a stand-in under test.
using WritePlanner = std::function<std::expected<std::vector<PlannedWrite>, std::string>(
    const storage::ClientPaths& paths, const models::ValidatedSelection& selection,
    bool tool_search_enabled)>;

// The report the user reads while choosing. The options and the operation's paths are checked,
// then the refusals of the write lock that the backup folder shows (storage::refuse_unusable_lock)
// and an import of another process running now (storage::refuse_running_import); when the report
// is not blocked, the plan of the import is built and checked too (no file in it twice:
// storage::refuse_one_file_written_twice), and then the backup files
// (storage::refuse_foreign_backups, storage::refuse_unusable_backup), every file the plan changes
// (storage::refuse_unwritable_files), the backup's size (storage::refuse_oversized_backup), what
// the system keeps of the files that stops a replace (storage::refuse_unreplaceable_files) and
// each file's folder (storage::refuse_unwritable_folders) are checked as the import will meet
// them. Any of these
// failing is this preview's failure, with the message the import would give. Writes nothing and
// takes no lock.
[[nodiscard]] std::expected<records::PreviewReport, std::string> preview_selection(
    const storage::ClientPaths& startup_paths, const models::ValidatedSelection& selection,
    const platform::SystemPlatform& system = platform::system_platform(),
    const WritePlanner& plan = plan_client_writes);

// Makes every check of the preview once (a blocked report fails with its text) before anything is
// created; then takes the write lock (held until it returns), makes them again under it but for
// the lock's own, and runs the import transaction.
// Messages: those of each step, unchanged.
[[nodiscard]] std::expected<records::ImportResult, std::string> import_selection(
    const storage::ClientPaths& startup_paths, const models::ValidatedSelection& selection,
    const platform::SystemPlatform& system = platform::system_platform(),
    const WritePlanner& plan = plan_client_writes);

}  // namespace connector::adapter
