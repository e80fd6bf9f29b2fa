// Helpers shared by the tests: corpus location, temporary folders, running a child process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace connector::test {

// The conformance corpora: $CONNECTOR_TESTDATA when set, else the shared folder beside the
// project. Returns nothing when neither exists, so a corpus test can skip with a message.
std::optional<std::filesystem::path> testdata_dir();

// The whole file as bytes; an empty string when it cannot be read.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Sets or clears one inode flag (FS_IMMUTABLE_FL, FS_APPEND_FL: what chattr changes) of a file or
// folder; false where the file system does not keep it or the process may not change it.
bool change_file_flag(const std::filesystem::path& path, int flag, bool on);

// The permission bits (07777) of the file a path names; a failed look counts as a test failure.
std::uint32_t mode_of(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A parameterised test's own part of its name, at most 32 characters so that CTest's output stays
// readable at 100 columns: a longer one keeps its first 25 and ends in a hash of the whole, so
// distinct names stay distinct.
std::string short_case_name(std::string name);

// Sets or unsets one environment variable for the life of the guard.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Unsets the variables that move a client's folders away from HOME, so that every client file a
// test touches lies under the home it sets.
struct WithOnlyHome {
  ScopedEnv variables[5] = {{"XDG_CONFIG_HOME", std::nullopt},
                            {"CLAUDE_CONFIG_DIR", std::nullopt},
                            {"CODEX_HOME", std::nullopt},
                            {"LOCALAPPDATA", std::nullopt},
                            {"APPDATA", std::nullopt}};
};

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Who a child process runs as: with `user`, that user id and the same group id, without
// supplementary groups (the test must be root to give it); with `umask`, that file mode mask.
struct ChildIdentity {
  std::optional<unsigned> user;
  std::optional<unsigned> umask;
};

// Runs a program with arguments, feeding `input` on standard input; waits at most `timeout_ms`.
ProcessResult run_process(const std::vector<std::string>& argv, std::string_view input,
                          int timeout_ms = 20000, ChildIdentity child = {});

}  // namespace connector::test
