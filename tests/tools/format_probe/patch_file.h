// Reads the PATCH file of the patch subcommands into a ConfigPatch:
//   {"match_removals": [[path, test], ...], "removals": [path, ...], "sets": [[path, value], ...],
//    "set_if_absent": [[path, value], ...], "remove_if_equal": [[path, [value, ...]], ...]}
// A path is an array of keys; a test is "*", {"prefix": "X"} or {"names": ["a", "b"]}; how a value
// is written depends on the document kind, so the caller reads values.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "json/value.h"
#include "patch/config_patch.h"
#include "patch/key_path.h"

namespace connector::probe {

// Turns one JSON value from the PATCH file into the document kind's value type V, or gives the
// message that refuses it. read_patch_file calls it for every value of sets, set_if_absent and
// remove_if_equal.
template <class V>
using PatchValueReader = std::function<std::expected<V, std::string>(const json::Value&)>;

inline std::expected<patch::KeyPath, std::string> read_patch_path(const json::Value& value) {
  // A non-array and a non-string key get the same message. An empty array passes here as the root
  // path and is refused later, outside match_removals.
  const json::Array* keys = value.if_array();
  if (keys == nullptr) return std::unexpected("a path must be an array of keys");
  patch::KeyPath path;
  for (const json::Value& key : *keys) {
    if (!key.is_string()) return std::unexpected("a path must be an array of keys");
    path.push_back(key.as_string());
  }
  return path;
}

inline std::expected<patch::KeyTest, std::string> read_key_test(const json::Value& value) {
  // Only the exact string "*" means every key; any other string falls to the closing message.
  if (value.is_string() && value.as_string() == "*") return patch::every_key();
  const json::Object* object = value.if_object();
  // The object must have exactly one member, so {"prefix": "X", "names": []} is refused. An empty
  // names array is accepted.
  if (object != nullptr && object->size() == 1) {
    const auto& [kind, argument] = object->at_index(0);
    if (kind == "prefix" && argument.is_string())
      return patch::keys_with_prefix(argument.as_string());
    if (kind == "names" && argument.is_array()) {
      std::vector<std::string> names;
      for (const json::Value& name : argument.as_array()) {
        if (!name.is_string()) return std::unexpected("names must be strings");
        names.push_back(name.as_string());
      }
      return patch::keys_named(std::move(names));
    }
  }
  // This is reached for a wrong argument type too, for example {"prefix": 3}.
  return std::unexpected("a key test is \"*\", {\"prefix\": \"X\"} or {\"names\": [...]}");
}

// The entries of one list: an array of arrays of `arity` items.
inline std::expected<std::vector<const json::Array*>, std::string> read_patch_list(
    const json::Object& file, std::string_view name, std::size_t arity) {
  std::vector<const json::Array*> entries;
  const json::Value* list = file.find(name);
  // A list that is absent gives no entries rather than an error, so every list in the file is
  // optional.
  if (list == nullptr) return entries;
  if (!list->is_array()) return std::unexpected(std::string(name) + " must be an array");
  for (const json::Value& entry : list->as_array()) {
    const json::Array* items = entry.if_array();
    // Each entry must hold exactly `arity` items, so with arity 2 both ["a"] and ["a", "b", "c"]
    // are refused. This lets callers index [0] and [1] without checking bounds.
    if (items == nullptr || items->size() != arity)
      return std::unexpected("each entry of " + std::string(name) + " must be an array of " +
                             std::to_string(arity));
    entries.push_back(items);
  }
  return entries;
}

template <class V>
std::expected<patch::ConfigPatch<V>, std::string> read_patch_file(
    std::string_view text, const PatchValueReader<V>& read_value) {
  auto parsed = json::parse(text);
  // A JSON syntax error keeps the reader's own message, prefixed with "PATCH: ".
  if (!parsed) return std::unexpected("PATCH: " + parsed.error().message());
  const json::Object* file = parsed->if_object();
  if (file == nullptr) return std::unexpected("PATCH must be an object");
  // Any member other than the five lists is refused before anything is read, so a misspelt list
  // name fails instead of being ignored.
  for (const auto& [key, _] : *file) {
    if (key != "match_removals" && key != "removals" && key != "sets" && key != "set_if_absent" &&
        key != "remove_if_equal")
      return std::unexpected("PATCH: unknown list " + key);
  }

  patch::ConfigPatch<V> patch;
  // removals holds bare paths rather than pairs, so it is read directly and not through
  // read_patch_list.
  if (const json::Value* removals = file->find("removals")) {
    if (!removals->is_array()) return std::unexpected("removals must be an array");
    for (const json::Value& entry : removals->as_array()) {
      auto path = read_patch_path(entry);
      if (!path) return std::unexpected(path.error());
      patch.removals.push_back(std::move(*path));
    }
  }

  auto match_removals = read_patch_list(*file, "match_removals", 2);
  if (!match_removals) return std::unexpected(match_removals.error());
  for (const json::Array* entry : *match_removals) {
    auto path = read_patch_path((*entry)[0]);
    if (!path) return std::unexpected(path.error());
    auto test = read_key_test((*entry)[1]);
    if (!test) return std::unexpected(test.error());
    patch.match_removals.push_back({std::move(*path), std::move(*test)});
  }

  // sets and set_if_absent have the same shape; the name picks which list of the patch receives
  // the entries. Entries keep the file's order.
  for (const char* name : {"sets", "set_if_absent"}) {
    auto entries = read_patch_list(*file, name, 2);
    if (!entries) return std::unexpected(entries.error());
    for (const json::Array* entry : *entries) {
      auto path = read_patch_path((*entry)[0]);
      if (!path) return std::unexpected(path.error());
      auto value = read_value((*entry)[1]);
      if (!value) return std::unexpected(value.error());
      auto& list = std::string_view(name) == "sets" ? patch.sets : patch.set_if_absent;
      list.push_back({std::move(*path), std::move(*value)});
    }
  }

  auto remove_if_equal = read_patch_list(*file, "remove_if_equal", 2);
  if (!remove_if_equal) return std::unexpected(remove_if_equal.error());
  for (const json::Array* entry : *remove_if_equal) {
    auto path = read_patch_path((*entry)[0]);
    if (!path) return std::unexpected(path.error());
    // An empty values array is accepted; each item goes through read_value, and the first refusal
    // stops the whole read.
    if (!(*entry)[1].is_array()) return std::unexpected("remove_if_equal values must be an array");
    std::vector<V> values;
    for (const json::Value& item : (*entry)[1].as_array()) {
      auto value = read_value(item);
      if (!value) return std::unexpected(value.error());
      values.push_back(std::move(*value));
    }
    patch.remove_if_equal.push_back({std::move(*path), std::move(values)});
  }

  // The patchers treat a root path outside match removals as a fault of the program; here it is
  // a fault of the PATCH file.
  bool names_root = false;
  // The check runs after every list has been read, so a shape error is reported before a root
  // path. match_removals is not checked, so an empty path passes there.
  for (const patch::KeyPath& path : patch.removals) names_root |= path.empty();
  for (const auto& entry : patch.sets) names_root |= entry.path.empty();
  for (const auto& entry : patch.set_if_absent) names_root |= entry.path.empty();
  for (const auto& entry : patch.remove_if_equal) names_root |= entry.path.empty();
  if (names_root) return std::unexpected("PATCH paths must name a key");
  return patch;
}

}  // namespace connector::probe
