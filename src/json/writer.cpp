/*
 * Turns a json::Value tree into text, either compact or with one item per line. write_compact and
 * write_indented both recurse through arrays and through object members in insertion order, and
 * hand every non-container to write_scalar. write_scalar sends strings to write_string and numbers
 * to write_number, which prints doubles through format_double. Every writer appends to a string
 * the caller owns, so one buffer grows across the whole recursion.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <variant>

#include "text/quoted_string.h"

namespace connector::json {

namespace {

void write_number(const Value& value, std::string& out) {
  // 32 bytes hold any uint64 (20 digits) or int64 with its sign, so to_chars cannot run short and
  // r.ptr is used without checking r.ec.
  char buffer[32];
  switch (value.kind()) {
    case Kind::UNSIGNED: {
      auto r = std::to_chars(buffer, buffer + sizeof buffer, value.as_unsigned());
      out.append(buffer, r.ptr);
      break;
    }
    case Kind::SIGNED: {
      auto r = std::to_chars(buffer, buffer + sizeof buffer, value.as_signed());
      out.append(buffer, r.ptr);
      break;
    }
    // Only DOUBLE reaches here, because callers pass containers to their own branches and never to
    // write_scalar.
    default:
      out += format_double(value.as_double());
  }
}

void write_scalar(const Value& value, std::string& out) {
  switch (value.kind()) {
    case Kind::NULL_VALUE:
      out += "null";
      break;
    case Kind::BOOLEAN:
      out += value.as_bool() ? "true" : "false";
      break;
    case Kind::STRING:
      write_string(value.as_string(), out);
      break;
    default:
      write_number(value, out);
  }
}

void write_indent(std::string& out, std::string_view unit, int depth) {
  for (int i = 0; i < depth; ++i) out += unit;
}

// `depth` counts the containers around `value`. Items are indented depth+1 units and the closing
// bracket depth units, so {"a":1} at depth 0 gives "{\n", then unit + "\"a\": 1", then "\n}".
void write_indented(const Value& value, std::string_view unit, int depth, std::string& out) {
  if (const Object* object = value.if_object()) {
    if (object->empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (const auto& [key, member] : *object) {
      // The comma goes before the line break, so each line ends with its comma and the last item
      // has none.
      if (!first) out += ',';
      first = false;
      out += '\n';
      write_indent(out, unit, depth + 1);
      write_string(key, out);
      out += ": ";
      write_indented(member, unit, depth + 1, out);
    }
    out += '\n';
    write_indent(out, unit, depth);
    out += '}';
  } else if (const Array* array = value.if_array()) {
    if (array->empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const Value& item : *array) {
      if (!first) out += ',';
      first = false;
      out += '\n';
      write_indent(out, unit, depth + 1);
      write_indented(item, unit, depth + 1, out);
    }
    out += '\n';
    write_indent(out, unit, depth);
    out += ']';
  } else {
    write_scalar(value, out);
  }
}

}  // namespace

void write_string(std::string_view text, std::string& out) {
  // The extra 2 covers the quotation marks; escapes can still grow the string past this.
  out.reserve(out.size() + text.size() + 2);
  text::append_quoted_string(out, text,
                             {.escape_delete = false, .hex_letters = text::HexCase::LOWER});
}

std::string quote(std::string_view text) {
  std::string out;
  write_string(text, out);
  return out;
}

std::string format_double(double value) {
  // JSON has no NaN or Infinity literal.
  if (!std::isfinite(value)) return "null";
  // The shortest digits that read back, as d.ddde±xx.
  char buffer[64];
  // Gives the shortest digits that round-trip, in scientific form, for example 100000.0 as
  // "1e+05".
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, r.ptr);
  const std::size_t e = scientific.find('e');
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e + 1);
  // std::from_chars does not accept a leading '+', so it is removed first.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  std::string out;
  // JavaScript's bounds: fixed notation from 1e-6 up to, not including, 1e21.
  if (exponent >= -6 && exponent <= 20) {
    r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    out.assign(buffer, r.ptr);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
  }
  out = scientific.substr(0, e);
  if (out.find('.') == std::string::npos) out += ".0";
  out += exponent < 0 ? "e-" : "e+";
  // The exponent is reprinted from the int, which drops to_chars's zero padding: "1.5e-07" becomes
  // "1.5e-7", and 1e21 becomes "1.0e+21".
  out += std::to_string(exponent < 0 ? -exponent : exponent);
  return out;
}

void write_compact(const Value& value, std::string& out) {
  if (const Object* object = value.if_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : *object) {
      if (!first) out += ',';
      first = false;
      write_string(key, out);
      out += ':';
      write_compact(member, out);
    }
    out += '}';
  } else if (const Array* array = value.if_array()) {
    out += '[';
    bool first = true;
    for (const Value& item : *array) {
      if (!first) out += ',';
      first = false;
      write_compact(item, out);
    }
    out += ']';
  } else {
    write_scalar(value, out);
  }
}

std::string to_compact(const Value& value) {
  std::string out;
  write_compact(value, out);
  return out;
}

std::string to_indented(const Value& value, std::string_view unit, std::size_t size_hint) {
  std::string out;
  // A little headroom: re-printed documents are often slightly longer than what was read.
  if (size_hint > 0) out.reserve(size_hint + size_hint / 16 + 64);
  write_indented(value, unit, 0, out);
  return out;
}

}  // namespace connector::json
