// A system platform for tests: a chosen environment and home folder instead of the machine's.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/system.h"

namespace connector::test {

// The environment is exactly `env` and the home folder is `home`. PATH splitting and program
// search are the machine's own (they only read the folders they are given); running a program
// fails to start until a test sets run_program; the registry reports every key as absent.
platform::SystemPlatform fake_system_platform(std::map<std::string, std::string> env,
                                              std::optional<std::filesystem::path> home);

}  // namespace connector::test
