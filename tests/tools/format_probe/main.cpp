// Exposes the format engines to conformance suites and differential tests (never installed).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "probe.h"

namespace connector::probe {

// A function-local static, so Register objects in other translation units, built during static
// initialisation in no set order, find the map already made before their first insert.
std::map<std::string, Subcommand>& registry() {
  static std::map<std::string, Subcommand> commands;
  return commands;
}

bool read_whole_file(const std::string& path, std::string& out) {
  // Binary mode passes the bytes through unchanged; the result is false only when the file cannot
  // be opened.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  out = buf.str();
  return true;
}

}  // namespace connector::probe

int main(int argc, char** argv) {
  auto& commands = connector::probe::registry();
  // With a missing or unregistered subcommand, the registered names are listed and the exit code
  // is 2.
  if (argc < 2 || !commands.contains(argv[1])) {
    std::cerr << "usage: format_probe SUBCOMMAND [ARGS] < input\nsubcommands:";
    for (const auto& [name, _] : commands) std::cerr << ' ' << name;
    std::cerr << '\n';
    return 2;
  }
  // All of standard input is read before dispatch.
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::vector<std::string> args(argv + 2, argv + argc);
  std::string out;
  int code = commands.at(argv[1])(args, input, out);
  // fwrite writes exactly out.size() bytes, NUL bytes included.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return code;
}
