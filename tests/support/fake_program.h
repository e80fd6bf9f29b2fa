// Small shell scripts standing in for installed programs, and checks that a process has ended.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace connector::test {

// Writes folder/name as "#!/bin/sh" followed by `body`, with the execute bits set unless
// `executable` is false. Returns its path.
std::filesystem::path write_script(const std::filesystem::path& folder, std::string_view name,
                                   std::string_view body, bool executable = true);

// A script body that starts a background `sleep 1000`, writes its own process id and the sleep's
// into pid_folder/self and pid_folder/child, prints `output`, and then waits for the sleep, or
// with `hang` false ends at once and leaves the sleep running.
std::string spawning_script(const std::filesystem::path& pid_folder, std::string_view output,
                            bool hang);

// Whether both processes that spawning_script recorded have ended (gone, or zombies left to a new
// parent), waiting about a second for them.
bool spawned_processes_ended(const std::filesystem::path& pid_folder);

}  // namespace connector::test
