// How a value inside a JSON or TOML client document is named, and how that name reads in messages.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace connector::patch {

// The keys leading from the document root to one value; the empty list names the root itself.
using KeyPath = std::vector<std::string>;

// An ordered set of paths, compared key by key.
using KeyPathSet = std::set<KeyPath>;

// "<root>" for the empty path, otherwise the keys joined with "." without quoting or escaping,
// so {"x", "a.b"} and {"x", "a", "b"} both read "x.a.b".
std::string format_key_path(const KeyPath& path);

// A copy of `path` with `key` appended.
KeyPath child_key_path(const KeyPath& path, std::string_view key);

}  // namespace connector::patch
