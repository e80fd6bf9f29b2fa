// app_status through the handler: five editions in the page's order, whatever is installed, and an
// answer while a long operation holds the busy flag.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>

#include "desktop/app_state.h"
#include "desktop/operation_guard.h"
#include "lib/handler.h"
#include "support/client_notes.h"
#include "support/fake_program.h"
#include "support/fake_system.h"
#include "support/test_support.h"
#include "text/utf8.h"

namespace connector::lib {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;
using test::TempDir;

// Nothing of the real machine is searched: PATH names one empty folder and the application
// folders default under the temporary home.
class AppStatusTest : public ::testing::Test {
 protected:
  // The temporary home from which SetUp derives every client path, so each expected configPath
  // below is home.path() followed by a fixed suffix.
  TempDir home;
  TempDir bin;
  // PATH names only the empty bin folder, so a terminal client counts as installed only when a
  // test writes a script there.
  ScopedEnv path{"PATH", bin.path().string()};
  ScopedEnv appdata{"APPDATA", std::nullopt};
  ScopedEnv localappdata{"LOCALAPPDATA", std::nullopt};
  ScopedEnv xdg{"XDG_CONFIG_HOME", std::nullopt};
  std::unique_ptr<desktop::AppState> state;

  void SetUp() override {
    storage::ClientPaths paths = storage::default_client_paths(home.path());
    // Cleared so that the answer opens with "sandbox":false, as the first test's expected text
    // requires.
    paths.sandbox = false;
    // SetUp runs after all members are built, so the scoped variables are already in place when
    // the state is made.
    state = std::make_unique<desktop::AppState>(paths);
  }

  // Turns the handler's callback into a return value; the promise sits behind a shared_ptr copied
  // into the callback, so it stays alive whichever thread answers and whenever it does.
  std::pair<bool, std::string> call_app_status() {
    auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto answer = promise->get_future();
    // A true return means the handler took the name; the answer itself arrives through the
    // callback.
    EXPECT_TRUE(invoke_handler(*state, "app_status", "{}", [promise](bool ok, std::string text) {
      promise->set_value({ok, std::move(text)});
    }));
    EXPECT_EQ(answer.wait_for(10s), std::future_status::ready);
    return answer.get();
  }
};

TEST_F(AppStatusTest, AnswersAllFiveInOrderWhileALongOperationHoldsTheBusyFlag) {
  auto guard = desktop::begin_operation(state->busy);
  ASSERT_TRUE(guard.has_value());
  // Only the Codex folder and the Codex backup exist: the desktop edition counts as installed,
  // the terminal edition does not, and both show the shared backup.
  std::filesystem::create_directories(home.path() / ".codex");
  test::write_file(home.path() / ".fernlark-connect/codex.backup.json", "{}");

  auto [ok, json] = call_app_status();
  ASSERT_TRUE(ok) << json;
  const std::string base = home.path().string();
  // Builds one client object as exact text, with its fields in the order the answer uses. For
  // example, entry("claude", false, "/.claude/settings.json", false, {n}) gives
  // {"client":"claude","hasBackup":false,...,"configPath":"<home>/.claude/settings.json",...,"warnings":["n"],"blocked":null}}.
  auto entry = [&](std::string client, bool backup, std::string path, bool installed,
                   std::vector<std::string> warnings) {
    std::string text = R"({"client":")" + client + R"(","hasBackup":)" +
                       (backup ? "true" : "false") +
                       R"(,"pending":false,"configExists":false,"configPath":")" + base + path +
                       R"(","compatibility":{"installed":)" + (installed ? "true" : "false") +
                       R"(,"version":null,"warnings":[)";
    // The first warning gets no leading comma and each later one does, so the list stays valid
    // JSON.
    for (std::size_t i = 0; i < warnings.size(); ++i)
      text += (i ? ",\"" : "\"") + warnings[i] + "\"";
    return text + R"(],"blocked":null}})";
  };
  // Five entries in a fixed order. configExists is false in every one, because only the .codex
  // folder was made and none of the config files.
  const std::string expected =
      R"({"sandbox":false,"clients":[)" +
      entry("codex-desktop", true, "/.codex/config.toml", true,
            {test::MANUAL_VERSION_NOTE, test::CODEX_SHARED_NOTE}) +
      "," +
      entry("codex", true, "/.codex/config.toml", false,
            {test::not_installed_note("Codex 终端版"), test::CODEX_SHARED_NOTE}) +
      "," +
      entry("claude-desktop", false,
            "/.config/Claude-3p/configLibrary/8c4f2b1e-5d3a-4e7b-9f60-2a1d7c3e9b54.json", false,
            {test::not_installed_note("Claude 桌面版"), test::MANUAL_VERSION_NOTE}) +
      "," +
      entry("claude", false, "/.claude/settings.json", false,
            {test::not_installed_note("Claude Code 终端版")}) +
      "," +
      entry("claude-vscode", false, "/.config/Code/User/settings.json", false,
            {test::not_installed_note("Claude Code · VS Code"), test::VSCODE_NOTE}) +
      "]}";
  // An exact string match, so any change to field order, spacing or warning order fails this test.
  EXPECT_EQ(json, expected);
  EXPECT_TRUE(*state->busy.lock());
}

TEST_F(AppStatusTest, ReportsTheTerminalClientsFoundOnPath) {
  // Each fake script prints a version line. The expected answers show that the version is cut out
  // of it: "2.0.14 (Claude Code)" gives "2.0.14", and "codex-cli 0.46.0" gives "0.46.0".
  test::write_script(bin.path(), "claude", "echo '2.0.14 (Claude Code)'");
  test::write_script(bin.path(), "codex", "echo 'codex-cli 0.46.0'");
  auto [ok, json] = call_app_status();
  ASSERT_TRUE(ok) << json;
  // Once codex is installed, its warnings hold only the shared note, with no note that it is
  // missing.
  EXPECT_NE(
      json.find(R"({"client":"codex","hasBackup":false,"pending":false,"configExists":false,)"
                R"("configPath":")" +
                home.path().string() +
                R"(/.codex/config.toml","compatibility":{"installed":true,"version":"0.46.0",)"
                R"("warnings":[")" +
                test::CODEX_SHARED_NOTE + R"("],"blocked":null}})"),
      std::string::npos)
      << json;
  // The claude entry has an empty warnings list once it is found.
  EXPECT_NE(json.find(R"("compatibility":{"installed":true,"version":"2.0.14","warnings":[],)"
                      R"("blocked":null}})"),
            std::string::npos)
      << json;
}

// A folder name holding a byte that is not UTF-8 reaches the page as U+FFFD, like every other
// path the page is shown; the raw byte would make the whole answer unreadable to the page.
TEST_F(AppStatusTest, PathsWithBytesThatAreNotUtf8AreShownWithReplacementCharacters) {
  // The 0xFF byte is not valid UTF-8. shown ends with EF BF BD, the UTF-8 encoding of U+FFFD.
  const std::string bad = home.path().string() + "/caf\xFF";
  const std::string shown = home.path().string() + "/caf\xEF\xBF\xBD";
  // Each pair gives the variable that carries the bad folder and the file the configPath must end
  // with below that folder.
  const std::pair<const char*, std::string> cases[] = {
      {"HOME", "/.codex/config.toml"},
      {"CODEX_HOME", "/config.toml"},
      {"CLAUDE_CONFIG_DIR", "/settings.json"},
      {"APPDATA", "/Code/User/settings.json"},
      {"LOCALAPPDATA", "/Claude-3p/configLibrary/8c4f2b1e-5d3a-4e7b-9f60-2a1d7c3e9b54.json"},
      {"XDG_CONFIG_HOME", "/Code/User/settings.json"},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    // HOME goes in as the platform's home folder rather than through env; every other case keeps
    // the real temporary home and sets only its own variable.
    const bool is_home = std::string_view(name) == "HOME";
    std::map<std::string, std::string> env;
    if (!is_home) env[name] = bad;
    auto paths = storage::resolve_client_paths(
        test::fake_system_platform(env, is_home ? std::filesystem::path(bad) : home.path()));
    ASSERT_TRUE(paths.has_value()) << paths.error();
    // The state is rebuilt for each case, so app_status reads that case's resolved paths.
    state = std::make_unique<desktop::AppState>(*paths);

    auto [ok, json] = call_app_status();
    ASSERT_TRUE(ok) << json;
    // The whole answer must stay valid UTF-8, not just the configPath field.
    EXPECT_TRUE(text::is_valid_utf8(json)) << json;
    EXPECT_NE(json.find(R"("configPath":")" + shown + file + "\""), std::string::npos) << json;
  }
}

}  // namespace
}  // namespace connector::lib
