// The last check of a plan of file changes before anything is written: every planned text is read
// back by the reader of its file's format and must hold the values the plan put into it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "json/value.h"
#include "storage/client_paths.h"
#include "storage/import_transaction.h"
#include "toml/document.h"

namespace connector::adapter {

// "{file} 的新内容读回校验失败，未写入任何文件。请检查该文件的格式后重试。"
std::string planned_text_unreadable(const std::filesystem::path& file);

// A TOML item as JSON: texts, integers, floats and booleans as themselves, arrays as arrays, tables
// and inline tables as objects, arrays of tables as arrays of objects. Nothing for a date or time.
std::optional<json::Value> toml_item_to_json(const toml::Item& item);

// Reads each write's new text as its file is read: strict JSON for the Claude Code, Claude Desktop
// and Codex credential files, VS Code's JSON with comments, TOML for Codex's config.toml, and the
// model catalogue as its models by slug ({slug: entry}). Each planned value must stand at its path
// with an equal value. The first write that fails gives planned_text_unreadable for its file.
[[nodiscard]] std::expected<void, std::string> check_planned_writes(
    const storage::ClientPaths& paths, const std::vector<storage::PlannedWrite>& writes);

}  // namespace connector::adapter
