// The process the crash test kills: imports and restores the Codex files under the home folder
// given as its argument, over and over, until it is killed. Exits 3 on any failure.
#include <filesystem>
#include <iostream>

#include "restore/restore.h"
#include "restore/restore_support.h"
#include "storage/import_lock.h"
#include "storage/import_transaction.h"

using namespace connector;
using test::SAME_PATHS;

namespace {

constexpr storage::ConfigFileKind KINDS[] = {storage::ConfigFileKind::CODEX_CONFIG,
                                             storage::ConfigFileKind::CODEX_AUTH,
                                             storage::ConfigFileKind::CODEX_CATALOG};

int fail(const std::string& what) {
  std::cerr << what << "\n";
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const storage::ClientPaths paths = storage::default_client_paths(argv[1]);
  std::cout << "ready" << std::endl;  // so that kills land in the work, not in the start-up
  for (int generation = 1;; ++generation) {
    for (int step = 0; step < 2; ++step) {
      std::vector<storage::PlannedWrite> writes;
      for (storage::ConfigFileKind kind : KINDS) {
        auto current =
            storage::read_client_file(storage::path_of_kind(paths, kind), paths.profile_dir);
        if (!current) return fail(current.error());
        std::string text = "# generation " + std::to_string(generation) + "." +
                           std::to_string(step) + "\r\n" + std::string(4000, 'x');
        writes.push_back({text, *current, kind});
      }
      auto lock = storage::acquire_import_lock(paths);
      if (!lock) return fail(lock.error());
      auto done = storage::run_import_transaction(paths, records::Client::CODEX, writes);
      if (!done) return fail(done.error());
    }
    auto point = restore::restore_point_for_client(paths, records::Client::CODEX, SAME_PATHS);
    if (!point.review_id) return fail(point.error.value_or("no restore point"));
    auto restored = restore::restore_client_config(paths, records::Client::CODEX, *point.review_id,
                                                   false, SAME_PATHS);
    if (!restored) return fail(restored.error());
  }
}
