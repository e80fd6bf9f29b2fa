/*
 * Builds a SystemPlatform whose environment and home folder come only from the arguments given,
 * while PATH splitting and program search are the machine's own. Running a program returns an
 * empty RunResult, and registry lookups find nothing.
 */
#include "support/fake_system.h"

#include <utility>

namespace connector::test {

platform::SystemPlatform fake_system_platform(std::map<std::string, std::string> env,
                                              std::optional<std::filesystem::path> home) {
  const platform::SystemPlatform& real = platform::system_platform();
  return platform::SystemPlatform{
      .env = [env = std::move(env)](std::string_view name) -> std::optional<std::string> {
        // A lookup matches the exact name, case included, and any name not given in env is absent.
        auto found = env.find(std::string(name));
        if (found == env.end()) return std::nullopt;
        return found->second;
      },
      .home_dir = [home = std::move(home)] { return home; },
      .split_path_list = real.split_path_list,
      .find_program = real.find_program,
      .run_program = [](const platform::RunRequest&) { return platform::RunResult{}; },
      .registry_values = [](platform::RegistryHive, std::string_view)
          -> std::optional<std::vector<platform::RegistryValue>> { return std::nullopt; },
  };
}

}  // namespace connector::test
