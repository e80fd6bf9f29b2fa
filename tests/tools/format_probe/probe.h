// Registration of format probe subcommands. A subcommand gets its arguments (after its name) and
// the whole standard input, writes its answer to `out` and returns the exit code: 0 success, 1
// input refused (the message in `out`), 2 usage error.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace connector::probe {

using Subcommand = std::function<int(const std::vector<std::string>& args, std::string_view input,
                                     std::string& out)>;

std::map<std::string, Subcommand>& registry();

struct Register {
  Register(const char* name, Subcommand run) { registry().emplace(name, std::move(run)); }
};

// Reads a whole file into `out`; false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& out);

}  // namespace connector::probe
