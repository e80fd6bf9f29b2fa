// The edit plan for one JSON or TOML client document: five lists, applied in this order.
//   match_removals   keys directly inside a container whose names pass a test (set keys spared)
//   removals         paths removed, unless the patch sets the same path
//   sets             values set; missing parent containers are created
//   set_if_absent    values set only where the key is missing
//   remove_if_equal  keys removed when their value is one of the given values (set paths spared)
// Within a list, entries apply in the order they were added.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/key_path.h"

namespace connector::patch {

// Decides from a key's name whether a match removal takes it.
using KeyTest = std::function<bool(std::string_view key)>;

// Every name passes.
KeyTest every_key();
// Names that begin with `prefix`.
KeyTest keys_with_prefix(std::string prefix);
// Exactly the names listed.
KeyTest keys_named(std::vector<std::string> names);

struct MatchRemoval {
  KeyPath path;  // the container; empty for the root
  KeyTest test;
};

template <class V>
struct PathValue {
  KeyPath path;
  V value;
};

template <class V>
struct PathValues {
  KeyPath path;
  std::vector<V> values;
};

// V is the document's own value kind: json::Value for JSON files, a TOML item for TOML files.
// Every path outside match_removals names at least one key.
template <class V>
struct ConfigPatch {
  std::vector<MatchRemoval> match_removals;
  std::vector<KeyPath> removals;
  std::vector<PathValue<V>> sets;
  std::vector<PathValue<V>> set_if_absent;
  std::vector<PathValues<V>> remove_if_equal;
};

// The paths that the patch sets; only `sets` counts, not `set_if_absent`. Removals of these paths
// are skipped, whatever the order of the lists' entries.
template <class V>
KeyPathSet set_paths(const ConfigPatch<V>& patch) {
  KeyPathSet paths;
  for (const PathValue<V>& entry : patch.sets) paths.insert(entry.path);
  return paths;
}

// The key test of one match removal, sparing the keys of its container that the patch sets.
struct KeyRemovalFilter {
  KeyTest test;
  std::vector<std::string> spared;  // sorted

  // True when the rule's test accepts `key` and the key's child path is not among the set paths.
  bool operator()(std::string_view key) const;
};

KeyRemovalFilter key_removal_filter(const MatchRemoval& rule, const KeyPathSet& set_paths);

// Ends the program when the patch names the document root where a key is required. Planners
// build paths from fixed key names, so this is a fault of the program, not of the user's file.
[[noreturn]] void fail_root_patch_path();

template <class V>
void check_patch_paths(const ConfigPatch<V>& patch) {
  for (const KeyPath& path : patch.removals)
    if (path.empty()) fail_root_patch_path();
  for (const PathValue<V>& entry : patch.sets)
    if (entry.path.empty()) fail_root_patch_path();
  for (const PathValue<V>& entry : patch.set_if_absent)
    if (entry.path.empty()) fail_root_patch_path();
  for (const PathValues<V>& entry : patch.remove_if_equal)
    if (entry.path.empty()) fail_root_patch_path();
}

// The entry paths of a patch by role, for the shape check below.
struct PatchShape {
  const std::vector<MatchRemoval>* match_removals = nullptr;
  std::vector<const KeyPath*> removed;    // removals and remove_if_equal
  std::vector<const KeyPath*> set;        // sets
  std::vector<const KeyPath*> if_absent;  // set_if_absent
};

// The first entry that a second application of the patch would not leave alone, described for a
// program fault report, or nothing. Three shapes break "applying twice changes nothing":
// - a set (or set_if_absent) through a key that a match removal or a removal takes: the key comes
//   back after the keys set beside it, so the order differs from run to run;
// - a set_if_absent of a key that a removal takes;
// - a path through a value that another entry sets: it finds nothing the first time and that
//   value, perhaps not a container, the second.
std::optional<std::string> find_non_idempotent_entry(const PatchShape& shape);

template <class V>
std::optional<std::string> find_non_idempotent_entry(const ConfigPatch<V>& patch) {
  PatchShape shape{&patch.match_removals, {}, {}, {}};
  for (const KeyPath& path : patch.removals) shape.removed.push_back(&path);
  for (const PathValues<V>& entry : patch.remove_if_equal) shape.removed.push_back(&entry.path);
  for (const PathValue<V>& entry : patch.sets) shape.set.push_back(&entry.path);
  for (const PathValue<V>& entry : patch.set_if_absent) shape.if_absent.push_back(&entry.path);
  return find_non_idempotent_entry(shape);
}

// Ends the program in debug builds when the patch has one of those shapes. Planners build their
// patches from fixed paths and never such a shape; one would be a fault of the program.
[[noreturn]] void fail_non_idempotent_patch(const std::string& entry);

template <class V>
void assert_idempotent_patch([[maybe_unused]] const ConfigPatch<V>& patch) {
#ifndef NDEBUG
  if (auto entry = find_non_idempotent_entry(patch)) fail_non_idempotent_patch(*entry);
#endif
}

}  // namespace connector::patch
