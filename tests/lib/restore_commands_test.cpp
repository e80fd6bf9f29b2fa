// The restore commands through the handler: the four points in their order, the busy flag and the
// discovery cache, and the same through the operations probe as a separate process.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "desktop/app_state.h"
#include "desktop/operation_guard.h"
#include "json/reader.h"
#include "json/writer.h"
#include "lib/handler.h"
#include "storage/import_transaction.h"
#include "support/ops_probe.h"
#include "support/test_support.h"

namespace connector::lib {
namespace {

namespace fs = std::filesystem;
using records::Client;
using storage::ConfigFileKind;

// Runs one named command through the handler and waits for its answer: the callback fills the
// promise, and get() blocks until it has fired. The EXPECT_TRUE checks that the handler took the
// name as one of its commands.
std::pair<bool, std::string> call(desktop::AppState& state, std::string_view name,
                                  std::string_view args) {
  std::promise<std::pair<bool, std::string>> promise;
  auto answer = promise.get_future();
  EXPECT_TRUE(invoke_handler(state, name, args, [&](bool ok, std::string payload) {
    promise.set_value({ok, std::move(payload)});
  }));
  return answer.get();
}

// Each test gets its own temporary home, an application state whose client paths all lie under it,
// and the path of the settings file a restore rewrites.
class RestoreCommands : public ::testing::Test {
 protected:
  test::TempDir home;
  // Members are initialised in declaration order, so home must come before state, and state before
  // settings, which reads state.paths.
  desktop::AppState state{storage::default_client_paths(home.path())};
  fs::path settings = storage::path_of_kind(state.paths, ConfigFileKind::CLAUDE_SETTINGS);

  // Gives the claude client one restore point. The settings start as "{}\n", and the import
  // transaction replaces them with {"env":{}}, keeping the earlier text as the backup that a
  // restore brings back.
  void SetUp() override {
    test::write_file(settings, "{}\n");
    auto done = storage::run_import_transaction(
        state.paths, Client::CLAUDE, {{"{\"env\":{}}\n", "{}\n", ConfigFileKind::CLAUDE_SETTINGS}});
    ASSERT_TRUE(done && *done);
  }

  // Returns the reviewId that the restore_points answer gives for one client, or an empty string
  // when no point names that client.
  std::string review_id(std::string_view client) {
    auto [ok, points] = call(state, "restore_points", "");
    auto parsed = json::parse(points);
    for (const json::Value& point : parsed->as_array())
      if (point.get("client")->as_string() == client) return point.get("reviewId")->as_string();
    return "";
  }
};

TEST_F(RestoreCommands, PointsComeInTheirOrderEvenWhileBusy) {
  // The busy flag is held for the whole test. Listing points still answers, but a restore is
  // refused.
  auto guard = desktop::begin_operation(state.busy);
  ASSERT_TRUE(guard);
  auto [ok, points] = call(state, "restore_points", "");
  ASSERT_TRUE(ok) << points;
  auto parsed = json::parse(points);
  ASSERT_TRUE(parsed && parsed->is_array());
  const json::Array& list = parsed->as_array();
  // All four clients are listed, in the fixed order below, whether or not they have a backup.
  ASSERT_EQ(list.size(), 4u);
  const char* order[] = {"claude-desktop", "claude", "claude-vscode", "codex"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(list[i].get("client")->as_string(), order[i]);
  // The desktop client has no backup here, so its point has the empty shape: both flags false, no
  // files, and null time, reviewId and error, with the keys in this order.
  EXPECT_EQ(
      json::to_compact(list[0]),
      "{\"client\":\"claude-desktop\",\"available\":false,\"pending\":false,\"createdAt\":null,"
      "\"files\":[],\"reviewId\":null,\"error\":null}");
  EXPECT_TRUE(list[1].get("available")->as_bool());

  // The reviewId "x" would fail on its own, but the busy check comes first, so the answer is the
  // busy message.
  auto [busy_ok, busy] =
      call(state, "restore_config",
           "{\"client\":\"claude\",\"reviewId\":\"x\",\"overwriteModified\":false}");
  EXPECT_FALSE(busy_ok);
  EXPECT_EQ(busy, "正在处理另一个操作，请稍候。");
}

TEST_F(RestoreCommands, ASuccessEmptiesTheCacheAFailureKeepsIt) {
  // Gives the discovery cache a value, so the checks below can tell whether a command cleared it.
  state.discovery.lock()->emplace();
  // A reviewId that matches no point is treated as a changed backup or configuration. The restore
  // fails and leaves the cache as it was.
  auto [failed_ok, failed] =
      call(state, "restore_config",
           "{\"client\":\"claude\",\"reviewId\":\"0\",\"overwriteModified\":false}");
  EXPECT_FALSE(failed_ok);
  EXPECT_EQ(failed, "备份或当前配置已经变化，请刷新预览后再恢复。");
  EXPECT_TRUE(state.discovery.lock()->has_value());

  auto [ok, result] = call(state, "restore_config",
                           "{\"client\":\"claude\",\"reviewId\":\"" + review_id("claude") +
                               "\",\"overwriteModified\":false}");
  // With the current reviewId the restore reports one restored file and a safety backup path. It
  // also empties the cache, puts the settings back to the backup's "{}\n" and releases the busy
  // flag.
  ASSERT_TRUE(ok) << result;
  EXPECT_TRUE(
      result.starts_with("{\"client\":\"claude\",\"restoredFiles\":1,\"safetyBackupPath\":\""));
  EXPECT_TRUE(result.ends_with("\",\"wasPending\":false}"));
  EXPECT_FALSE(state.discovery.lock()->has_value());
  EXPECT_EQ(test::read_file(settings), "{}\n");
  EXPECT_FALSE(*state.busy.lock());
}

// The probe reads a JSON array of commands on standard input and writes one answer per command.
// "$reviewId:claude" is filled from the earlier restore_points answer, and one failed command
// makes the exit code 1.
TEST_F(RestoreCommands, RunThroughTheOperationsProbe) {
  test::ScopedEnv home_env("HOME", home.path().string());
  test::WithOnlyHome only_home;
  auto run = test::run_process({CONNECTOR_OPS_PROBE, "run"},
                               R"([{"name": "restore_points"},
          {"name": "restore_config", "args": {"client": "claude", "reviewId": "$reviewId:claude",
                                              "overwriteModified": false}},
          {"name": "restore_config", "args": {"client": "claude", "reviewId": "x",
                                              "overwriteModified": false}}])");
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const std::vector<std::string> lines = test::probe_answers(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_TRUE(lines[0].starts_with("{\"ok\":[{\"client\":\"claude-desktop\""));
  EXPECT_TRUE(lines[1].starts_with("{\"ok\":{\"client\":\"claude\",\"restoredFiles\":1,"))
      << lines[1];
  // Once the backup has been restored, nothing is left to restore for this client, so the third
  // command gets the no-backup message.
  EXPECT_EQ(lines[2], "{\"error\":\"没有可恢复的配置备份。\"}");
  EXPECT_EQ(test::read_file(settings), "{}\n");

  // Input that is not an array, or a call without the run argument, ends with exit code 2.
  EXPECT_EQ(test::run_process({CONNECTOR_OPS_PROBE, "run"}, "{}").exit_code, 2);
  EXPECT_EQ(test::run_process({CONNECTOR_OPS_PROBE}, "[]").exit_code, 2);
}

// A backup folder another user planted in the home holds the earlier texts they chose: taken over
// with chown, the next restore would write them into the client's files. Run as root, where every
// file can be read, the restore points and the restore still refuse it and say to move it away.
TEST_F(RestoreCommands, ABackupFolderAnotherUserPlantedIsNotTakenOver) {
  // Giving files to another uid with chown needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root";
  constexpr uid_t PLANTER = 23457;
  test::ScopedEnv home_env("HOME", home.path().string());
  test::WithOnlyHome only_home;
  const fs::path planted = state.paths.backup_dir;
  // The folder itself and every entry under it are given to the other owner, so no part of the
  // backup belongs to the running user.
  ASSERT_EQ(::chown(planted.c_str(), PLANTER, PLANTER), 0);
  for (const auto& entry : fs::recursive_directory_iterator(planted))
    ASSERT_EQ(::chown(entry.path().c_str(), PLANTER, PLANTER), 0);
  auto run = test::run_process({CONNECTOR_OPS_PROBE, "run"},
                               R"([{"name": "restore_points"},
          {"name": "restore_config", "args": {"client": "claude", "reviewId": "x",
                                              "overwriteModified": true}}])");
  const std::vector<std::string> lines = test::probe_answers(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out << run.err;
  const std::string refusal =
      planted.string() + " 属于其他用户，未修改任何配置。请确认来源并将该目录移走后重试。";
  auto points = json::parse(lines[0]);
  ASSERT_TRUE(points && points->get("ok")) << lines[0];
  for (const json::Value& point : points->get("ok")->as_array()) {
    if (point.get("client")->as_string() != "claude") continue;
    const json::Value* error = point.get("error");
    // A point with no error string compares "none" against the refusal, so it fails too.
    EXPECT_EQ(error && error->is_string() ? error->as_string() : "none", refusal);
  }
  EXPECT_EQ(lines[1], "{\"error\":\"" + refusal + "\"}");
  // The settings still hold the text the import wrote, so even with overwriteModified true nothing
  // was restored.
  EXPECT_EQ(test::read_file(settings), "{\"env\":{}}\n");
}

}  // namespace
}  // namespace connector::lib
