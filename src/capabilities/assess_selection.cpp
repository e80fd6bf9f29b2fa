#include "capabilities/assessment.h"
#include "capabilities/setup_options.h"
#include "compatibility/detect_client.h"
#include "vscode_config/operation_paths.h"

namespace connector::capabilities {

std::expected<Assessment, std::string> assess_selection_at(
    const storage::ClientPaths& paths, const models::ValidatedSelection& selection,
    const platform::SystemPlatform& system) {
  if (auto options =
          validate_setup_options(selection.options, selection.client, selection.selected_models);
      !options)
    return std::unexpected(std::move(options.error()));
  auto operation_paths = vscode_config::resolve_operation_paths(paths, selection.client);
  if (!operation_paths) return std::unexpected(std::move(operation_paths.error()));
  return assess_operation(*operation_paths, selection, system);
}

std::expected<Assessment, std::string> assess_operation(const storage::ClientPaths& operation,
                                                        const models::ValidatedSelection& selection,
                                                        const platform::SystemPlatform& system) {
  AssessmentInputs inputs{operation, {}, {}};
  inputs.compatibility = compatibility::detect_client(inputs.paths, selection.client, system);
  if (system.environment) inputs.environment = system.environment();
  auto report = assess_resolved_selection(inputs, selection);
  if (!report) return std::unexpected(std::move(report.error()));
  return Assessment{std::move(inputs.paths), std::move(*report)};
}

}  // namespace connector::capabilities
