// What the restore tests share: paths that need no resolving, a file's state, and a folder for
// temporary homes that keeps thousands of runs short.
#pragma once

#include <cstdlib>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "storage/guarded_file.h"
#include "storage/operation_paths.h"
#include "support/test_support.h"

namespace connector::test {

// The tests hand in the paths of the operation themselves.
inline const storage::OperationPathsResolver SAME_PATHS = [](const storage::ClientPaths& paths,
                                                             records::Client) {
  return std::expected<storage::ClientPaths, std::string>(paths);
};

// The file's bytes, or nothing when it does not exist.
inline storage::FileText file_state(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) return std::nullopt;
  return read_file(path);
}

// A memory-backed folder where there is one, else the current TMPDIR (for a ScopedEnv of TMPDIR).
inline std::optional<std::string> memory_folder() {
  if (std::filesystem::is_directory("/dev/shm")) return "/dev/shm";
  if (const char* tmpdir = std::getenv("TMPDIR")) return tmpdir;
  return std::nullopt;
}

}  // namespace connector::test
