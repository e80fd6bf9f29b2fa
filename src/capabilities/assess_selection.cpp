/*
 * Builds one import's assessment from the operation's paths: it detects the client's compatibility
 * there, reads the environment when the platform supplies a reader, and judges the selection
 * against both.
 */
#include "capabilities/assessment.h"
#include "compatibility/detect_client.h"

namespace connector::capabilities {

std::expected<Assessment, std::string> assess_operation(const storage::ClientPaths& operation,
                                                        const models::ValidatedSelection& selection,
                                                        const platform::SystemPlatform& system) {
  AssessmentInputs inputs{operation, {}, {}};
  inputs.compatibility = compatibility::detect_client(inputs.paths, selection.client, system);
  // Without an environment reader the inputs keep their default environment.
  if (system.environment) inputs.environment = system.environment();
  auto report = assess_resolved_selection(inputs, selection);
  if (!report) return std::unexpected(std::move(report.error()));
  return Assessment{std::move(inputs.paths), std::move(*report)};
}

}  // namespace connector::capabilities
