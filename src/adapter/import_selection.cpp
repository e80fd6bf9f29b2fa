#include "adapter/import_selection.h"

#include <utility>

#include "adapter/client_plan.h"
#include "adapter/plan_check.h"
#include "capabilities/assessment.h"
#include "capabilities/next_steps.h"
#include "capabilities/setup_options.h"
#include "storage/import_lock.h"
#include "storage/import_transaction.h"
#include "vscode_config/operation_paths.h"

namespace connector::adapter {

namespace {

// Nothing is written from a plan whose texts do not read back with the values planned.
std::expected<std::vector<PlannedWrite>, std::string> checked_plan(
    const WritePlanner& plan, const storage::ClientPaths& paths,
    const models::ValidatedSelection& selection, bool tool_search_enabled) {
  auto writes = plan(paths, selection, tool_search_enabled);
  if (!writes) return writes;
  if (auto held = check_planned_writes(paths, *writes); !held)
    return std::unexpected(std::move(held.error()));
  return writes;
}

}  // namespace

std::expected<records::PreviewReport, std::string> preview_selection(
    const storage::ClientPaths& startup_paths, const models::ValidatedSelection& selection,
    const platform::SystemPlatform& system, const WritePlanner& plan) {
  auto assessment = capabilities::assess_selection_at(startup_paths, selection, system);
  if (!assessment) return std::unexpected(std::move(assessment.error()));
  if (assessment->report.blocked) return std::move(assessment->report);
  auto writes =
      checked_plan(plan, assessment->paths, selection, assessment->report.tool_search_enabled);
  if (!writes) return std::unexpected(std::move(writes.error()));
  return std::move(assessment->report);
}

std::expected<records::ImportResult, std::string> import_selection(
    const storage::ClientPaths& startup_paths, const models::ValidatedSelection& selection,
    const platform::SystemPlatform& system, const WritePlanner& plan) {
  if (auto options = capabilities::validate_setup_options(selection.options, selection.client,
                                                          selection.selected_models);
      !options)
    return std::unexpected(std::move(options.error()));
  auto paths = vscode_config::resolve_operation_paths(startup_paths, selection.client);
  if (!paths) return std::unexpected(std::move(paths.error()));
  auto lock = storage::acquire_import_lock(*paths);
  if (!lock) return std::unexpected(std::move(lock.error()));

  auto assessment = capabilities::assess_selection_at(*paths, selection, system);
  if (!assessment) return std::unexpected(std::move(assessment.error()));
  records::PreviewReport& report = assessment->report;
  if (report.blocked) return std::unexpected(std::move(*report.blocked));
  auto writes = checked_plan(plan, assessment->paths, selection, report.tool_search_enabled);
  if (!writes) return std::unexpected(std::move(writes.error()));
  auto changed =
      storage::run_import_transaction(assessment->paths, selection.client, std::move(*writes));
  if (!changed) return std::unexpected(std::move(changed.error()));

  records::ImportResult result;
  result.client = selection.client;
  result.model = selection.default_model;
  result.selected_models = selection.selected_models;
  result.base_url = selection.base_url;
  result.changed = *changed;
  result.config_path = config_path_text(assessment->paths, selection.client);
  result.next_steps = capabilities::next_steps_for_client(selection.client);
  result.warnings = std::move(report.warnings);
  return result;
}

}  // namespace connector::adapter
