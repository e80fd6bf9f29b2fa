/*
 * Turns each output record into compact JSON appended to a caller's string. Each record overload
 * opens an ObjectWriter on that string and calls key() once per member, in a fixed order. The
 * string key() returns goes straight to a value writer, so the value lands right after its colon.
 * Nested records recurse through the same write_json overloads, and vectors go through write_list
 * or write_text_list. The ObjectWriter's destructor appends the closing brace, so an object ends
 * when the function that opened it returns.
 */
#include "records/writer.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/writer.h"

namespace connector::records {

namespace {

// Writes the members of one object; each key() call opens a member with its comma.
class ObjectWriter {
 public:
  // The opening brace is written here and the closing one in the destructor. Objects nested in one
  // scope therefore close in reverse order of construction, inner first.
  explicit ObjectWriter(std::string& out) : out_(out) { out_.push_back('{'); }
  ~ObjectWriter() { out_.push_back('}'); }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  // Returns the shared output string so a value writer can append directly after the colon.
  // Exactly one value must be written before the next key() call or before destruction, or the
  // JSON breaks.
  std::string& key(std::string_view name) {
    if (!first_) out_.push_back(',');
    first_ = false;
    json::write_string(name, out_);
    out_.push_back(':');
    return out_;
  }

 private:
  std::string& out_;
  // Only the first member goes without a leading comma: with two keys the output is {"a":…,"b":…}.
  bool first_ = true;
};

void write_bool(std::string& out, bool value) { out += value ? "true" : "false"; }
void write_text(std::string& out, std::string_view text) { json::write_string(text, out); }
void write_unsigned(std::string& out, std::uint64_t value) { out += std::to_string(value); }

// An absent optional still writes its key, with the literal null, so every key is always present.
void write_optional_text(std::string& out, const std::optional<std::string>& text) {
  if (text)
    write_text(out, *text);
  else
    out += "null";
}

// Commas go before every element but the first: {"a","b"} becomes ["a","b"], and an empty vector
// becomes [].
void write_text_list(std::string& out, const std::vector<std::string>& texts) {
  out.push_back('[');
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out.push_back(',');
    write_text(out, texts[i]);
  }
  out.push_back(']');
}

// Element writing goes through the write_json overloads declared in records/writer.h, so any
// record type with an overload can be listed.
template <typename Record>
void write_list(std::string& out, const std::vector<Record>& records) {
  out.push_back('[');
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) out.push_back(',');
    // Each element is written as a complete nested object, braces included.
    write_json(out, records[i]);
  }
  out.push_back(']');
}

}  // namespace

void write_json(std::string& out, const Capability& record) {
  ObjectWriter object(out);
  write_text(object.key("status"), state_name(record.status));
  write_text(object.key("reason"), record.reason);
}

void write_json(std::string& out, const RouteCapabilities& record) {
  ObjectWriter object(out);
  write_json(object.key("messages"), record.messages);
  write_json(object.key("claude_tool_search"), record.claude_tool_search);
}

void write_json(std::string& out, const ModelCapabilities& record) {
  ObjectWriter object(out);
  // The models map is written as an object nested in the outer one. Destruction order closes it
  // first, so one model "m" gives {"models":{"m":{"messages":…,"claude_tool_search":…}}}, and an
  // empty map gives {"models":{}}.
  std::string& models = object.key("models");
  ObjectWriter map(models);
  // Keys follow the map's own iteration order, and each model's value is its RouteCapabilities
  // object.
  for (const auto& [model, routes] : record.models) write_json(map.key(model), routes);
}

void write_json(std::string& out, const CompatibilityReport& record) {
  ObjectWriter object(out);
  write_bool(object.key("installed"), record.installed);
  write_optional_text(object.key("version"), record.version);
  write_text_list(object.key("warnings"), record.warnings);
  write_optional_text(object.key("blocked"), record.blocked);
}

void write_json(std::string& out, const ClientStatus& record) {
  ObjectWriter object(out);
  write_text(object.key("client"), client_name(record.client));
  write_bool(object.key("hasBackup"), record.has_backup);
  write_bool(object.key("pending"), record.pending);
  write_bool(object.key("configExists"), record.config_exists);
  write_text(object.key("configPath"), record.config_path);
  // The compatibility report nests as a full object under this key.
  write_json(object.key("compatibility"), record.compatibility);
}

void write_json(std::string& out, const AppStatus& record) {
  ObjectWriter object(out);
  write_bool(object.key("sandbox"), record.sandbox);
  write_list(object.key("clients"), record.clients);
}

void write_json(std::string& out, const PreviewReport& record) {
  ObjectWriter object(out);
  write_bool(object.key("toolSearchEnabled"), record.tool_search_enabled);
  write_text(object.key("toolSearchState"), state_name(record.tool_search_state));
  write_text(object.key("summary"), record.summary);
  write_text_list(object.key("warnings"), record.warnings);
  write_optional_text(object.key("blocked"), record.blocked);
  write_text_list(object.key("details"), record.details);
}

void write_json(std::string& out, const ModelInfo& record) {
  ObjectWriter object(out);
  write_text(object.key("id"), record.id);
  write_text(object.key("name"), record.name);
}

void write_json(std::string& out, const DiscoveryResult& record) {
  ObjectWriter object(out);
  write_text(object.key("discoveryId"), record.discovery_id);
  write_text(object.key("client"), client_name(record.client));
  write_text(object.key("baseUrl"), record.base_url);
  write_list(object.key("models"), record.models);
  write_json(object.key("capabilities"), record.capabilities);
}

void write_json(std::string& out, const ImportResult& record) {
  ObjectWriter object(out);
  write_text(object.key("client"), client_name(record.client));
  write_text(object.key("model"), record.model);
  write_text_list(object.key("selectedModels"), record.selected_models);
  write_text(object.key("baseUrl"), record.base_url);
  write_bool(object.key("changed"), record.changed);
  write_text(object.key("configPath"), record.config_path);
  write_text_list(object.key("nextSteps"), record.next_steps);
  write_text_list(object.key("warnings"), record.warnings);
}

void write_json(std::string& out, const RestoreFile& record) {
  ObjectWriter object(out);
  write_text(object.key("label"), record.label);
  write_text(object.key("path"), record.path);
  write_bool(object.key("existedBefore"), record.existed_before);
  write_bool(object.key("modifiedSinceImport"), record.modified_since_import);
}

void write_json(std::string& out, const RestorePoint& record) {
  ObjectWriter object(out);
  write_text(object.key("client"), client_name(record.client));
  write_bool(object.key("available"), record.available);
  write_bool(object.key("pending"), record.pending);
  // The key is written first and its string kept so either branch can append the value. A present
  // time is written as a bare decimal number, and an absent one as null.
  std::string& created_at = object.key("createdAt");
  if (record.created_at)
    write_unsigned(created_at, *record.created_at);
  else
    created_at += "null";
  write_list(object.key("files"), record.files);
  write_optional_text(object.key("reviewId"), record.review_id);
  write_optional_text(object.key("error"), record.error);
}

void write_json(std::string& out, const RestoreResult& record) {
  ObjectWriter object(out);
  write_text(object.key("client"), client_name(record.client));
  // The count goes through std::to_string, so it appears as an unquoted integer.
  write_unsigned(object.key("restoredFiles"), record.restored_files);
  write_text(object.key("safetyBackupPath"), record.safety_backup_path);
  write_bool(object.key("wasPending"), record.was_pending);
}

// Writes a bare JSON array with no wrapping object; an empty vector gives [].
void write_json(std::string& out, const std::vector<RestorePoint>& records) {
  write_list(out, records);
}

}  // namespace connector::records
