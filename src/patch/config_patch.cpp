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
    if (path.size() == rule.path.size() + 1 && std::equal(rule.path.begin(), rule.path.end(), path.begin()))
      filter.spared.push_back(path.back());
  }
  std::sort(filter.spared.begin(), filter.spared.end());
  return filter;
}

void fail_root_patch_path() {
  std::fputs("patch paths must name a key, not the document root\n", stderr);
  std::abort();
}

}  // namespace connector::patch
