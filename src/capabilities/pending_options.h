// Stand-in for the option checks that land separately; removed when they do.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "records/records.h"
#include "toml/document.h"

namespace connector::capabilities {

// Yields the name to write for `web_search`: an explicit mode maps straight to its text, and
// PRESERVE reads the document's root value instead. Every returned view points at a string
// literal, never into `document`.
inline std::expected<std::string_view, std::string> resolve_web_search_mode(
    const records::SetupOptions& options, const toml::Document& document) {
  switch (options.web_search) {
    case records::WebSearchMode::DISABLED:
      return "disabled";
    case records::WebSearchMode::CACHED:
      return "cached";
    case records::WebSearchMode::LIVE:
      return "live";
    case records::WebSearchMode::PRESERVE:
      break;
  }
  // No root key gives the default "disabled"; a table, an array or a non-string value such as a
  // boolean falls through the loop to the error.
  const toml::Item* item = toml::find(document.root, "web_search");
  if (item == nullptr) return "disabled";
  const auto* value = std::get_if<toml::Value>(item);
  const auto* text = value != nullptr ? std::get_if<toml::String>(&value->data) : nullptr;
  for (std::string_view mode : {"disabled", "cached", "live"})
    if (text != nullptr && text->value == mode) return mode;
  return std::unexpected(
      std::string("原 web_search 配置无效，请选择关闭、缓存或实时搜索后重新导入。"));
}

}  // namespace connector::capabilities
