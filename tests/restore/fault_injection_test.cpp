// Imports and restores with one or two file-system steps failing, at every step in turn. Whatever
// fails, either the files are as before with no pending marker, or the marker stays and later
// restores put every file back byte for byte; a success leaves the new texts. The pairs grow with
// the square of the steps, so a plan with many writes is split by its first failing step into
// shards, test cases of their own that CTest runs side by side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json/reader.h"
#include "restore/restore.h"
#include "restore/restore_support.h"
#include "storage/import_transaction.h"
#include "support/faulty_file_system.h"
#include "support/test_support.h"

namespace connector::restore {
namespace {

namespace fs = std::filesystem;
using records::Client;
using storage::ClientPaths;
using storage::ConfigFileKind;
using storage::FileText;
using storage::PlannedWrite;
using test::file_state;
using test::SAME_PATHS;

using Files = std::vector<std::pair<ConfigFileKind, FileText>>;

struct Scenario {
  const char* name;
  Client client;
  Files originals;                      // the files before the first import
  std::vector<ConfigFileKind> earlier;  // imported once, without faults, before the tested run
  int shards = 1;
};

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"one write",
       Client::CLAUDE,
       {{ConfigFileKind::CLAUDE_SETTINGS, "\xEF\xBB\xBF{\r\n  \"env\": {}\r\n}\r\n"}},
       {}},
      {"two writes, one created",
       Client::CLAUDE_VSCODE,
       {{ConfigFileKind::CLAUDE_SETTINGS, std::nullopt},
        {ConfigFileKind::CLAUDE_VSCODE, "{\n  // mine\n  \"a\": 1,\n}"}},
       {},
       2},
      {"four writes over an earlier import",
       Client::CLAUDE_DESKTOP,
       {{ConfigFileKind::CLAUDE_DESKTOP_CONFIG, "{\"mode\": \"x\"}\n"},
        {ConfigFileKind::CLAUDE_THREEP_CONFIG, std::nullopt},
        {ConfigFileKind::CLAUDE_DESKTOP_PROFILE, std::nullopt},
        {ConfigFileKind::CLAUDE_DESKTOP_META, "{}"}},
       {ConfigFileKind::CLAUDE_DESKTOP_CONFIG, ConfigFileKind::CLAUDE_DESKTOP_META},
       8},
  };
  return all;
}

void put(const fs::path& path, const FileText& text) {
  if (text) {
    test::write_file(path, *text);
  } else {
    fs::remove(path);
  }
}

std::string new_text(ConfigFileKind kind, int generation) {
  return "{\r\n  \"generation\": " + std::to_string(generation) + ",\r\n  \"kind\": \"" +
         std::string(storage::config_file_kind_name(kind)) + "\"\r\n}";
}

struct Home {
  test::TempDir dir;
  ClientPaths paths = storage::default_client_paths(dir.path());
  const Scenario& scenario;
  test::FaultyFileSystem clean;  // no faults, no waiting for the disk
  Files before;                  // the files just before the tested import

  explicit Home(const Scenario& s) : scenario(s) {
    for (const auto& [kind, text] : s.originals) put(storage::path_of_kind(paths, kind), text);
    if (!s.earlier.empty()) {
      std::vector<PlannedWrite> writes;
      for (ConfigFileKind kind : s.earlier)
        writes.push_back({new_text(kind, 1), original(kind), kind});
      auto done = storage::run_import_transaction(paths, s.client, writes, clean.fs());
      EXPECT_TRUE(done && *done) << (done ? "" : done.error());
    }
    before = current();
  }

  FileText original(ConfigFileKind kind) const {
    for (const auto& [k, text] : scenario.originals)
      if (k == kind) return text;
    return std::nullopt;
  }

  Files current() const {
    Files files;
    for (const auto& [kind, text] : scenario.originals)
      files.emplace_back(kind, file_state(storage::path_of_kind(paths, kind)));
    return files;
  }

  std::vector<PlannedWrite> writes() const {
    std::vector<PlannedWrite> planned;
    for (const auto& [kind, text] : before) planned.push_back({new_text(kind, 2), text, kind});
    return planned;
  }

  Files after() const {
    Files files;
    for (const auto& [kind, text] : before) files.emplace_back(kind, new_text(kind, 2));
    return files;
  }

  bool pending() const {
    return fs::exists(storage::marker_path(paths, scenario.client, storage::MarkerFile::PENDING));
  }
  bool manifest() const {
    return fs::exists(storage::marker_path(paths, scenario.client, storage::MarkerFile::MANIFEST));
  }

  // Restores (without faults) while a marker is left; every restore must succeed.
  void restore_everything() const {
    for (int round = 0; round < 3 && storage::backup_state(paths, scenario.client); ++round) {
      auto point = restore_point_for_client(paths, scenario.client, SAME_PATHS, clean.fs());
      ASSERT_TRUE(point.available) << point.error.value_or("");
      auto restored = restore_client_config(paths, scenario.client, *point.review_id, true,
                                            SAME_PATHS, clean.fs());
      ASSERT_TRUE(restored) << restored.error();
    }
    EXPECT_FALSE(storage::backup_state(paths, scenario.client));
    EXPECT_EQ(current(), scenario.originals);
  }

  void expect_no_temporaries() const {
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().find(".connect-tmp."), std::string::npos)
          << entry.path();
  }
};

bool ends_with(const std::string& text, std::string_view tail) { return text.ends_with(tail); }

// How the runs ended, for the log: succeeded, rolled back (or refused before writing), marker kept.
std::map<std::string, int> outcomes;

std::string outcome_summary() {
  std::string summary;
  for (const auto& [name, count] : outcomes)
    summary += (summary.empty() ? "" : ", ") + std::to_string(count) + " " + name;
  outcomes.clear();
  return summary;
}

// The outcome of one import run with `failing` steps, checked against the promises.
void check_import(const Scenario& scenario, const std::set<int>& failing, int* steps = nullptr) {
  Home home(scenario);
  test::FaultyFileSystem faulty(failing);
  auto result =
      storage::run_import_transaction(home.paths, scenario.client, home.writes(), faulty.fs());
  if (steps) *steps = faulty.steps();
  const bool kept = home.pending();
  ++outcomes[result ? "written" : kept ? "marker kept" : "files as before"];
  if (result) {
    EXPECT_TRUE(*result);
    EXPECT_EQ(home.current(), home.after());
    EXPECT_FALSE(home.pending());
    auto loaded = storage::load_backup(
        home.paths, scenario.client,
        storage::marker_path(home.paths, scenario.client, storage::MarkerFile::MANIFEST));
    ASSERT_TRUE(loaded) << loaded.error();
    for (const storage::Entry& entry : loaded->backup.entries)
      EXPECT_EQ(entry.before, home.original(entry.kind));
  } else if (ends_with(result.error(), " 已恢复导入前的文件。")) {
    EXPECT_FALSE(home.pending());
    EXPECT_EQ(home.current(), home.before);
  } else if (ends_with(result.error(), " 备份已保留，请先点击恢复配置。")) {
    EXPECT_TRUE(home.pending());
  } else {
    // Refused before any client file was touched.
    EXPECT_EQ(home.current(), home.before) << result.error();
  }
  home.restore_everything();
  home.expect_no_temporaries();
}

// Every single step, then every pair of a step and a later one (which reaches the roll-back), for
// the first steps of one shard: every shard-th, which spreads the long runs of the early steps.
template <typename Check>
int run_every_fault(const Scenario& scenario, int shard, Check check) {
  int clean_steps = 0;
  check(scenario, std::set<int>{}, &clean_steps);
  int runs = 1;
  for (int first = shard; first < clean_steps; first += scenario.shards) {
    SCOPED_TRACE("first failing step " + std::to_string(first));
    int steps = 0;
    check(scenario, std::set<int>{first}, &steps);
    ++runs;
    for (int second = first + 1; second < steps; ++second) {
      SCOPED_TRACE("second failing step " + std::to_string(second));
      check(scenario, std::set<int>{first, second}, nullptr);
      ++runs;
      if (::testing::Test::HasFailure()) return runs;
    }
  }
  return runs;
}

void check_restore(const Scenario& scenario, const std::set<int>& failing, int* steps) {
  Home home(scenario);
  auto imported =
      storage::run_import_transaction(home.paths, scenario.client, home.writes(), home.clean.fs());
  ASSERT_TRUE(imported && *imported);
  const Files imported_files = home.current();
  const fs::path manifest =
      storage::marker_path(home.paths, scenario.client, storage::MarkerFile::MANIFEST);
  const std::string manifest_text = test::read_file(manifest);
  auto point = restore_point_for_client(home.paths, scenario.client, SAME_PATHS, home.clean.fs());
  ASSERT_TRUE(point.review_id);

  test::FaultyFileSystem faulty(failing);
  auto result = restore_client_config(home.paths, scenario.client, *point.review_id, false,
                                      SAME_PATHS, faulty.fs());
  if (steps) *steps = faulty.steps();
  const fs::path recovery = home.paths.backup_dir / "recovery";
  std::vector<fs::path> copies;
  if (fs::exists(recovery))
    for (const auto& entry : fs::directory_iterator(recovery)) copies.push_back(entry.path());

  ++outcomes[result           ? "restored"
             : copies.empty() ? "refused before the safety copy"
                              : "stopped after the safety copy"];
  if (result) {
    EXPECT_EQ(home.current(), scenario.originals);
    EXPECT_FALSE(storage::backup_state(home.paths, scenario.client));
  } else if (copies.empty()) {
    EXPECT_EQ(home.current(), imported_files) << result.error();
    EXPECT_EQ(test::read_file(manifest), manifest_text);
  } else {
    // The safety copy holds the files as they were when the restore began.
    ASSERT_EQ(copies.size(), 1u);
    if (result.error().find(" 恢复前的配置已保留在 ") != std::string::npos) {
      EXPECT_TRUE(ends_with(result.error(), " 恢复前的配置已保留在 " + copies[0].string() + "。"));
    }
    auto record = json::parse(test::read_file(copies[0]));
    ASSERT_TRUE(record) << result.error();
    const json::Array& files = record->get("files")->as_array();
    ASSERT_EQ(files.size(), imported_files.size());
    for (const json::Value& file : files) {
      auto kind = storage::deserialize_file_kind(file.get("kind")->as_string());
      ASSERT_TRUE(kind);
      for (const auto& [imported_kind, text] : imported_files) {
        if (imported_kind == *kind) {
          EXPECT_EQ(file.get("contents")->as_string(), *text);
        }
      }
    }
  }
  home.restore_everything();
  home.expect_no_temporaries();
}

// One shard of one scenario.
struct Part {
  std::size_t scenario;
  int shard;
};

void PrintTo(const Part& part, std::ostream* out) {
  *out << scenarios()[part.scenario].name << ", shard " << part.shard;
}

std::vector<Part> parts() {
  std::vector<Part> all;
  for (std::size_t index = 0; index < scenarios().size(); ++index)
    for (int shard = 0; shard < scenarios()[index].shards; ++shard) all.push_back({index, shard});
  return all;
}

// Thousands of runs: a memory-backed temporary folder keeps them to seconds where there is one.
class FaultInjection : public ::testing::TestWithParam<Part> {
 protected:
  test::ScopedEnv tmpdir_{"TMPDIR", test::memory_folder()};
  const Scenario& scenario_ = scenarios()[GetParam().scenario];
  std::string part_ = scenario_.shards == 1 ? "" : ", shard " + std::to_string(GetParam().shard);
};

TEST_P(FaultInjection, ImportKeepsEveryFileWhateverStepFails) {
  int runs = run_every_fault(scenario_, GetParam().shard,
                             [](const Scenario& s, const std::set<int>& failing, int* steps) {
                               check_import(s, failing, steps);
                             });
  std::cout << "[ fault runs ] import, " << scenario_.name << part_ << ": " << runs
            << " runs: " << outcome_summary() << "\n";
}

TEST_P(FaultInjection, RestoreKeepsEveryFileWhateverStepFails) {
  int runs = run_every_fault(scenario_, GetParam().shard, check_restore);
  std::cout << "[ fault runs ] restore, " << scenario_.name << part_ << ": " << runs
            << " runs: " << outcome_summary() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Plans, FaultInjection, ::testing::ValuesIn(parts()), [](const auto& info) {
  const Scenario& scenario = scenarios()[info.param.scenario];
  std::string name = std::to_string(scenario.originals.size()) + "Writes";
  if (scenario.shards > 1) name += "Shard" + std::to_string(info.param.shard);
  return name;
});

}  // namespace
}  // namespace connector::restore
