// Which module may include which: every `#include "module/..."` under src/ must follow an arrow of
// the layout (or a chain of them). The arrows are written once, below, as the design draws them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace connector::test {
namespace {

namespace fs = std::filesystem;

// The design's drawing, copied as it is. "(...)" only annotates: "platform (interface)" is the
// platform module's own headers, not its linux/ implementation.
constexpr std::string_view DRAWN_ARROWS = R"(
shell -> lib, context, platform (interface)
lib -> desktop, records, models, compatibility, capabilities, adapter, restore, storage,
       claude_desktop, vscode_config, context, platform (interface)
desktop (AppState: client paths, discovery cache) -> storage, models, records
adapter -> capabilities, models, claude_desktop, vscode_config, storage, patch, records
restore -> storage;  compatibility -> storage, platform (interface)
storage -> patch, platform (interface), records;  models -> url, records, patch
patch -> json, jsonc, toml;  json, jsonc, toml, url -> text
)";

// Arrows the drawing leaves out, which the code has always had.
constexpr std::string_view UNDRAWN_ARROWS = R"(
records -> json
jsonc -> json
vscode_config -> storage, patch, jsonc
platform -> context
shell -> platform/linux
platform/linux -> platform
capabilities -> compatibility, models, vscode_config, storage, patch, records, toml, platform
claude_desktop -> models, storage, patch, records
)";

using Graph = std::map<std::string, std::set<std::string>>;

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\n");
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(trim(text.substr(start, end - start)));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Reads "a, b -> c, d (note); e -> f" lines; a line that starts with a space continues the one
// before it.
void add_arrows(std::string_view drawing, Graph& graph) {
  std::string joined;
  std::istringstream lines{std::string(drawing)};
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    joined += (line.front() == ' ' ? " " : "\n") + line;
  }
  joined = std::regex_replace(joined, std::regex(R"(\([^)]*\))"), "");
  std::istringstream statements_by_line(joined);
  for (std::string line; std::getline(statements_by_line, line);) {
    for (const std::string& statement : split(line, ';')) {
      if (statement.empty()) continue;
      const std::size_t arrow = statement.find("->");
      ASSERT_NE(arrow, std::string::npos) << statement;
      for (const std::string& from : split(std::string_view(statement).substr(0, arrow), ',')) {
        graph[from];
        for (const std::string& to : split(std::string_view(statement).substr(arrow + 2), ',')) {
          graph[from].insert(to);
          graph[to];
        }
      }
    }
  }
}

// What each module may reach through one arrow or a chain of them.
Graph reachable(const Graph& arrows) {
  Graph closure;
  for (const auto& [start, _] : arrows) {
    std::vector<std::string> pending(arrows.at(start).begin(), arrows.at(start).end());
    while (!pending.empty()) {
      const std::string next = pending.back();
      pending.pop_back();
      if (!closure[start].insert(next).second) continue;
      if (auto found = arrows.find(next); found != arrows.end()) {
        pending.insert(pending.end(), found->second.begin(), found->second.end());
      }
    }
  }
  return closure;
}

Graph allowed_reach() {
  Graph arrows;
  add_arrows(DRAWN_ARROWS, arrows);
  add_arrows(UNDRAWN_ARROWS, arrows);
  return reachable(arrows);
}

// The module of a path relative to src/: its first folder, except the platform implementation.
std::string module_of(const std::string& relative) {
  if (relative.starts_with("platform/linux/")) return "platform/linux";
  return relative.substr(0, relative.find('/'));
}

bool may_include(const Graph& reach, const std::string& from, const std::string& to) {
  if (from == to) return true;
  auto found = reach.find(from);
  return found != reach.end() && found->second.contains(to);
}

TEST(Layering, ReadsTheDrawing) {
  const Graph reach = allowed_reach();
  const std::pair<const char*, const char*> allowed[] = {{"shell", "lib"},
                                                         {"shell", "platform"},
                                                         {"lib", "json"},
                                                         {"desktop", "models"},
                                                         {"storage", "platform"},
                                                         {"models", "text"},
                                                         {"adapter", "vscode_config"},
                                                         {"json", "text"},
                                                         {"restore", "records"}};
  for (const auto& [from, to] : allowed) EXPECT_TRUE(may_include(reach, from, to)) << from << to;
  const std::pair<const char*, const char*> refused[] = {
      {"models", "desktop"}, {"platform", "desktop"}, {"patch", "storage"},      {"json", "jsonc"},
      {"storage", "lib"},    {"lib", "shell"},        {"lib", "platform/linux"}, {"text", "json"},
      {"records", "models"}, {"context", "lib"}};
  for (const auto& [from, to] : refused) EXPECT_FALSE(may_include(reach, from, to)) << from << to;
}

TEST(Layering, ArrowsPointOneWay) {
  for (const auto& [module, reached] : allowed_reach()) {
    EXPECT_FALSE(reached.contains(module)) << module << " reaches itself";
  }
}

TEST(Layering, EveryIncludeFollowsAnArrow) {
  const fs::path src = fs::path(CONNECTOR_SOURCE_DIR) / "src";
  const Graph reach = allowed_reach();
  const std::regex include(R"(^\s*#\s*include\s*"([a-z_]+)/([^"]+)\")");
  std::size_t includes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    const std::string relative = fs::relative(entry.path(), src).generic_string();
    const std::string from = module_of(relative);
    std::ifstream file(entry.path());
    int number = 0;
    for (std::string line; std::getline(file, line);) {
      ++number;
      std::smatch match;
      if (!std::regex_search(line, match, include)) continue;
      ++includes;
      const std::string to = module_of(match[1].str() + "/" + match[2].str());
      EXPECT_TRUE(may_include(reach, from, to))
          << "src/" << relative << ":" << number << " includes \"" << match[1] << "/" << match[2]
          << "\", but " << from << " may not include " << to;
    }
  }
  EXPECT_GT(includes, 0u) << "no includes found under " << src;
}

}  // namespace
}  // namespace connector::test
