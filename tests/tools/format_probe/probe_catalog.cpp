// codex-catalog LIST IDS: the Codex model catalogue for the ids (a JSON array of texts) from the
// relay's model-list reply (JSON; "-" for none), exactly as built, or the refusal.
// codex-catalog-merge NEW EARLIER CACHE: the merged catalogue, exactly as merged, or the refusal;
// EARLIER and CACHE may be "-" for none.
#include <optional>
#include <string>

#include "json/reader.h"
#include "models/model_catalog.h"
#include "probe.h"

namespace connector::probe {
namespace {

constexpr const char* CATALOG_USAGE = "usage: format_probe codex-catalog LIST|- IDS\n";
constexpr const char* MERGE_USAGE =
    "usage: format_probe codex-catalog-merge NEW EARLIER|- CACHE|-\n";

// The file's text; nothing for "-"; false when a named file cannot be read.
bool read_optional_file(const std::string& path, std::optional<std::string>& text) {
  if (path == "-") return true;
  text.emplace();
  return read_whole_file(path, *text);
}

int finish(const std::expected<std::string, std::string>& result, std::string& out) {
  if (!result) {
    out = result.error() + "\n";
    return 1;
  }
  out = *result;
  return 0;
}

int codex_catalog(const std::vector<std::string>& args, std::string_view, std::string& out) {
  std::optional<std::string> list_text;
  std::string ids_text;
  if (args.size() != 2 || !read_optional_file(args[0], list_text) ||
      !read_whole_file(args[1], ids_text)) {
    out = CATALOG_USAGE;
    return 2;
  }
  json::Value reply;
  if (list_text) {
    auto parsed = json::parse(*list_text);
    if (!parsed) {
      out = CATALOG_USAGE;
      return 2;
    }
    reply = std::move(*parsed);
  }
  auto ids_value = json::parse(ids_text);
  std::vector<std::string> ids;
  if (!ids_value || !ids_value->is_array()) {
    out = CATALOG_USAGE;
    return 2;
  }
  for (const json::Value& id : ids_value->as_array()) {
    if (!id.is_string()) {
      out = CATALOG_USAGE;
      return 2;
    }
    ids.push_back(id.as_string());
  }
  return finish(models::build_model_catalog(reply, ids), out);
}

int codex_catalog_merge(const std::vector<std::string>& args, std::string_view, std::string& out) {
  std::string new_text;
  std::optional<std::string> earlier;
  std::optional<std::string> cache;
  if (args.size() != 3 || !read_whole_file(args[0], new_text) ||
      !read_optional_file(args[1], earlier) || !read_optional_file(args[2], cache)) {
    out = MERGE_USAGE;
    return 2;
  }
  return finish(models::merge_model_catalog(new_text, earlier, cache), out);
}

const Register CODEX_CATALOG("codex-catalog", codex_catalog);
const Register CODEX_CATALOG_MERGE("codex-catalog-merge", codex_catalog_merge);

}  // namespace
}  // namespace connector::probe
