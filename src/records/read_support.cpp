// Refusal texts of the record readers (what was expected, what was found) and the readers of plain
// values.
#include "records/read_support.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace connector::records::detail {

namespace {

// A double in plain decimal notation with its shortest round-trip digits and never an exponent;
// a whole number keeps ".0" (1e21 -> "1000000000000000000000.0", 1e-7 -> "0.0000001").
std::string plain_decimal(double value) {
  std::string out;
  // Uses std::signbit rather than a comparison, so negative zero keeps its sign: -0.0 writes "-",
  // then formats "0e+00" with digits "0" and exponent 0, and prints "-0.0".
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  char buf[64];
  // Scientific format without a precision gives the shortest round-trip digits with one digit
  // before the point, e.g. 1234.5 becomes "1.2345e+03"; the code below rebuilds plain notation
  // from those digits and the exponent.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return out + "0.0";
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  std::size_t e = text.find('e');
  std::string digits;
  // Dropping the point leaves only the significant digits, "12345" in the example.
  for (char c : text.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  // The plus sign is dropped because from_chars does not accept one; "-07" still parses to -7.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  // For 1234.5, exponent 3 gives point 4 against 5 digits, so the last branch prints "1234.5".
  long point = static_cast<long>(exponent) + 1;  // digits before the decimal point
  long count = static_cast<long>(digits.size());
  // A value below one: 1e-7 has digits "1" and point -6, giving "0." then six zeros then "1".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
    out += ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

void append_hex_escape(std::string& out, std::uint32_t code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(code));
  out += buf;
}

// The text between double quotes, with quotes, backslashes and control characters escaped.
std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  // Works byte by byte: UTF-8 sequences pass through unchanged except the two-byte C1 controls
  // handled below.
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case 0:
        out += "\\0";
        continue;
      default:
        break;
    }
    if (byte < 0x20 || byte == 0x7f) {
      append_hex_escape(out, byte);
    } else if (byte == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // U+0080..U+009F, the C1 controls.
      append_hex_escape(out, static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::string describe_value(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::NULL_VALUE:
      return "null";
    case json::Kind::BOOLEAN:
      return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case json::Kind::UNSIGNED:
      return "integer `" + std::to_string(value.as_unsigned()) + "`";
    case json::Kind::SIGNED:
      return "integer `" + std::to_string(value.as_signed()) + "`";
    case json::Kind::DOUBLE:
      // Doubles go through plain_decimal, so 2.0 shows as `2.0` and 1e-7 as `0.0000001`.
      return "floating point `" + plain_decimal(value.as_double()) + "`";
    case json::Kind::STRING:
      return "string " + quoted_text(value.as_string());
    case json::Kind::ARRAY:
      return "sequence";
    case json::Kind::OBJECT:
      return "map";
  }
  // Reached only if kind() returns a value outside the listed kinds.
  return "map";
}

std::string invalid_type(const json::Value& value, std::string_view expected) {
  std::string out = "invalid type: ";
  out += describe_value(value);
  out += ", expected ";
  out += expected;
  return out;
}

std::string one_of(std::span<const std::string_view> names) {
  auto ticked = [](std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += '`';
    out += name;
    out += '`';
    return out;
  };
  // Names are listed in the order given, and an empty list yields "nothing".
  if (names.empty()) return "nothing";
  if (names.size() == 1) return ticked(names[0]);
  if (names.size() == 2) return ticked(names[0]) + " or " + ticked(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += ticked(names[i]);
  }
  return out;
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::expected<std::string, std::string> read_text(const json::Value& value) {
  // Only a JSON string is accepted; numbers and booleans are refused, not converted.
  if (const std::string* text = value.if_string()) return *text;
  return std::unexpected(invalid_type(value, "a string"));
}

std::expected<bool, std::string> read_bool(const json::Value& value) {
  if (value.is_bool()) return value.as_bool();
  return std::unexpected(invalid_type(value, "a boolean"));
}

std::expected<std::vector<std::string>, std::string> read_text_list(const json::Value& value) {
  const json::Array* items = value.if_array();
  if (!items) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(items->size());
  for (const json::Value& item : *items) {
    auto text = read_text(item);
    // The first non-string item stops the read, and its message is returned alone without its
    // position: ["a", 1] gives "invalid type: integer `1`, expected a string".
    if (!text) return std::unexpected(text.error());
    out.push_back(std::move(*text));
  }
  return out;
}

std::expected<std::map<std::string, std::string>, std::string> read_text_map(
    const json::Value& value) {
  const json::Object* members = value.if_object();
  if (!members) return std::unexpected(invalid_type(value, "a map"));
  std::map<std::string, std::string> out;
  for (const auto& [key, member] : *members) {
    auto text = read_text(member);
    if (!text) return std::unexpected(text.error());
    // The result is sorted by key whatever the JSON order; if the object yields a key twice, the
    // later value wins.
    out.insert_or_assign(key, std::move(*text));
  }
  return out;
}

std::expected<std::size_t, std::string> read_enum_index(const json::Value& value,
                                                        std::span<const std::string_view> names) {
  // A bare string is the name with no payload; otherwise a one-member object supplies the name as
  // its key and the payload as its value.
  const std::string* name = value.if_string();
  const json::Value* payload = nullptr;
  if (!name) {
    const json::Object* members = value.if_object();
    if (!members) return std::unexpected(invalid_type(value, "string or map"));
    if (members->size() != 1)
      return std::unexpected("invalid value: map, expected map with a single key");
    name = &members->at_index(0).first;
    payload = &members->at_index(0).second;
  }
  std::size_t index = 0;
  while (index < names.size() && names[index] != *name) ++index;
  // The name is checked before the payload, so {"bogus": 1} reports the unknown variant, not the
  // non-null value.
  if (index == names.size())
    return std::unexpected("unknown variant `" + *name + "`, expected " + one_of(names));
  // Only the object form sets payload, so a bare string never reaches this check.
  if (payload && !payload->is_null()) return std::unexpected(invalid_type(*payload, "unit"));
  return index;
}

}  // namespace connector::records::detail
