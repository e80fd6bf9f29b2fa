// TOML subcommands of the format probe: toml-decode (toml-test's decoder protocol), toml-roundtrip
// and toml-patch PATCH.
#include <charconv>
#include <cmath>

#include "json/reader.h"
#include "json/writer.h"
#include "patch/toml/toml_patch.h"
#include "patch_file.h"
#include "probe.h"
#include "toml/parser.h"
#include "toml/render.h"

namespace connector::probe {
namespace {

// Writes the text as a quoted, escaped JSON string through the JSON writer.
void json_string(std::string& out, std::string_view text) { json::write_string(text, out); }

// For example, ("integer", "42") appends {"type":"integer","value":"42"}.
void tagged_scalar(std::string& out, const char* type, std::string_view value) {
  out += "{\"type\":";
  json_string(out, type);
  out += ",\"value\":";
  json_string(out, value);
  out += '}';
}

// Declared ahead because tables and values recurse into each other through inline tables and
// arrays.
void tagged_value(std::string& out, const toml::Value& value);

void tagged_table(std::string& out, const toml::Table& table) {
  out += '{';
  bool first = true;
  // Entries are written in the table's own order. Tables become plain JSON objects with no tag, as
  // toml-test's form expects.
  for (const auto& entry : table.entries) {
    if (!first) out += ',';
    first = false;
    json_string(out, entry.key.name);
    out += ':';
    if (const auto* v = std::get_if<toml::Value>(&entry.item)) {
      tagged_value(out, *v);
    } else if (const auto* t = std::get_if<toml::Table>(&entry.item)) {
      tagged_table(out, *t);
    } else {
      // The remaining alternative is an array of tables, written as a JSON array of objects.
      out += '[';
      const auto& tables = std::get<toml::ArrayOfTables>(entry.item).tables;
      for (std::size_t i = 0; i < tables.size(); ++i) {
        if (i) out += ',';
        tagged_table(out, tables[i]);
      }
      out += ']';
    }
  }
  out += '}';
}

void tagged_value(std::string& out, const toml::Value& value) {
  if (const auto* s = std::get_if<toml::String>(&value.data))
    return tagged_scalar(out, "string", s->value);
  if (const auto* i = std::get_if<toml::Integer>(&value.data))
    return tagged_scalar(out, "integer", std::to_string(i->value));
  if (const auto* b = std::get_if<toml::Boolean>(&value.data))
    return tagged_scalar(out, "bool", b->value ? "true" : "false");
  if (const auto* f = std::get_if<toml::Float>(&value.data)) {
    // NaN and the infinities get fixed spellings. Finite values use to_chars' shortest round-trip
    // text, so 0.1 gives "0.1".
    if (std::isnan(f->value)) return tagged_scalar(out, "float", "nan");
    if (std::isinf(f->value)) return tagged_scalar(out, "float", f->value < 0 ? "-inf" : "inf");
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, f->value);
    return tagged_scalar(out, "float",
                         std::string_view(buf, static_cast<std::size_t>(result.ptr - buf)));
  }
  if (const auto* dt = std::get_if<toml::Datetime>(&value.data)) {
    // The type follows which parts are present. A date and a time with an offset give datetime,
    // without an offset datetime-local. A date alone gives date-local, and anything else
    // time-local.
    const char* type = dt->date && dt->time ? (dt->offset ? "datetime" : "datetime-local")
                       : dt->date           ? "date-local"
                                            : "time-local";
    // The value text is the project's own rendering of the date-time, wrapped in a bare Value for
    // render_value.
    return tagged_scalar(out, type, toml::render_value(toml::Value{*dt, std::nullopt, {}}));
  }
  if (const auto* array = std::get_if<toml::Array>(&value.data)) {
    out += '[';
    for (std::size_t i = 0; i < array->values.size(); ++i) {
      if (i) out += ',';
      tagged_value(out, array->values[i]);
    }
    out += ']';
    return;
  }
  // The last alternative is an inline table, written as a JSON object like a table.
  out += '{';
  const auto& entries = std::get<toml::InlineTable>(value.data).entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ',';
    json_string(out, entries[i].key.name);
    out += ':';
    tagged_value(out, entries[i].value);
  }
  out += '}';
}

std::string describe_error(const toml::ParseError& error) {
  // For example, a message plus " (at byte 17)" and a newline.
  return error.message + " (at byte " + std::to_string(error.offset) + ")\n";
}

const Register decode("toml-decode", [](const std::vector<std::string>& args,
                                        std::string_view input, std::string& out) {
  // Extra arguments give exit 2 with no message. A refusal gives exit 1 with the described error,
  // and success gives exit 0 with the tagged root table on one line.
  if (!args.empty()) return 2;
  auto doc = toml::parse_document(input);
  if (!doc) {
    out = describe_error(doc.error());
    return 1;
  }
  tagged_table(out, doc->root);
  out += '\n';
  return 0;
});

const Register roundtrip("toml-roundtrip", [](const std::vector<std::string>& args,
                                              std::string_view input, std::string& out) {
  if (!args.empty()) return 2;
  auto doc = toml::parse_document(input);
  if (!doc) {
    out = describe_error(doc.error());
    return 1;
  }
  // The rendered document goes out exactly as rendered, with no newline added.
  out = toml::render_document(*doc);
  return 0;
});

// ---- toml-patch: PATCH is a JSON file (see the architecture notes); TOML values are given as
// their source text, a whole table as {"table": {key: toml-text, ...}}.

std::expected<toml::Value, std::string> read_value(const json::Value& value) {
  // Only a JSON string is accepted, and its text is parsed as TOML source: "[1, 2]" gives an array
  // and "\"x\"" a string. A JSON number or boolean is refused instead of being converted.
  const std::string* text = value.if_string();
  if (!text) return std::unexpected("a TOML value must be given as its source text");
  auto parsed = toml::parse_value(*text);
  if (!parsed) return std::unexpected("bad TOML value " + *text + ": " + parsed.error().message);
  return std::move(*parsed);
}

std::expected<toml::Item, std::string> read_item(const json::Value& value) {
  if (const json::Object* object = value.if_object()) {
    const json::Value* members = object->find("table");
    // The object must be exactly {"table": {...}} with an object inside; any other member or shape
    // is refused.
    if (object->size() != 1 || !members || !members->if_object()) {
      return std::unexpected("a table must be given as {\"table\": {key: toml-text, ...}}");
    }
    toml::Table table;
    for (const auto& [key, member] : *members->if_object()) {
      auto parsed = read_value(member);
      if (!parsed) return std::unexpected(parsed.error());
      // Each member's text is parsed as a TOML value and inserted under its key, in the object's
      // order. The first refusal stops the read.
      toml::insert(table, key, std::move(*parsed));
    }
    return toml::Item{std::move(table)};
  }
  auto parsed = read_value(value);
  if (!parsed) return std::unexpected(parsed.error());
  return toml::Item{std::move(*parsed)};
}

const Register patch_command("toml-patch", [](const std::vector<std::string>& args,
                                              std::string_view input, std::string& out) {
  std::string patch_text;
  if (args.size() != 1 || !read_whole_file(args[0], patch_text)) {
    out = "usage: format_probe toml-patch PATCH < config.toml\n";
    return 2;
  }
  // read_item allows a set to place a whole table as well as a single value.
  const PatchValueReader<toml::Item> as_item = read_item;
  auto patch = read_patch_file(patch_text, as_item);
  if (!patch) {
    out = patch.error() + "\n";
    return 2;
  }
  // "config.toml" is the file name the patcher is given for the standard input.
  auto text = patch::patch_toml_text(*patch, "config.toml", input);
  if (!text) {
    out = patch::format_patch_error(text.error()) + "\n";
    return 1;
  }
  out = std::move(*text);
  return 0;
});

}  // namespace
}  // namespace connector::probe
