/*
 * Joins a key path's keys with dots to show it in messages, and builds a new path that is an
 * existing one extended by one key.
 */
#include "patch/key_path.h"

namespace connector::patch {

std::string format_key_path(const KeyPath& path) {
  if (path.empty()) return "<root>";
  std::string out = path.front();
  for (std::size_t i = 1; i < path.size(); ++i) {
    out += '.';
    out += path[i];
  }
  return out;
}

KeyPath child_key_path(const KeyPath& path, std::string_view key) {
  KeyPath child;
  child.reserve(path.size() + 1);
  child.insert(child.end(), path.begin(), path.end());
  child.emplace_back(key);
  return child;
}

}  // namespace connector::patch
