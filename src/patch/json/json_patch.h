// The format-keeping JSON patcher: applies a ConfigPatch to the text of a strict JSON client file
// (RFC 8259, https://www.rfc-editor.org/rfc/rfc8259) and re-prints the whole document in the
// file's own indentation, line ends, final line end and byte-order mark, keeping key order.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/value.h"
#include "patch/config_patch.h"
#include "patch/json/document_style.h"
#include "patch/key_path.h"
#include "patch/patch_error.h"

namespace connector::patch {

using JsonPatch = ConfigPatch<json::Value>;

// The new text of the file. `content` is the file's bytes, or nothing when the file does not
// exist; an absent, empty or blank file counts as an empty object in the default style (keeping
// a byte-order mark). `file` only serves messages. Failures, after which nothing may be written:
//   Parse         "不是 UTF-8 文本", or the reader's "<description> at line L column C"
//   NotContainer  the root is not an object (path <root>), or a value stands in a path's way
[[nodiscard]] std::expected<std::string, PatchError> apply_json_patch(
    const JsonPatch& patch, const std::filesystem::path& file,
    std::optional<std::string_view> content);

// The object that `path` names inside `root`, nullptr when a key on the way is missing, or
// NotContainer for the first value on the way (or the value reached) that is not an object.
[[nodiscard]] std::expected<json::Object*, PatchError> json_walk_existing(
    const std::filesystem::path& file, json::Value& root, std::span<const std::string> path);

// As json_walk_existing, but every missing key on the way is added, holding an empty object, at
// the end of its parent.
[[nodiscard]] std::expected<json::Object*, PatchError> json_walk_or_create(
    const std::filesystem::path& file, json::Value& root, std::span<const std::string> path);

// The member `key` of `parent`, added at the end holding an empty object when missing.
json::Value& json_walk_or_create_entry(json::Object& parent, std::string_view key);

// NotContainer with the kind word "对象" for the first `key_count` keys of `path`.
PatchError json_not_object_error(const std::filesystem::path& file,
                                 std::span<const std::string> path, std::size_t key_count);

// The key test of a match removal: the rule's test, sparing the keys that the patch sets.
KeyRemovalFilter json_key_removal_filter(const MatchRemoval& rule, const KeyPathSet& set_paths);

}  // namespace connector::patch
