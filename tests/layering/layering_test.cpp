// Which module may include which: every `#include "module/..."` under src/ must follow an arrow of
// the map in docs/architecture.md (or a chain of them), and every arrow there must be one that some
// include needs. The arrows are written only in that file.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace connector::test {
namespace {

namespace fs = std::filesystem;

// The checkout root, taken from the CONNECTOR_SOURCE_DIR macro. Both docs/architecture.md and src/
// are read relative to it.
const fs::path SOURCE_DIR = CONNECTOR_SOURCE_DIR;

// The fenced block of the map that holds the arrows opens with this line.
constexpr std::string_view ARROWS_FENCE = "```arrows";

using Arrow = std::pair<std::string, std::string>;
using Graph = std::map<std::string, std::set<std::string>>;

// Strips spaces and tabs from both ends, and a text of only those gives an empty string. Other
// white space, such as a carriage return, is kept.
std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Splits at every separator and trims each part, keeping empty parts. "b,,c" gives "b", "", "c",
// and "c," gives "c", "", which parse_arrows reports as an empty module name.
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

// The arrows of "from -> to, to" lines; a line that starts with a space continues the one before.
// A line of another shape, an empty name or an arrow drawn twice is a failure of the map.
std::vector<Arrow> parse_arrows(const std::vector<std::string>& lines) {
  // Lines are first joined into statements: a line starting with a space is appended to the one
  // before, so "b -> c," followed by "   d" becomes one statement with targets c and d. A first
  // line that starts with a space opens a statement of its own, and blank lines are skipped.
  std::vector<std::string> statements;
  for (const std::string& line : lines) {
    if (trim(line).empty()) continue;
    // front() cannot meet an empty line here, because a line that trims to empty was skipped
    // above.
    if (line.front() == ' ' && !statements.empty()) {
      statements.back() += " " + line;
    } else {
      statements.push_back(line);
    }
  }
  std::vector<Arrow> arrows;
  std::set<Arrow> seen;
  for (const std::string& statement : statements) {
    // With no "->", the substring is the whole statement, but the npos check refuses it anyway. A
    // comma before the arrow would mean several sources, which the map does not allow.
    const std::size_t arrow = statement.find("->");
    const std::string from = trim(std::string_view(statement).substr(0, arrow));
    if (arrow == std::string::npos || from.empty() || from.find(',') != std::string::npos) {
      ADD_FAILURE() << "not a \"module -> module, module\" line: " << statement;
      continue;
    }
    for (const std::string& to : split(std::string_view(statement).substr(arrow + 2), ',')) {
      if (to.empty()) {
        ADD_FAILURE() << "an empty module name in: " << statement;
      } else if (!seen.insert({from, to}).second) {
        ADD_FAILURE() << from << " -> " << to << " is drawn twice";
      } else {
        arrows.emplace_back(from, to);
      }
    }
  }
  return arrows;
}

// The arrows of the map's fenced block.
std::vector<Arrow> map_arrows() {
  // A missing or unreadable map file is a failure, and the callers then get no arrows.
  const fs::path map_file = SOURCE_DIR / "docs" / "architecture.md";
  std::ifstream file(map_file);
  if (!file) {
    ADD_FAILURE() << "cannot read " << map_file;
    return {};
  }
  std::vector<std::string> block;
  bool inside = false;
  bool closed = false;
  // Only the first block opened by a line exactly equal to the fence is read, up to the next line
  // starting with three backticks; lines before the fence are ignored. A fence never opened or
  // never closed gives a failure and no arrows.
  for (std::string line; std::getline(file, line);) {
    if (!inside) {
      inside = line == ARROWS_FENCE;
    } else if (line.starts_with("```")) {
      closed = true;
      break;
    } else {
      block.push_back(line);
    }
  }
  if (!closed) {
    ADD_FAILURE() << map_file << " has no block of arrows opened by " << ARROWS_FENCE
                  << " and closed by ```";
    return {};
  }
  return parse_arrows(block);
}

Graph graph_of(const std::vector<Arrow>& arrows) {
  // Every target also becomes a key with no arrows of its own. Modules that are only included
  // therefore still appear for reachable and EveryModuleIsOnTheMap.
  Graph graph;
  for (const auto& [from, to] : arrows) {
    graph[from].insert(to);
    graph[to];
  }
  return graph;
}

// What each module may reach through one arrow or a chain of them.
Graph reachable(const Graph& arrows) {
  // Walks depth-first from each module, and a target already in the closure is not walked again,
  // which ends cycles. A module lands in its own set only through a cycle, which ArrowsPointOneWay
  // checks. Example: a -> b and b -> c give a: {b, c}, b: {c}, c: {}.
  Graph closure;
  for (const auto& [start, _] : arrows) {
    closure[start];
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

// The module of a path relative to src/: its first folder, except the platform implementation.
std::string module_of(const std::string& relative) {
  // platform/linux counts as a module of its own, apart from platform. Otherwise the text before
  // the first slash is taken, and a path with no slash, such as a file directly in src/, yields
  // its whole name.
  if (relative.starts_with("platform/linux/")) return "platform/linux";
  return relative.substr(0, relative.find('/'));
}

bool may_include(const Graph& reach, const std::string& from, const std::string& to) {
  // A module may always include its own headers. Otherwise the target must be in the source's
  // closure, and a module absent from the graph may include nothing else.
  if (from == to) return true;
  auto found = reach.find(from);
  return found != reach.end() && found->second.contains(to);
}

// One quoted include found under src/. where names the file and line; from and to are the modules
// of the including file and of the included path.
struct Include {
  std::string where;  // "src/file:line"
  std::string text;   // what it includes
  std::string from;
  std::string to;
};

// Every include of a module header under src/, in any source of src/.
std::vector<Include> code_includes() {
  const fs::path src = SOURCE_DIR / "src";
  // Matches only quoted includes whose path starts with a folder of lowercase letters and
  // underscores followed by a slash, such as "json/writer.h". Angle-bracket includes and quoted
  // names without a folder are not counted.
  const std::regex include(R"(^\s*#\s*include\s*"([a-z_]+/[^"]+)\")");
  std::vector<Include> includes;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string extension = entry.path().extension().string();
    // Only regular .h and .cpp files are scanned. Relative paths use forward slashes, so module_of
    // sees the same form on every system.
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    const std::string relative = fs::relative(entry.path(), src).generic_string();
    std::ifstream file(entry.path());
    int number = 0;
    for (std::string line; std::getline(file, line);) {
      ++number;
      std::smatch match;
      if (!std::regex_search(line, match, include)) continue;
      // The line count starts at 1, and that count is what the where text shows.
      includes.push_back({"src/" + relative + ":" + std::to_string(number), match[1].str(),
                          module_of(relative), module_of(match[1].str())});
    }
  }
  return includes;
}

// The map must yield these reaches, directly or through a chain, and must not yield the refused
// ones. A failing pair prints its two names run together.
TEST(Layering, ReadsTheMap) {
  const Graph reach = reachable(graph_of(map_arrows()));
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

TEST(Layering, MapLinesOfOtherShapesAreRefused) {
  // Shows the joining and splitting rules: the blank line is skipped, "   d" continues "b -> c,",
  // and the arrows come out in the order drawn.
  EXPECT_EQ(parse_arrows({"a -> b, c", "b -> c,", "   d", "", "e -> f"}),
            (std::vector<Arrow>{{"a", "b"}, {"a", "c"}, {"b", "c"}, {"b", "d"}, {"e", "f"}}));
  const std::pair<std::vector<std::string>, const char*> refused[] = {
      {{"a b"}, "not a \"module -> module, module\" line: a b"},
      {{"a, b -> c"}, "not a \"module -> module, module\" line: a, b -> c"},
      {{"-> c"}, "not a \"module -> module, module\" line: -> c"},
      {{"a -> b,,c"}, "an empty module name in: a -> b,,c"},
      {{"a -> b", "a -> b"}, "a -> b is drawn twice"}};
  // Each malformed map must add a nonfatal failure whose message contains this text. parse_arrows
  // goes on past a bad line instead of stopping.
  for (const auto& [lines, message] : refused) {
    EXPECT_NONFATAL_FAILURE(parse_arrows(lines), message);
  }
}

TEST(Layering, ArrowsPointOneWay) {
  // No module may reach itself through any chain, so the map has no cycle.
  for (const auto& [module, reached] : reachable(graph_of(map_arrows()))) {
    EXPECT_FALSE(reached.contains(module)) << module << " reaches itself";
  }
}

TEST(Layering, EveryModuleIsOnTheMap) {
  // Only the top-level folders of src/ are listed, so platform/linux, which module_of treats as a
  // module, is added by hand. The check runs both ways: every folder needs an arrow, and every
  // name on the map must be a folder.
  std::set<std::string> folders = {"platform/linux"};
  for (const auto& entry : fs::directory_iterator(SOURCE_DIR / "src")) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  std::set<std::string> drawn;
  for (const auto& [module, _] : graph_of(map_arrows())) drawn.insert(module);
  for (const std::string& folder : folders) {
    EXPECT_TRUE(drawn.contains(folder)) << "src/" << folder << " has no arrow on the map";
  }
  for (const std::string& module : drawn) {
    EXPECT_TRUE(folders.contains(module)) << "the map names " << module << ", not a folder of src/";
  }
}

TEST(Layering, EveryIncludeFollowsAnArrow) {
  const Graph reach = reachable(graph_of(map_arrows()));
  const std::vector<Include> includes = code_includes();
  for (const Include& include : includes) {
    EXPECT_TRUE(may_include(reach, include.from, include.to))
        << include.where << " includes \"" << include.text << "\", but the map draws no arrow or "
        << "chain of arrows from " << include.from << " to " << include.to;
  }
  // Fails when the scan finds no include at all, which would otherwise let the loop above pass
  // with nothing checked.
  EXPECT_FALSE(includes.empty()) << "no includes found under " << SOURCE_DIR / "src";
}

TEST(Layering, EveryArrowIsNeeded) {
  const std::vector<Arrow> arrows = map_arrows();
  const std::vector<Include> includes = code_includes();
  // Each arrow is dropped in turn and the closure is rebuilt. The arrow is needed when some
  // include stops being allowed without it, so an arrow covered by a chain of others, or used by
  // no include, fails.
  for (std::size_t skipped = 0; skipped < arrows.size(); ++skipped) {
    std::vector<Arrow> others = arrows;
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(skipped));
    const Graph reach = reachable(graph_of(others));
    bool needed = false;
    for (const Include& include : includes) {
      needed = needed || !may_include(reach, include.from, include.to);
    }
    EXPECT_TRUE(needed) << "the map draws " << arrows[skipped].first << " -> "
                        << arrows[skipped].second << ", which no include needs: every include "
                        << "it allows follows other arrows, or there is none";
  }
}

}  // namespace
}  // namespace connector::test
