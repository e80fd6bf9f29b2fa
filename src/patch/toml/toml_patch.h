// The format-keeping TOML patcher: applies a ConfigPatch to Codex's config.toml in place, so that
// comments, blank lines, key order, quoting, number notation and table order stay as the user wrote
// them. Only key/value and header lines it renders end in a single line feed.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "patch/config_patch.h"
#include "patch/patch_error.h"
#include "toml/document.h"

namespace connector::patch {

// The values of a TOML patch are TOML items: plain values, or whole tables.
using TomlPatch = ConfigPatch<toml::Item>;

// The document in `content`, or a new empty document when the file does not exist.
// Fails with Parse: "不是 UTF-8 文本" for invalid UTF-8, or the reader's own description of the
// fault with its line and column (counted in characters; a byte-order mark is one character).
[[nodiscard]] std::expected<toml::Document, PatchError> parse_toml_document(
    const std::filesystem::path& file, std::optional<std::string_view> content);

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

}  // namespace connector::patch
