/*
 * Builds a CompatibilityReport for one client edition by looking only: detect_client dispatches to
 * a terminal, VS Code or desktop probe, each filling `installed`, `version` and notes, and for
 * Claude Desktop possibly `blocked`. The terminal probe searches PATH plus fixed folders and runs
 * the program with "--version"; the VS Code probe scans extension folders and reads each manifest;
 * the desktop probe checks a data folder and a registry policy. detect_client then puts the
 * not-installed note first and the shared Codex note last.
 */
#include "compatibility/detect_client.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "compatibility/version.h"
#include "json/reader.h"
#include "text/ascii.h"
#include "text/message_template.h"
#include "text/utf8.h"

namespace connector::compatibility {

namespace fs = std::filesystem;
using records::Client;

namespace {

constexpr std::string_view EXTENSION_PREFIX = "anthropic.claude-code-";
constexpr std::string_view POLICY_KEY = "SOFTWARE\\Policies\\Claude";
constexpr std::string_view POLICY_VALUE = "inferenceProvider";

// Only a leading "/" counts, so a relative value or a "C:\" path falls through to the next choice.
bool is_absolute_text(std::string_view text) { return text.starts_with('/'); }

// APPDATA or LOCALAPPDATA when set to an absolute path; otherwise, as for the client files, the
// XDG config folder.
fs::path app_data_folder(const platform::SystemPlatform& system, const fs::path& profile,
                         std::string_view name) {
  if (auto value = system.env(name); value && is_absolute_text(*value)) return fs::path(*value);
  if (auto xdg = system.env("XDG_CONFIG_HOME"); xdg && is_absolute_text(*xdg))
    return fs::path(*xdg);
  return profile / ".config";
}

// PATH entries keep their order and come before the three fixed folders, which are appended even
// when PATH is unset.
std::vector<fs::path> program_folders(const platform::SystemPlatform& system,
                                      const fs::path& profile) {
  std::vector<fs::path> folders;
  if (auto path = system.env("PATH")) {
    for (std::string& entry : system.split_path_list(*path)) folders.emplace_back(std::move(entry));
  }
  folders.push_back(profile / ".local/bin");
  folders.push_back(app_data_folder(system, profile, "APPDATA") / "npm");
  folders.push_back(app_data_folder(system, profile, "LOCALAPPDATA") / "Microsoft/WinGet/Links");
  return folders;
}

std::optional<std::string> probe_version(const platform::SystemPlatform& system,
                                         const fs::path& program) {
  // Output beyond 8192 bytes sets output_too_long, and the version is then dropped below.
  platform::RunRequest request{
      .program = program,
      .args = {"--version"},
      .extra_env = {{"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"}},
      .poll_interval = std::chrono::milliseconds(20),
      // Given up once more than one whole second has passed, that is at the first poll from two
      // seconds on.
      .time_limit = std::chrono::milliseconds(2000),
      .max_output_bytes = 8192,
  };
  platform::RunResult run = system.run_program(request);
  // Any outcome other than a clean zero exit, or overlong output, leaves the version unknown while
  // the program still counts as installed.
  if (run.outcome != platform::RunOutcome::EXITED || run.exit_code != 0 || run.output_too_long)
    return std::nullopt;
  return version_from_output(run.output);
}

void detect_terminal(const platform::SystemPlatform& system, const storage::ClientPaths& paths,
                     Client client, records::CompatibilityReport& report) {
  const std::string_view name = client == Client::CLAUDE ? "claude" : "codex";
  auto program = system.find_program(program_folders(system, paths.profile_dir), name);
  if (!program) return;
  report.installed = true;
  report.version = probe_version(system, *program);
  // A 1.x version only adds the note; e.g. "1.0.128" gets it, "10.0" does not.
  if (client == Client::CLAUDE && report.version && report.version->starts_with("1."))
    report.warnings.emplace_back(OLD_CLAUDE_CODE_NOTE);
}

// The manifest's "version" text, when the file reads as UTF-8 JSON and holds one.
std::optional<std::string> manifest_version(const fs::path& manifest) {
  std::error_code ec;
  // Only a regular file is read: a pipe in its place would never end.
  if (!fs::is_regular_file(manifest, ec)) return std::nullopt;
  std::ifstream in(manifest, std::ios::binary);
  if (!in) return std::nullopt;
  // Read whole; bytes that are not valid UTF-8 give no version rather than a misread one.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !text::is_valid_utf8(bytes)) return std::nullopt;
  auto document = json::parse(bytes);
  if (!document) return std::nullopt;
  const json::Value* version = document->get("version");
  const std::string* text = version ? version->if_string() : nullptr;
  if (!text) return std::nullopt;
  return *text;
}

void detect_vscode_extension(const storage::ClientPaths& paths,
                             records::CompatibilityReport& report) {
  std::error_code ec;
  fs::directory_iterator entries(paths.profile_dir / ".vscode/extensions", ec);
  // A missing or unreadable folder leaves `ec` set, so the loop never runs and this probe leaves
  // `installed` unset; an increment error stops the scan with what was found so far.
  for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
    if (!entries->path().filename().string().starts_with(EXTENSION_PREFIX)) continue;
    // A matching folder counts as installed even when its manifest gives no version.
    report.installed = true;
    auto candidate = manifest_version(entries->path() / "package.json");
    // Among equal versions the entry met first stays.
    if (candidate && (!report.version || version_is_higher(*candidate, *report.version)))
      report.version = std::move(candidate);
  }
  report.warnings.emplace_back(VSCODE_NOTE);
}

// The first hive whose policy key holds a text or number value decides; the other is not read.
bool desktop_inference_is_managed(const platform::SystemPlatform& system) {
  // Machine policy is read before user policy, so a deciding machine key hides the user's.
  for (auto hive : {platform::RegistryHive::LOCAL_MACHINE, platform::RegistryHive::CURRENT_USER}) {
    auto values = system.registry_values(hive, POLICY_KEY);
    if (!values) continue;
    bool decides = false;
    bool managed = false;
    for (const platform::RegistryValue& value : *values) {
      // Any text or number value decides, whatever its name; e.g. a machine key holding only some
      // other string value returns false without reading the user hive.
      if (value.type == platform::RegistryValueType::OTHER) continue;
      decides = true;
      // The name is compared without ASCII case, so "InferenceProvider" also marks it managed; the
      // value's data is not read.
      if (text::equals_ignoring_ascii_case(value.name, POLICY_VALUE)) managed = true;
    }
    if (decides) return managed;
  }
  return false;
}

void detect_desktop(const platform::SystemPlatform& system, const storage::ClientPaths& paths,
                    Client client, records::CompatibilityReport& report) {
  std::error_code ec;
  // Claude Desktop looks for its data folder, Codex Desktop for the Codex home; an error during
  // the check counts as absent.
  report.installed = fs::is_directory(
      client == Client::CLAUDE_DESKTOP ? paths.desktop_data_dir : paths.codex_home, ec);
  report.warnings.emplace_back(MANUAL_VERSION_NOTE);
  if (client == Client::CLAUDE_DESKTOP && desktop_inference_is_managed(system))
    report.blocked = std::string(DESKTOP_MANAGED_BLOCK);
}

}  // namespace

std::string_view display_name(Client client) {
  switch (client) {
    case Client::CLAUDE:
      return "Claude Code 终端版";
    case Client::CODEX:
      return "Codex 终端版";
    case Client::CLAUDE_DESKTOP:
      return "Claude 桌面版";
    case Client::CLAUDE_VSCODE:
      return "Claude Code · VS Code";
    case Client::CODEX_DESKTOP:
      return "Codex 桌面版";
  }
  return "";
}

records::CompatibilityReport detect_client(const storage::ClientPaths& paths, Client client,
                                           const platform::SystemPlatform& system) {
  records::CompatibilityReport report;
  switch (client) {
    case Client::CLAUDE:
    case Client::CODEX:
      detect_terminal(system, paths, client, report);
      break;
    case Client::CLAUDE_VSCODE:
      detect_vscode_extension(paths, report);
      break;
    case Client::CLAUDE_DESKTOP:
    case Client::CODEX_DESKTOP:
      detect_desktop(system, paths, client, report);
      break;
  }
  // Inserted at the front so the not-installed note is read before any probe note.
  if (!report.installed) {
    report.warnings.insert(report.warnings.begin(),
                           text::fill_template(NOT_INSTALLED_NOTE, {display_name(client)}));
  }
  if (client == Client::CODEX || client == Client::CODEX_DESKTOP)
    report.warnings.emplace_back(CODEX_SHARED_NOTE);
  return report;
}

}  // namespace connector::compatibility
