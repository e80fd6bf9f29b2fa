#include "adapter/import_selection.h"

#include <utility>

#include "adapter/client_plan.h"
#include "adapter/plan_check.h"
#include "capabilities/assessment.h"
#include "capabilities/next_steps.h"
#include "capabilities/setup_options.h"
#include "storage/backup_folder.h"
#include "storage/import_lock.h"
#include "storage/import_transaction.h"
#include "storage/write_checks.h"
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

// What moved the files of a kind from their default place, for a refusal to name: the operation's
// own Claude Code folder comes from VS Code's settings, the rest from the environment at start-up.
std::string placing_setting(const storage::ClientPaths& startup_paths,
                            const storage::ClientPaths& operation, storage::ConfigFileKind kind) {
  using storage::ConfigFileKind;
  const storage::ClientPaths defaults = storage::default_client_paths(operation.profile_dir);
  switch (kind) {
    case ConfigFileKind::CLAUDE_SETTINGS:
      if (operation.claude_config_dir != startup_paths.claude_config_dir)
        return "VS Code 设置 claudeCode.environmentVariables 中的 CLAUDE_CONFIG_DIR";
      if (operation.claude_config_dir != defaults.claude_config_dir)
        return "环境变量 CLAUDE_CONFIG_DIR";
      return "";
    case ConfigFileKind::CLAUDE_VSCODE:
      if (operation.vscode_settings_file != defaults.vscode_settings_file)
        return "环境变量 APPDATA 或 XDG_CONFIG_HOME";
      return "";
    case ConfigFileKind::CODEX_CONFIG:
    case ConfigFileKind::CODEX_AUTH:
    case ConfigFileKind::CODEX_CATALOG:
      if (operation.codex_home != defaults.codex_home) return "环境变量 CODEX_HOME";
      return "";
    case ConfigFileKind::CLAUDE_DESKTOP_CONFIG:
    case ConfigFileKind::CLAUDE_THREEP_CONFIG:
    case ConfigFileKind::CLAUDE_DESKTOP_PROFILE:
    case ConfigFileKind::CLAUDE_DESKTOP_META:
      if (operation.desktop_data_dir.parent_path() != defaults.desktop_data_dir.parent_path())
        return "环境变量 LOCALAPPDATA 或 XDG_CONFIG_HOME";
      return "";
  }
  return "";
}

// The assessment and, unless it is blocked, the checked plan of one import.
struct PreparedImport {
  capabilities::Assessment assessment;
  std::vector<PlannedWrite> writes;
};

// One pass of what preview and import share, each check once: the options, the operation's paths,
// the lock's refusals as the import meets them (and an import of another process running now),
// the assessment, the plan (no file in it twice), and every refusal of the transaction the files
// already show. So a preview that answers ok promises an import that no check known now will
// refuse.
std::expected<PreparedImport, std::string> prepare_import(
    const storage::ClientPaths& startup_paths, const models::ValidatedSelection& selection,
    const platform::SystemPlatform& system, const WritePlanner& plan, storage::LockHeld lock) {
  if (auto options = capabilities::validate_setup_options(selection.options, selection.client,
                                                          selection.selected_models);
      !options)
    return std::unexpected(std::move(options.error()));
  auto paths = vscode_config::resolve_operation_paths(startup_paths, selection.client);
  if (!paths) return std::unexpected(std::move(paths.error()));
  // Under the lock, its refusals were met in taking it.
  if (lock == storage::LockHeld::NO) {
    if (auto refused = storage::refuse_unusable_lock(*paths); !refused)
      return std::unexpected(std::move(refused.error()));
    if (auto refused =
            storage::refuse_running_import(*paths, storage::storage_client(selection.client));
        !refused)
      return std::unexpected(std::move(refused.error()));
  }
  auto assessment = capabilities::assess_operation(*paths, selection, system);
  if (!assessment) return std::unexpected(std::move(assessment.error()));
  PreparedImport prepared{std::move(*assessment), {}};
  if (prepared.assessment.report.blocked) return prepared;
  const storage::ClientPaths& operation = prepared.assessment.paths;
  auto writes =
      checked_plan(plan, operation, selection, prepared.assessment.report.tool_search_enabled);
  if (!writes) return std::unexpected(std::move(writes.error()));
  if (auto refused = storage::refuse_one_file_written_twice(operation, *writes,
                                                            [&](storage::ConfigFileKind kind) {
                                                              return placing_setting(
                                                                  startup_paths, operation, kind);
                                                            });
      !refused)
    return std::unexpected(std::move(refused.error()));
  const records::Client storage_client = storage::storage_client(selection.client);
  if (auto refused = storage::refuse_foreign_backups(operation, storage_client); !refused)
    return std::unexpected(std::move(refused.error()));
  if (auto refused = storage::refuse_unusable_backup(operation, storage_client, lock); !refused)
    return std::unexpected(std::move(refused.error()));
  if (auto refused = storage::refuse_unwritable_files(operation, *writes); !refused)
    return std::unexpected(std::move(refused.error()));
  if (auto refused = storage::refuse_oversized_backup(operation, storage_client, *writes); !refused)
    return std::unexpected(std::move(refused.error()));
  if (auto refused = storage::refuse_unreplaceable_files(operation, storage_client, *writes);
      !refused)
    return std::unexpected(std::move(refused.error()));
  if (auto refused = storage::refuse_unwritable_folders(operation, *writes); !refused)
    return std::unexpected(std::move(refused.error()));
  prepared.writes = std::move(*writes);
  return prepared;
}

}  // namespace

std::expected<records::PreviewReport, std::string> preview_selection(
    const storage::ClientPaths& startup_paths, const models::ValidatedSelection& selection,
    const platform::SystemPlatform& system, const WritePlanner& plan) {
  auto prepared = prepare_import(startup_paths, selection, system, plan, storage::LockHeld::NO);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return std::move(prepared->assessment.report);
}

std::expected<records::ImportResult, std::string> import_selection(
    const storage::ClientPaths& startup_paths, const models::ValidatedSelection& selection,
    const platform::SystemPlatform& system, const WritePlanner& plan) {
  // Every refusal the files already show comes before the lock is made, as the preview meets it.
  auto checked = prepare_import(startup_paths, selection, system, plan, storage::LockHeld::NO);
  if (!checked) return std::unexpected(std::move(checked.error()));
  if (checked->assessment.report.blocked)
    return std::unexpected(std::move(*checked->assessment.report.blocked));
  auto lock = storage::acquire_import_lock(checked->assessment.paths);
  if (!lock) return std::unexpected(std::move(lock.error()));
  // Again under the lock: an import that held it may have changed the files since.
  auto prepared = prepare_import(startup_paths, selection, system, plan, storage::LockHeld::YES);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  records::PreviewReport& report = prepared->assessment.report;
  if (report.blocked) return std::unexpected(std::move(*report.blocked));
  const storage::ClientPaths& operation = prepared->assessment.paths;
  auto changed =
      storage::run_import_transaction(operation, selection.client, std::move(prepared->writes));
  if (!changed) return std::unexpected(std::move(changed.error()));

  records::ImportResult result;
  result.client = selection.client;
  result.model = selection.default_model;
  result.selected_models = selection.selected_models;
  result.base_url = selection.base_url;
  result.changed = *changed;
  result.config_path = config_path_text(operation, selection.client);
  result.next_steps = capabilities::next_steps_for_client(selection.client);
  result.warnings = std::move(report.warnings);
  return result;
}

}  // namespace connector::adapter
