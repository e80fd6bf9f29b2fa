// The format-keeping TOML patcher: applies a ConfigPatch to Codex's config.toml in place, so that
// comments, blank lines, key order, quoting, number notation and table order stay as the user wrote
// them. Only key/value and header lines it renders end in a single line feed.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "patch/config_patch.h"
#include "patch/patch_error.h"
#include "toml/document.h"

namespace connector::patch {

// The values of a TOML patch are TOML items: plain values, or whole tables.
using TomlPatch = ConfigPatch<toml::Item>;

// What a key path may pass through: a standard table (with or without a header, implicit or dotted)
// or an inline table.
using TomlContainer = std::variant<toml::Table*, toml::InlineTable*>;

// The document in `content`, or a new empty document when the file does not exist.
// Fails with Parse: "不是 UTF-8 文本" for invalid UTF-8, or the reader's own description of the
// fault with its line and column (counted in characters; a byte-order mark is one character).
[[nodiscard]] std::expected<toml::Document, PatchError> parse_toml_document(
    const std::filesystem::path& file, std::optional<std::string_view> content);

// The parsed document, or the message text of the failure.
[[nodiscard]] std::expected<toml::Document, std::string> toml_parse_error_text(
    std::expected<toml::Document, PatchError> result);

// Applies the patch's five lists in order. A replaced item keeps its key's place and comment lines;
// a plain value replaced by a plain value keeps the spacing after "=" and its end-of-line comment;
// a table replaced by a table keeps the lines above its header, the rest of the header line and its
// place among the tables. New keys go after their table's existing keys; new tables are standard
// tables after the tables before them. Fails with NotContainer ("表") when a path runs through a
// value that is not a table; the document is then left as it was.
[[nodiscard]] std::expected<void, PatchError> apply_toml_patch(const TomlPatch& patch,
                                                               const std::filesystem::path& file,
                                                               toml::Document& document);

// parse_toml_document, apply_toml_patch, then the rendered text.
[[nodiscard]] std::expected<std::string, PatchError> patch_toml_text(
    const TomlPatch& patch, const std::filesystem::path& file,
    std::optional<std::string_view> content);

// The container that `path` names (the root for the empty path), nothing when a key on the way is
// missing, or NotContainer with the path up to the value in the way.
[[nodiscard]] std::expected<std::optional<TomlContainer>, PatchError> toml_walk_existing(
    const std::filesystem::path& file, toml::Table& root, const KeyPath& path);

// The container that `path` names, creating each missing key on the way as a new implicit table
// (a new inline table inside an inline table), or NotContainer.
[[nodiscard]] std::expected<TomlContainer, PatchError> toml_walk_or_create(
    const std::filesystem::path& file, toml::Table& root, const KeyPath& path);

// NotContainer with "表" for the first `count` keys of `path`.
[[nodiscard]] PatchError toml_not_table_error(const std::filesystem::path& file,
                                              const KeyPath& path, std::size_t count);

// The value's own text without the spacing and comment around it: its written form when it was read
// from text (so 'a' and "a" differ), the default form when the program built it.
[[nodiscard]] std::string toml_value_canonical_text(const toml::Value& value);

// The key test of a match removal: the rule's test, sparing the keys whose child path is set.
[[nodiscard]] KeyRemovalFilter toml_key_removal_filter(const MatchRemoval& rule,
                                                       const KeyPathSet& set_paths);

// One key through the filter: its name as an owned text when the key is to be removed.
[[nodiscard]] std::optional<std::string> toml_key_removal_step(const KeyRemovalFilter& filter,
                                                               std::string_view key);

}  // namespace connector::patch
