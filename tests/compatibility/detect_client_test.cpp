// Client detection against temporary folders: fake terminal clients are small scripts in temporary
// PATH folders, the environment and the registry are the test's own.
#include "compatibility/detect_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/client_notes.h"
#include "support/fake_program.h"
#include "support/test_support.h"

namespace connector::compatibility {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::RegistryHive;
using platform::RegistryValue;
using platform::RegistryValueType;
using records::Client;
using test::TempDir;
using test::write_script;

// The only warning a CLAUDE report carries when the detected version starts with 1.
const std::string OLD_CLAUDE =
    "检测到旧版 Claude Code 1.x：可读取中转站和默认模型，但不支持所选模型菜单。请升级 Claude Code "
    "后再使用多模型选择。";
// The blocked text for CLAUDE_DESKTOP when a policy value applies.
const std::string MANAGED =
    "Claude 桌面版的推理服务由组织管理，本地导入不会生效。请由管理员调整网关配置。";

// A profile folder of its own, an environment that holds only what a test puts there, the real
// PATH search and program runner, and a registry the test fills.
class DetectTest : public ::testing::Test {
 protected:
  TempDir root;
  storage::ClientPaths paths = storage::default_client_paths(root.path() / "home");
  // std::less<> makes the map transparent, so the env lambda can look up a string_view without
  // building a std::string.
  std::map<std::string, std::string, std::less<>> env;
  std::map<RegistryHive, std::vector<RegistryValue>> registry;
  // Starts from the real platform so that PATH search and running programs stay real. SetUp
  // replaces only the environment and registry reads.
  platform::SystemPlatform system = platform::system_platform();

  void SetUp() override {
    // Only names a test puts into env exist. Every other variable, PATH included, reads as unset.
    system.env = [this](std::string_view name) -> std::optional<std::string> {
      auto found = env.find(name);
      if (found == env.end()) return std::nullopt;
      return found->second;
    };
    system.registry_values =
        [this](RegistryHive hive,
               std::string_view key) -> std::optional<std::vector<RegistryValue>> {
      // Every registry read must be for the policy key, and any other key fails the test.
      EXPECT_EQ(key, "SOFTWARE\\Policies\\Claude");
      auto found = registry.find(hive);
      // A hive missing from the map reads as a missing key, which differs from a key that is
      // present with no values.
      if (found == registry.end()) return std::nullopt;
      return found->second;
    };
  }

  // Creates the folder under root if needed and returns it, so several cases can share one name.
  fs::path folder(std::string_view name) {
    fs::path path = root.path() / std::string(name);
    fs::create_directories(path);
    return path;
  }
  records::CompatibilityReport detect(Client client) {
    return detect_client(paths, client, system);
  }
};

TEST_F(DetectTest, ReadsTheVersionFromTheProgramsPrintout) {
  struct Case {
    const char* name;
    std::string script;
    std::optional<std::string> version;
  };
  // The version is the first dotted token with at least two numeric parts, so a v-prefixed token
  // and a lone number do not count. The non-ASCII white-space bytes separate tokens, and output
  // that is not UTF-8 gives none. The output limit is 8192 bytes: 6 bytes of "2.0.1 " plus 8186
  // still gives a version, and one more byte gives none. A nonzero exit gives none even with a
  // version printed. The last case shows the program runs with
  // CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC set to 1, although the test's env lacks it.
  const Case cases[] = {
      {"among_words", "echo 'claude-code 2.0.1 (Claude Code) build 7'", "2.0.1"},
      {"leading_v_passed_over", "echo 'codex-cli v0.9.1 0.46.0'", "0.46.0"},
      {"lone_number_is_none", "echo 2", std::nullopt},
      {"unicode_white_space_separates", "printf '版本\\342\\200\\2032.1.0\\n'", "2.1.0"},
      {"not_utf8", "printf '\\377 2.0.1\\n'", std::nullopt},
      {"exactly_the_limit", "printf '2.0.1 '; head -c 8186 /dev/zero | tr '\\0' x", "2.0.1"},
      {"over_the_limit", "printf '2.0.1 '; head -c 8187 /dev/zero | tr '\\0' x", std::nullopt},
      {"exit_code_1", "echo 2.0.1; exit 1", std::nullopt},
      {"added_variable_seen", "echo \"2.$CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC\"", "2.1"},
  };
  const fs::path bin = folder("bin");
  env["PATH"] = bin.string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same script file is overwritten for each case, so the report always comes from the
    // current case.
    write_script(bin, "codex", c.script);
    auto report = detect(Client::CODEX);
    EXPECT_TRUE(report.installed);
    EXPECT_EQ(report.version, c.version);
    // An installed CODEX carries CODEX_SHARED_NOTE as its only warning.
    EXPECT_EQ(report.warnings, std::vector<std::string>{test::CODEX_SHARED_NOTE});
  }
}

TEST_F(DetectTest, OldClaudeCodeVersionAddsItsNote) {
  const fs::path bin = folder("bin");
  env["PATH"] = bin.string();
  write_script(bin, "claude", "echo '1.0.98 (Claude Code)'");
  auto old = detect(Client::CLAUDE);
  EXPECT_EQ(old.version, "1.0.98");
  // A 1.x version adds the note but does not block.
  EXPECT_EQ(old.warnings, std::vector<std::string>{OLD_CLAUDE});
  EXPECT_EQ(old.blocked, std::nullopt);

  write_script(bin, "claude", "echo '2.0.98 (Claude Code)'");
  EXPECT_TRUE(detect(Client::CLAUDE).warnings.empty());
}

TEST_F(DetectTest, SearchesPathFoldersInOrderAndSkipsWhatCannotRun) {
  const fs::path relative_holder = folder("cwd/rel");
  write_script(relative_holder, "claude", "echo relative 9.9.9");
  const fs::path not_executable = folder("noexec");
  write_script(not_executable, "claude", "echo noexec 8.8.8", false);
  const fs::path first = folder("first");
  write_script(first, "claude", "echo first 2.0.1");
  const fs::path second = folder("second");
  write_script(second, "claude", "echo second 2.0.2");
  // A folder that only names the program, without an execute bit on it.
  const fs::path folder_named = folder("dirs");
  fs::create_directories(folder_named / "claude");

  // The working folder is moved so that the relative PATH entry really points at a runnable
  // script. It is moved back before the checks.
  fs::current_path(root.path() / "cwd");
  // The PATH holds a relative entry, an empty entry, a non-executable script and a folder named
  // claude before first and second. Each is skipped, although cwd/rel/claude would run.
  env["PATH"] = "rel::" + not_executable.string() + ":" + (folder_named.string()) + ":" +
                first.string() + ":" + second.string();
  auto report = detect(Client::CLAUDE);
  fs::current_path(root.path());
  EXPECT_TRUE(report.installed);
  // The first runnable match wins, so first's 2.0.1 is found, not second's 2.0.2.
  EXPECT_EQ(report.version, "2.0.1");
}

TEST_F(DetectTest, SearchesTheProfileAndApplicationFoldersAfterPath) {
  struct Case {
    const char* name;
    std::map<std::string, std::string, std::less<>> env;
    fs::path folder;  // relative to the test's root
  };
  // Once PATH is empty, the search falls back to the profile's .local/bin, APPDATA/npm,
  // XDG_CONFIG_HOME/npm and LOCALAPPDATA/Microsoft/WinGet/Links. A relative APPDATA is replaced by
  // the profile's .config folder, and without LOCALAPPDATA the WinGet links folder falls back
  // under .config.
  const Case cases[] = {
      {"profile_local_bin", {}, "home/.local/bin"},
      {"appdata_npm", {{"APPDATA", (root.path() / "roaming").string()}}, "roaming/npm"},
      {"relative_appdata_uses_the_config_folder", {{"APPDATA", "roaming"}}, "home/.config/npm"},
      {"xdg_config_folder", {{"XDG_CONFIG_HOME", (root.path() / "xdg").string()}}, "xdg/npm"},
      {"localappdata_winget_links",
       {{"LOCALAPPDATA", (root.path() / "local").string()}},
       "local/Microsoft/WinGet/Links"},
      {"default_winget_links", {}, "home/.config/Microsoft/WinGet/Links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // env is replaced for each case, so PATH is unset and only the fallback folders can hold the
    // program.
    env = c.env;
    const fs::path program = write_script(folder(c.folder.string()), "codex", "echo 0.46.0");
    EXPECT_EQ(detect(Client::CODEX).version, "0.46.0");
    // Removing the script must make CODEX not installed, proving that this case's folder alone was
    // searched.
    fs::remove(program);
    EXPECT_FALSE(detect(Client::CODEX).installed);
  }
}

TEST_F(DetectTest, AHangingProgramIsKilledWithItsChildrenAndGivesNoVersion) {
  const fs::path bin = folder("bin");
  env["PATH"] = bin.string();
  // The script prints a version but does not finish in time. spawned_processes_ended later checks
  // that the programs it started are gone as well.
  write_script(bin, "claude", test::spawning_script(root.path(), "2.0.1", true));
  const auto start = std::chrono::steady_clock::now();
  auto report = detect(Client::CLAUDE);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(report.installed);
  // Found on disk counts as installed, but a program that was killed gives no version.
  EXPECT_EQ(report.version, std::nullopt);
  // Killed at the first 20 ms poll once more than one whole second has passed: from 2 s on.
  EXPECT_GE(elapsed, 2000ms);
  // The upper bound leaves room for scheduling delays while ruling out a much longer wait.
  EXPECT_LT(elapsed, 3500ms);
  EXPECT_TRUE(test::spawned_processes_ended(root.path()));
}

TEST_F(DetectTest, TakesTheHighestExtensionVersion) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> extensions;  // folder name, package.json
    bool installed;
    std::optional<std::string> version;
  };
  // Builds a minimal package.json holding only a version string.
  auto manifest = [](std::string version) { return R"({"version":")" + version + R"("})"; };
  // Only folders starting with the exact, lower-case extension prefix count. Versions are compared
  // part by part as numbers, so 2.0.10 beats 2.0.9. A pre-release suffix compares as its number,
  // and with equal parts the longer list is higher. The text is reported untrimmed. Folders whose
  // manifest is missing, non-string or broken still make the extension installed, but give no
  // version.
  const Case cases[] = {
      {"numeric_parts",
       {{"anthropic.claude-code-2.0.9", manifest("2.0.9")},
        {"anthropic.claude-code-2.0.10", manifest("2.0.10")}},
       true,
       "2.0.10"},
      {"pre_release_tag_counts_as_its_number",
       {{"anthropic.claude-code-a", manifest("2.1.0-beta")},
        {"anthropic.claude-code-b", manifest("2.0.99")}},
       true,
       "2.1.0-beta"},
      {"longer_list_is_higher",
       {{"anthropic.claude-code-a", manifest("2.1")},
        {"anthropic.claude-code-b", manifest("2.1.0")}},
       true,
       "2.1.0"},
      {"missing_and_broken_manifests",
       {{"anthropic.claude-code-", ""},
        {"anthropic.claude-code-x", "{\"version\": 2.0}"},
        {"anthropic.claude-code-y", "{broken"}},
       true,
       std::nullopt},
      {"kept_untrimmed_and_other_extensions_ignored",
       {{"anthropic.claude-code-1", manifest(" 2.0.1 ")},
        {"anthropic.claude-cod", manifest("9.0.0")},
        {"Anthropic.claude-code-2", manifest("9.0.0")}},
       true,
       " 2.0.1 "},
      {"none", {{"other.extension-1.0.0", manifest("1.0.0")}}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path extensions = paths.profile_dir / ".vscode/extensions";
    // The extensions folder is cleared for each case so that folders from earlier cases do not
    // count.
    fs::remove_all(extensions);
    for (const auto& [name, json] : c.extensions) {
      fs::create_directories(extensions / name);
      if (!json.empty()) test::write_file(extensions / name / "package.json", json);
    }
    auto report = detect(Client::CLAUDE_VSCODE);
    EXPECT_EQ(report.installed, c.installed);
    EXPECT_EQ(report.version, c.version);
    std::vector<std::string> warnings{test::VSCODE_NOTE};
    // When nothing is installed, the not-installed note comes before VSCODE_NOTE.
    if (!c.installed)
      warnings.insert(warnings.begin(), test::not_installed_note("Claude Code · VS Code"));
    EXPECT_EQ(report.warnings, warnings);
  }
}

TEST_F(DetectTest, TheFirstHiveWithAPolicyValueDecides) {
  // A mixed-case name, so the blocked cases show that the value name is matched regardless of
  // case.
  const RegistryValue managed{"INFERENCEprovider", RegistryValueType::STRING};
  struct Case {
    const char* name;
    std::map<RegistryHive, std::vector<RegistryValue>> registry;
    bool blocked;
  };
  // LOCAL_MACHINE is read first. An expand-string value there decides "not managed" even though
  // the user key would block. A machine key with no values leaves it to CURRENT_USER. An
  // OTHER-typed value does not decide, while the DWORD value in CURRENT_USER still blocks.
  const Case cases[] = {
      {"no_keys", {}, false},
      {"machine_value_decides_against_the_user_key",
       {{RegistryHive::LOCAL_MACHINE, {{"someOtherSetting", RegistryValueType::EXPAND_STRING}}},
        {RegistryHive::CURRENT_USER, {managed}}},
       false},
      {"empty_machine_key_leaves_it_to_the_user_key",
       {{RegistryHive::LOCAL_MACHINE, {}}, {RegistryHive::CURRENT_USER, {managed}}},
       true},
      {"values_of_other_types_do_not_count",
       {{RegistryHive::LOCAL_MACHINE, {{"inferenceProvider", RegistryValueType::OTHER}}},
        {RegistryHive::CURRENT_USER, {{"inferenceProvider", RegistryValueType::DWORD}}}},
       true},
      {"machine_value_blocks", {{RegistryHive::LOCAL_MACHINE, {managed}}}, true},
  };
  // The desktop data folder exists, so CLAUDE_DESKTOP counts as installed in every case and only
  // blocked varies.
  fs::create_directories(paths.desktop_data_dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry = c.registry;
    auto report = detect(Client::CLAUDE_DESKTOP);
    EXPECT_EQ(report.blocked, c.blocked ? std::optional(MANAGED) : std::nullopt);
    EXPECT_TRUE(report.installed);
    EXPECT_EQ(report.version, std::nullopt);
    EXPECT_EQ(report.warnings, std::vector<std::string>{test::MANUAL_VERSION_NOTE});
  }
}

TEST_F(DetectTest, NothingInstalledGivesEachEditionsNotes) {
  // A Codex folder alone does not make the terminal edition installed.
  fs::create_directories(paths.codex_home);
  // A user policy is set so the test can show that blocking does not depend on installation.
  registry[RegistryHive::CURRENT_USER] = {{"inferenceProvider", RegistryValueType::STRING}};
  const std::map<Client, std::vector<std::string>> expected = {
      {Client::CLAUDE, {test::not_installed_note("Claude Code 终端版")}},
      {Client::CODEX, {test::not_installed_note("Codex 终端版"), test::CODEX_SHARED_NOTE}},
      {Client::CLAUDE_DESKTOP,
       {test::not_installed_note("Claude 桌面版"), test::MANUAL_VERSION_NOTE}},
      {Client::CLAUDE_VSCODE,
       {test::not_installed_note("Claude Code · VS Code"), test::VSCODE_NOTE}},
      {Client::CODEX_DESKTOP, {test::MANUAL_VERSION_NOTE, test::CODEX_SHARED_NOTE}},
  };
  for (const auto& [client, warnings] : expected) {
    SCOPED_TRACE(records::client_name(client));
    auto report = detect(client);
    // Only CODEX_DESKTOP counts as installed, because codex_home exists. Terminal CODEX needs a
    // program on PATH or in a fallback folder.
    EXPECT_EQ(report.installed, client == Client::CODEX_DESKTOP);
    EXPECT_EQ(report.version, std::nullopt);
    EXPECT_EQ(report.warnings, warnings);
    // The policy blocks Claude Desktop even when it is not installed.
    EXPECT_EQ(report.blocked.has_value(), client == Client::CLAUDE_DESKTOP);
  }

  // Without codex_home, CODEX_DESKTOP is not installed and its not-installed note goes before the
  // other two.
  fs::remove(paths.codex_home);
  EXPECT_EQ(detect(Client::CODEX_DESKTOP).warnings,
            (std::vector<std::string>{test::not_installed_note("Codex 桌面版"),
                                      test::MANUAL_VERSION_NOTE, test::CODEX_SHARED_NOTE}));
}

}  // namespace
}  // namespace connector::compatibility
