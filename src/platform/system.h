// The operating-system services that storage and client detection use, as replaceable functions:
// the Linux implementation fills them for the program, tests hand in fakes.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace connector::platform {

// One run of a program with a time limit, its output captured.
struct RunRequest {
  std::filesystem::path program;
  std::vector<std::string> args;
  // Added to (or replacing in) the tool's own environment for the child only.
  std::vector<std::pair<std::string, std::string>> extra_env;
  std::chrono::milliseconds poll_interval{20};
  // The child is killed at the first poll at which more than this has elapsed since the start.
  std::chrono::milliseconds time_limit{1000};
  // Output beyond this many bytes is not kept; `output_too_long` tells that it happened.
  std::size_t max_output_bytes = 8192;
};

enum class RunOutcome {
  EXITED,        // ended by itself; exit_code is its status (a signal counts as -1)
  TIMED_OUT,     // killed at the limit
  START_FAILED,  // could not be started
  WAIT_FAILED,   // asking whether it ended failed; it was killed
};

struct RunResult {
  RunOutcome outcome = RunOutcome::START_FAILED;
  int exit_code = -1;
  std::string output;  // standard output, at most max_output_bytes
  bool output_too_long = false;
};

// Windows keeps policies in the registry; other platforms report every key as absent.
enum class RegistryHive { LOCAL_MACHINE, CURRENT_USER };
enum class RegistryValueType { STRING, EXPAND_STRING, DWORD, OTHER };
struct RegistryValue {
  std::string name;
  RegistryValueType type = RegistryValueType::OTHER;
};

struct SystemPlatform {
  // An environment variable, or nothing when it is unset.
  std::function<std::optional<std::string>(std::string_view name)> env;
  // The user's home folder, or nothing when none is known. On Linux: HOME when set and not empty
  // (nothing when it is relative), else the password database.
  std::function<std::optional<std::filesystem::path>()> home_dir;
  // The entries of a PATH-like value in order, split by the platform's rules (":" on Linux).
  std::function<std::vector<std::string>(std::string_view value)> split_path_list;
  // The first program called `name` in the folders, in order; folders that are not absolute are
  // skipped. On Linux a candidate is the bare name, a regular file (links followed) with an
  // execute bit.
  std::function<std::optional<std::filesystem::path>(const std::vector<std::filesystem::path>&,
                                                     std::string_view name)>
      find_program;
  // Runs the program with stdin and stderr on nothing and stdout captured; never outlives the
  // call, nor do the children it started.
  std::function<RunResult(const RunRequest&)> run_program;
  // The values of a registry key, or nothing when the key cannot be opened.
  std::function<std::optional<std::vector<RegistryValue>>(RegistryHive, std::string_view key)>
      registry_values;
  // Every variable of the process environment as name and value, in the order the system lists
  // them; bytes as they are (not necessarily UTF-8).
  std::function<std::vector<std::pair<std::string, std::string>>()> environment;
};

// The real services of this machine.
const SystemPlatform& system_platform();

}  // namespace connector::platform
