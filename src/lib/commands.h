// The bodies of the six commands. Each receives the shared state and its decoded arguments and
// returns its result record or one user-facing message. Each lives in its own command_<name>.cpp.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app_state.h"
#include "models/relay_client.h"
#include "platform/system.h"
#include "records/records.h"

namespace connector::lib {

// Answer of a command whose work is not built yet.
inline constexpr std::string_view NOT_IMPLEMENTED_MESSAGE = "尚未实现。";

// The only failure of app_status: its status task did not complete.
inline constexpr std::string_view STATUS_FAILED_MESSAGE = "无法检查客户端状态。";

// The five editions in the page's order: codex-desktop, codex, claude-desktop, claude,
// claude-vscode. Blocks while the terminal editions' version probes run.
[[nodiscard]] records::AppStatus collect_client_statuses(
    const storage::ClientPaths& paths,
    const platform::SystemPlatform& system = platform::system_platform());

[[nodiscard]] std::expected<records::AppStatus, std::string> app_status(desktop::AppState& state);

[[nodiscard]] std::expected<records::PreviewReport, std::string> preview_config(
    desktop::AppState& state, const records::SelectionInput& input);

// Long operation: holds the busy flag for its whole run and empties the discovery cache first, so a
// failed discovery leaves none (the busy refusal changes nothing). Fails with the messages of
// begin_operation, DISCOVERY_LOCK_POISONED_MESSAGE or those of models::discover_models.
[[nodiscard]] std::expected<records::DiscoveryResult, std::string> discover_models(
    desktop::AppState& state, const records::DiscoveryInput& input,
    const models::RelaySettings& settings = {});

// Long operation.
[[nodiscard]] std::expected<records::ImportResult, std::string> import_config(
    desktop::AppState& state, const records::SelectionInput& input);

[[nodiscard]] std::expected<std::vector<records::RestorePoint>, std::string> restore_points(
    desktop::AppState& state);

// Long operation.
[[nodiscard]] std::expected<records::RestoreResult, std::string> restore_config(
    desktop::AppState& state, records::Client client, const std::string& review_id,
    bool overwrite_modified);

}  // namespace connector::lib
