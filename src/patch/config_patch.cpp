#include "patch/config_patch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace connector::patch {

KeyTest every_key() {
  return [](std::string_view) { return true; };
}

KeyTest keys_with_prefix(std::string prefix) {
  return [prefix = std::move(prefix)](std::string_view key) { return key.starts_with(prefix); };
}

KeyTest keys_named(std::vector<std::string> names) {
  return [names = std::move(names)](std::string_view key) {
    return std::find(names.begin(), names.end(), key) != names.end();
  };
}

bool KeyRemovalFilter::operator()(std::string_view key) const {
  if (!test(key)) return false;
  return !std::binary_search(spared.begin(), spared.end(), key, std::less<>());
}

KeyRemovalFilter key_removal_filter(const MatchRemoval& rule, const KeyPathSet& set_paths) {
  // child_key_path(rule.path, key) is in set_paths exactly when some set path is the rule's path
  // plus that one key; collecting those keys once saves building a path per key.
  KeyRemovalFilter filter{rule.test, {}};
  for (const KeyPath& path : set_paths) {
    if (path.size() == rule.path.size() + 1 &&
        std::equal(rule.path.begin(), rule.path.end(), path.begin()))
      filter.spared.push_back(path.back());
  }
  std::sort(filter.spared.begin(), filter.spared.end());
  return filter;
}

void fail_root_patch_path() {
  std::fputs("patch paths must name a key, not the document root\n", stderr);
  std::abort();
}

namespace {

bool starts_with_path(const KeyPath& path, const KeyPath& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// A match removal takes the key through which `path` runs (`extra` keys below the container at
// least, beyond the key itself).
bool taken_by_match_removal(const std::vector<MatchRemoval>& rules, const KeyPath& path,
                            std::size_t extra) {
  for (const MatchRemoval& rule : rules)
    if (path.size() > rule.path.size() + extra && starts_with_path(path, rule.path) &&
        rule.test(path[rule.path.size()]))
      return true;
  return false;
}

// What a path of a patch names: a value that is set or removed, or the container whose members a
// match removal looks at.
enum class PathNames { VALUE, CONTAINER };

bool under_removal(const std::vector<const KeyPath*>& removed, const KeyPath& path,
                   std::size_t extra) {
  for (const KeyPath* gone : removed)
    if (path.size() + 1 > gone->size() + extra && starts_with_path(path, *gone)) return true;
  return false;
}

}  // namespace

std::optional<std::string> find_non_idempotent_entry(const PatchShape& shape) {
  for (const KeyPath* path : shape.set)
    if (taken_by_match_removal(*shape.match_removals, *path, 1) ||
        under_removal(shape.removed, *path, 1))
      return "set " + format_key_path(*path) + " through a removed key";
  for (const KeyPath* path : shape.if_absent)
    if (taken_by_match_removal(*shape.match_removals, *path, 0) ||
        under_removal(shape.removed, *path, 0))
      return "set_if_absent " + format_key_path(*path) + " of a removed key";

  std::vector<const KeyPath*> assigned = shape.set;
  assigned.insert(assigned.end(), shape.if_absent.begin(), shape.if_absent.end());
  const auto through = [&](const KeyPath& path, PathNames names) {
    for (const KeyPath* value_path : assigned) {
      const bool deeper = path.size() > value_path->size() ||
                          (names == PathNames::CONTAINER && path.size() == value_path->size());
      if (deeper && starts_with_path(path, *value_path)) return true;
    }
    return false;
  };
  for (const MatchRemoval& rule : *shape.match_removals)
    if (through(rule.path, PathNames::CONTAINER))
      return "match removal in " + format_key_path(rule.path) + " through a set value";
  for (const auto* list : {&shape.removed, &shape.set, &shape.if_absent})
    for (const KeyPath* path : *list)
      if (through(*path, PathNames::VALUE)) return format_key_path(*path) + " through a set value";
  return std::nullopt;
}

void fail_non_idempotent_patch(const std::string& entry) {
  std::fprintf(stderr, "patch is not idempotent: %s\n", entry.c_str());
  std::abort();
}

}  // namespace connector::patch
