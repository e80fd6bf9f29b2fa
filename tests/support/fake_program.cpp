/*
 * Writes small /bin/sh scripts that stand in for programs, and tells when processes started by
 * such a script have ended. spawning_script has the shell write its own pid and its background
 * sleep's pid into two files. spawned_processes_ended reads both files back, so the script must
 * have run at least that far, and then polls /proc for each pid.
 */
#include "support/fake_program.h"

#include <chrono>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace connector::test {

namespace fs = std::filesystem;

fs::path write_script(const fs::path& folder, std::string_view name, std::string_view body,
                      bool executable) {
  const fs::path path = folder / std::string(name);
  write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
  fs::permissions(path,
                  executable ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                             : fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);
  return path;
}

namespace {

pid_t read_pid(const fs::path& file) {
  const std::string text = read_file(file);
  if (text.empty()) return -1;
  // Text that is not a number makes std::stol throw.
  return static_cast<pid_t>(std::stol(text));
}

bool process_ended(pid_t pid) {
  const fs::path stat = "/proc/" + std::to_string(pid) + "/stat";
  // Up to 50 polls 20 ms apart, about a second in all.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const std::string text = read_file(stat);
    // The state follows the command name, which is in parentheses.
    const auto close = text.rfind(')');
    if (text.empty() || (close != std::string::npos && close + 2 < text.size() &&
                         (text[close + 2] == 'Z' || text[close + 2] == 'X')))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

std::string spawning_script(const fs::path& pid_folder, std::string_view output, bool hang) {
  // $! is the background sleep and $$ is the shell; the paths and output are placed inside single
  // quotes, so none of them may contain one.
  return "sleep 1000 & echo $! > '" + (pid_folder / "child").string() + "'; echo $$ > '" +
         (pid_folder / "self").string() + "'; echo '" + std::string(output) + "'" +
         (hang ? "; wait" : "");
}

bool spawned_processes_ended(const fs::path& pid_folder) {
  return process_ended(read_pid(pid_folder / "self")) &&
         process_ended(read_pid(pid_folder / "child"));
}

}  // namespace connector::test
