// A process importing and restoring real files is killed with SIGKILL at random moments. After
// each kill the files are consistent with the markers left, restores bring back the first bytes,
// and no temporary file outlives them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "restore/restore.h"
#include "restore/restore_support.h"
#include "storage/backup_manifest.h"
#include "storage/import_transaction.h"
#include "support/test_support.h"

namespace connector::restore {
namespace {

namespace fs = std::filesystem;
using records::Client;
using storage::ConfigFileKind;
using storage::FileText;
using test::file_state;
using test::SAME_PATHS;

// The three Codex files the child process imports and restores; ORIGINALS and every snapshot from
// files() follow this order index by index.
constexpr ConfigFileKind KINDS[] = {ConfigFileKind::CODEX_CONFIG, ConfigFileKind::CODEX_AUTH,
                                    ConfigFileKind::CODEX_CATALOG};
// The state of each file before any import. The nullopt entry is a catalog that does not exist, so
// after the restores that file must be absent again, not empty.
const FileText ORIGINALS[] = {"\xEF\xBB\xBFmodel = \"o\"\r\n", "{\"token\": \"t\"}", std::nullopt};
constexpr int RUNS = 200;

// Snapshots the three files in KINDS order, so the result compares element by element with
// ORIGINALS.
std::vector<FileText> files(const storage::ClientPaths& paths) {
  std::vector<FileText> texts;
  for (ConfigFileKind kind : KINDS) texts.push_back(file_state(storage::path_of_kind(paths, kind)));
  return texts;
}

// Counts every entry anywhere under home whose name contains ".connect-tmp."; each match adds the
// bool as 0 or 1.
int temporaries(const fs::path& home) {
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(home))
    count += entry.path().filename().string().find(".connect-tmp.") != std::string::npos;
  return count;
}

// Each file of the manifest is in its earlier state or holds what the import wrote.
bool each_before_or_after(const storage::ClientPaths& paths, storage::MarkerFile marker) {
  // Loads the given marker. If it cannot be loaded, the check fails rather than passes.
  auto loaded = storage::load_backup(paths, Client::CODEX,
                                     storage::marker_path(paths, Client::CODEX, marker));
  if (!loaded) return false;
  for (const storage::Entry& entry : loaded->backup.entries) {
    FileText now = file_state(entry.path);
    // A file passes if it equals its recorded before state, or if it exists and its SHA-256 equals
    // the recorded after hash. So a missing file passes only when it was missing before.
    if (now != entry.before && (!now || storage::sha256_hex(*now) != entry.after_hash))
      return false;
  }
  return true;
}

TEST(CrashConsistency, KilledImportsAndRestoresLoseNothing) {
  // A kill loses what the kernel has not yet been handed, never what it holds, so a memory-backed
  // folder (where there is one) tests the same and fits many more kills into a short run.
  test::ScopedEnv tmpdir("TMPDIR", test::memory_folder());
  // A fixed seed, so a failing run repeats with the same kill delays.
  std::mt19937 random(20261214);
  // Kills land from 0 to 12 ms after the child prints its ready line.
  std::uniform_int_distribution<int> delay_us(0, 12000);
  int with_pending = 0, with_backup_only = 0, with_nothing = 0, left_temporaries = 0;
  for (int run = 0; run < RUNS; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    test::TempDir home;
    const storage::ClientPaths paths = storage::default_client_paths(home.path());
    for (std::size_t i = 0; i < std::size(KINDS); ++i)
      if (ORIGINALS[i]) test::write_file(storage::path_of_kind(paths, KINDS[i]), *ORIGINALS[i]);

    // The child's stdout becomes the pipe's write end. The parent reads one byte of "ready" before
    // starting the delay, so no kill lands during exec and start-up.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Runs only in the child. If execl returns, the child exits with 127, which the WIFSIGNALED
    // check below reports.
    if (child == 0) {
      ::dup2(ready[1], 1);
      ::execl(CONNECTOR_CRASH_CHILD, CONNECTOR_CRASH_CHILD, home.path().c_str(), nullptr);
      ::_exit(127);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child loops until it is killed and returns only on a failure (2 or 3). A normal exit
    // therefore means it failed before the kill came.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);

    // The pending marker is checked first. Each file must then match that marker's before or after
    // state. With only a manifest, the manifest is checked instead. With no marker at all, no
    // import got far enough to touch the files.
    const bool pending = storage::pending_marker_exists(paths, Client::CODEX);
    const bool backup =
        fs::exists(storage::marker_path(paths, Client::CODEX, storage::MarkerFile::MANIFEST));
    if (pending) {
      ++with_pending;
      EXPECT_TRUE(each_before_or_after(paths, storage::MarkerFile::PENDING));
    } else if (backup) {
      ++with_backup_only;
      EXPECT_TRUE(each_before_or_after(paths, storage::MarkerFile::MANIFEST));
    } else {
      ++with_nothing;
      EXPECT_EQ(files(paths), std::vector<FileText>(std::begin(ORIGINALS), std::end(ORIGINALS)));
    }
    // A leftover temporary is only tallied here. The fault-free import and restore below must
    // remove it.
    left_temporaries += temporaries(home.path()) > 0;

    // Each restore removes one marker, the pending one first. Three rounds cover a pending marker
    // plus a manifest. Overwrite is true because a kill can leave files that differ from what the
    // marker expects.
    for (int round = 0; round < 3 && storage::backup_state(paths, Client::CODEX); ++round) {
      auto point = restore_point_for_client(paths, Client::CODEX, SAME_PATHS);
      ASSERT_TRUE(point.review_id) << point.error.value_or("");
      auto restored =
          restore_client_config(paths, Client::CODEX, *point.review_id, true, SAME_PATHS);
      ASSERT_TRUE(restored) << restored.error();
    }
    EXPECT_FALSE(storage::backup_state(paths, Client::CODEX));
    EXPECT_EQ(files(paths), std::vector<FileText>(std::begin(ORIGINALS), std::end(ORIGINALS)));

    // The next import and restore clean up whatever temporary file the kill left.
    std::vector<storage::PlannedWrite> writes;
    // A fault-free import with ORIGINALS as the before texts, then a restore without overwrite,
    // shows the home still works and leaves no temporary behind.
    for (std::size_t i = 0; i < std::size(KINDS); ++i)
      writes.push_back({"next", ORIGINALS[i], KINDS[i]});
    auto imported = storage::run_import_transaction(paths, Client::CODEX, writes);
    // imported carries either an error or a bool, and both must hold: a value, and that value
    // true.
    ASSERT_TRUE(imported && *imported) << (imported ? "" : imported.error());
    auto point = restore_point_for_client(paths, Client::CODEX, SAME_PATHS);
    ASSERT_TRUE(restore_client_config(paths, Client::CODEX, *point.review_id, false, SAME_PATHS));
    EXPECT_EQ(files(paths), std::vector<FileText>(std::begin(ORIGINALS), std::end(ORIGINALS)));
    EXPECT_EQ(temporaries(home.path()), 0);
    // Stops at the first failing run, so its trace is not buried under later runs.
    if (::testing::Test::HasFailure()) break;
  }
  std::cout << "[ kill runs  ] " << RUNS << " runs: " << with_pending
            << " killed with a pending marker, " << with_backup_only
            << " with a backup manifest only, " << with_nothing << " with no marker; "
            << left_temporaries << " left temporary files\n";
}

}  // namespace
}  // namespace connector::restore
