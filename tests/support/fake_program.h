// Small shell scripts standing in for installed programs, and checks that a process has ended.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace connector::test {

// Writes folder/name as "#!/bin/sh" followed by `body`, with the execute bits set unless
// `executable` is false. Returns its path.
std::filesystem::path write_script(const std::filesystem::path& folder, std::string_view name,
                                   std::string_view body, bool executable = true);

// The process id written as text into `file` by a script, or -1 when there is none.
pid_t read_pid(const std::filesystem::path& file);

// Whether the process has ended (gone, or a zombie left to its new parent) within about a second.
bool process_ended(pid_t pid);

}  // namespace connector::test
