/*
 * Provides the Linux SystemPlatform that system_platform returns: a function-local static built
 * once, whose slots point to the helpers here and to run_program. The home folder comes from HOME,
 * with getpwuid_r as the fallback. Splitting on colons and searching absolute folders serve PATH
 * lookups. Registry lookups report every key as absent.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/run_program.h"
#include "platform/system.h"

namespace connector::platform {
namespace {

std::optional<std::string> env_value(std::string_view name) {
  // The value is copied at once, because a later change to the environment may invalidate the
  // pointer getenv returned.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> password_database_home() {
  const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system sets no limit, so 16384 bytes is used then.
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc = 0;
  // A long entry asks for a larger buffer.
  while ((rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20)) {
    // The buffer doubles on each ERANGE, for example 16384, 32768 and so on, stopping at 1 MiB; if
    // ERANGE remains there, rc is nonzero and nothing is returned.
    buffer.resize(buffer.size() * 2);
  }
  // A return of 0 with found null means the user has no entry.
  if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return std::filesystem::path(found->pw_dir);
}

// HOME when set; the password database only when it is unset or empty. A relative HOME is refused
// rather than resolved against whatever the working folder happens to be.
std::optional<std::filesystem::path> home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    if (home[0] != '/') return std::nullopt;
    return std::filesystem::path(home);
  }
  return password_database_home();
}

std::vector<std::string> split_colon_list(std::string_view value) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (true) {
    std::size_t end = value.find(':', start);
    // Empty entries are kept: "a::b" gives "a", "" and "b", and an empty value gives one empty
    // entry. With end at npos, substr takes the rest of the value.
    entries.emplace_back(value.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return entries;
}

std::optional<std::filesystem::path> find_executable(
    const std::vector<std::filesystem::path>& folders, std::string_view name) {
  for (const auto& folder : folders) {
    // This also skips the empty entries that split_colon_list produces.
    if (!folder.is_absolute()) continue;
    std::filesystem::path candidate = folder / std::string(name);
    struct stat info {};
    // Any execute bit counts, whether or not the current user may run the file.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace

const SystemPlatform& system_platform() {
  static const SystemPlatform platform{
      .env = env_value,
      .home_dir = home_folder,
      .split_path_list = split_colon_list,
      .find_program = find_executable,
      .run_program = run_program,
      // No registry here: every key is absent.
      .registry_values = [](RegistryHive, std::string_view)
          -> std::optional<std::vector<RegistryValue>> { return std::nullopt; },
  };
  return platform;
}

}  // namespace connector::platform
