// TOML subcommands of the format probe: toml-decode (toml-test's decoder protocol) and toml-roundtrip.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "probe.h"
#include "toml/parser.h"
#include "toml/render.h"

namespace connector::probe {
namespace {

void json_string(std::string& out, std::string_view text) {
  out += '"';
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void tagged_scalar(std::string& out, const char* type, std::string_view value) {
  out += "{\"type\":";
  json_string(out, type);
  out += ",\"value\":";
  json_string(out, value);
  out += '}';
}

void tagged_value(std::string& out, const toml::Value& value);

void tagged_table(std::string& out, const toml::Table& table) {
  out += '{';
  bool first = true;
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
  if (const auto* s = std::get_if<toml::String>(&value.data)) return tagged_scalar(out, "string", s->value);
  if (const auto* i = std::get_if<toml::Integer>(&value.data)) return tagged_scalar(out, "integer", std::to_string(i->value));
  if (const auto* b = std::get_if<toml::Boolean>(&value.data)) return tagged_scalar(out, "bool", b->value ? "true" : "false");
  if (const auto* f = std::get_if<toml::Float>(&value.data)) {
    if (std::isnan(f->value)) return tagged_scalar(out, "float", "nan");
    if (std::isinf(f->value)) return tagged_scalar(out, "float", f->value < 0 ? "-inf" : "inf");
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, f->value);
    return tagged_scalar(out, "float", std::string_view(buf, static_cast<std::size_t>(result.ptr - buf)));
  }
  if (const auto* dt = std::get_if<toml::Datetime>(&value.data)) {
    const char* type = dt->date && dt->time ? (dt->offset ? "datetime" : "datetime-local")
                       : dt->date           ? "date-local"
                                            : "time-local";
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
  return error.message + " (at byte " + std::to_string(error.offset) + ")\n";
}

const Register decode("toml-decode", [](const std::vector<std::string>& args, std::string_view input, std::string& out) {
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

const Register roundtrip("toml-roundtrip",
                         [](const std::vector<std::string>& args, std::string_view input, std::string& out) {
                           if (!args.empty()) return 2;
                           auto doc = toml::parse_document(input);
                           if (!doc) {
                             out = describe_error(doc.error());
                             return 1;
                           }
                           out = toml::render_document(*doc);
                           return 0;
                         });

}  // namespace
}  // namespace connector::probe
