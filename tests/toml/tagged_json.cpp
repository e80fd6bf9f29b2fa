/*
 * Converts parsed TOML documents to the tagged JSON form used by conformance tests, and compares
 * two such trees. read_json parses JSON text and accepts only objects, arrays and strings. tagged
 * turns a Document's root table into nested objects whose leaves are type and value string pairs.
 * compare_tagged walks the expected and actual trees together and returns the first difference as
 * a path and message, or an empty string when they match. Scalars compare by meaning rather than
 * spelling: floats numerically, booleans ignoring case, and date-times as instants.
 */
#include "toml/tagged_json.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "json/reader.h"
#include "toml/render.h"

namespace connector::toml::test {
namespace {

// Tagged JSON holds objects, arrays and strings only; anything else is not tagged JSON.
std::optional<Json> from_value(const json::Value& value) {
  Json out;
  if (const std::string* text = value.if_string()) {
    out.kind = Json::STRING;
    out.string = *text;
  } else if (const json::Array* items = value.if_array()) {
    out.kind = Json::ARRAY;
    for (const json::Value& item : *items) {
      // A failure in any nested item propagates, so a single number, boolean or null anywhere
      // rejects the whole text.
      auto converted = from_value(item);
      if (!converted) return std::nullopt;
      out.array.push_back(std::move(*converted));
    }
  } else if (const json::Object* members = value.if_object()) {
    for (const auto& [key, member] : *members) {
      auto converted = from_value(member);
      if (!converted) return std::nullopt;
      out.object[key] = std::move(*converted);
    }
  } else {
    return std::nullopt;
  }
  return out;
}

// Builds the leaf form with string members type and value that is_scalar_tag recognises.
Json scalar(const char* type, std::string value) {
  Json json;
  json.object["type"] = Json{Json::STRING, {}, {}, type};
  json.object["value"] = Json{Json::STRING, {}, {}, std::move(value)};
  return json;
}

Json tagged_value(const Value& value);

// Standard tables become objects and arrays of tables become arrays of objects; how a table was
// written (header, dotted or implicit) is not recorded.
Json tagged_table(const Table& table) {
  Json json;
  for (const auto& entry : table.entries) {
    if (const auto* v = std::get_if<Value>(&entry.item)) {
      json.object[entry.key.name] = tagged_value(*v);
    } else if (const auto* t = std::get_if<Table>(&entry.item)) {
      json.object[entry.key.name] = tagged_table(*t);
    } else {
      // Any entry that is neither a Value nor a Table is taken to be an ArrayOfTables.
      Json array;
      array.kind = Json::ARRAY;
      for (const auto& element : std::get<ArrayOfTables>(entry.item).tables)
        array.array.push_back(tagged_table(element));
      json.object[entry.key.name] = std::move(array);
    }
  }
  return json;
}

Json tagged_value(const Value& value) {
  if (const auto* s = std::get_if<String>(&value.data)) return scalar("string", s->value);
  // Integers print in decimal, so a written 0x10 is tagged with value 16.
  if (const auto* i = std::get_if<Integer>(&value.data))
    return scalar("integer", std::to_string(i->value));
  if (const auto* b = std::get_if<Boolean>(&value.data))
    return scalar("bool", b->value ? "true" : "false");
  if (const auto* f = std::get_if<Float>(&value.data)) {
    // nan and the infinities get fixed spellings that compare_scalars reads back.
    if (std::isnan(f->value)) return scalar("float", "nan");
    if (std::isinf(f->value)) return scalar("float", f->value < 0 ? "-inf" : "inf");
    char buf[64];
    // std::to_chars without a precision gives the shortest text that reads back to the same
    // double, such as 1.5.
    auto result = std::to_chars(buf, buf + sizeof buf, f->value);
    return scalar("float", std::string(buf, result.ptr));
  }
  if (const auto* dt = std::get_if<Datetime>(&value.data)) {
    // A copy without a written form, so the date-time renders in its default form rather than as
    // written.
    Value plain{*dt, std::nullopt, {}};
    // Date, time and offset give datetime; date and time give datetime-local; a date alone gives
    // date-local; anything else gives time-local.
    const char* type = dt->date && dt->time ? (dt->offset ? "datetime" : "datetime-local")
                       : dt->date           ? "date-local"
                                            : "time-local";
    return scalar(type, render_value(plain));
  }
  if (const auto* array = std::get_if<Array>(&value.data)) {
    Json json;
    json.kind = Json::ARRAY;
    for (const auto& element : array->values) json.array.push_back(tagged_value(element));
    return json;
  }
  Json json;
  for (const auto& entry : std::get<InlineTable>(value.data).entries)
    json.object[entry.key.name] = tagged_value(entry.value);
  return json;
}

// A leaf is exactly an object with two members, type and value, both strings; anything else is
// compared structurally.
bool is_scalar_tag(const Json& json) {
  if (json.kind != Json::OBJECT || json.object.size() != 2) return false;
  auto type = json.object.find("type");
  auto value = json.object.find("value");
  return type != json.object.end() && value != json.object.end() &&
         type->second.kind == Json::STRING && value->second.kind == Json::STRING;
}

// A date-time as comparable numbers: days and milliseconds, shifted to UTC when it has an offset.
struct Moment {
  long long days = 0;
  long long millis = 0;
  bool ok = false;
};

// Counts days from 1970-01-01 in 400-year eras of years that start in March, so leap days fall
// last. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 +
// 135080 - 719468 = 0.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Parses a date-time, date or time into a Moment; malformed or trailing text leaves ok false, so
// such values never compare equal.
Moment moment_of(std::string text) {
  for (char& c : text) {
    // A space or a lower-case t separates date and time, and a lower-case z marks UTC, as their
    // upper-case forms do.
    if (c == ' ' || c == 't') c = 'T';
    if (c == 'z') c = 'Z';
  }
  Moment m;
  std::size_t p = 0;
  auto number = [&](std::size_t digits, long long& out) {
    if (p + digits > text.size()) return false;
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      char c = text[p + i];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    p += digits;
    return true;
  };
  auto expect = [&](char c) {
    if (p >= text.size() || text[p] != c) return false;
    ++p;
    return true;
  };
  long long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // A leading date is recognised by the dash at index 4; text without one is parsed as a bare
  // time.
  if (text.size() >= 10 && text[4] == '-') {
    if (!number(4, y) || !expect('-') || !number(2, mo) || !expect('-') || !number(2, d)) return m;
    m.days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    if (p < text.size() && text[p] == 'T') ++p;
  }
  if (p < text.size()) {
    if (!number(2, h) || !expect(':') || !number(2, mi) || !expect(':') || !number(2, s)) return m;
    long long ms = 0;
    if (p < text.size() && text[p] == '.') {
      ++p;
      int digits = 0;
      while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
        // Only the first three fraction digits count, truncated, and fewer are scaled up: .25
        // gives 250 and .1234 gives 123.
        if (digits < 3) ms = ms * 10 + (text[p] - '0');
        ++digits;
        ++p;
      }
      for (; digits < 3; ++digits) ms *= 10;
    }
    m.millis = ((h * 60 + mi) * 60 + s) * 1000 + ms;
    if (p < text.size()) {
      if (text[p] == 'Z') {
        ++p;
      } else {
        // The offset is subtracted to reach UTC: 07:32:00-08:00 is 27120000 ms, and adding 8 hours
        // (28800000 ms) gives 55920000 ms, which is 15:32:00.
        long long sign = text[p] == '-' ? -1 : 1;
        ++p;
        long long oh = 0, om = 0;
        if (!number(2, oh) || !expect(':') || !number(2, om)) return m;
        m.millis -= sign * (oh * 60 + om) * 60000;
      }
    }
  }
  if (p != text.size()) return m;
  // Normalise to whole days plus milliseconds within the day.
  long long day_ms = 86400000LL;
  // Floor division moves whole days out of millis, leaving it in [0, 86400000); 00:30:00+01:00
  // gives -1800000 ms, which becomes day -1 and 84600000 ms.
  long long total_days =
      m.days + (m.millis >= 0 ? m.millis / day_ms : -((-m.millis + day_ms - 1) / day_ms));
  m.millis -= (total_days - m.days) * day_ms;
  m.days = total_days;
  m.ok = true;
  return m;
}

// Called only when both sides are scalar tags, so each at() finds its member.
std::string compare_scalars(const Json& expected, const Json& actual, const std::string& where) {
  const std::string& type = expected.object.at("type").string;
  const std::string& want = expected.object.at("value").string;
  const std::string& got_type = actual.object.at("type").string;
  const std::string& got = actual.object.at("value").string;
  if (type != got_type) return where + ": expected type " + type + ", got " + got_type;
  // Floats compare by value, so 1e3 matches 1000.0, inf matches +inf, and any nan spelling matches
  // any other.
  if (type == "float") {
    auto number = [](const std::string& s) {
      if (s == "inf" || s == "+inf") return HUGE_VAL;
      if (s == "-inf") return -HUGE_VAL;
      if (s == "nan" || s == "+nan" || s == "-nan") return std::nan("");
      return std::strtod(s.c_str(), nullptr);
    };
    double a = number(want), b = number(got);
    if ((std::isnan(a) && std::isnan(b)) || a == b) return {};
    return where + ": expected float " + want + ", got " + got;
  }
  if (type == "bool") {
    std::string a = want, b = got;
    for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a == b ? std::string() : where + ": expected " + want + ", got " + got;
  }
  if (type == "datetime" || type == "datetime-local" || type == "date-local" ||
      type == "time-local") {
    // A mismatched tag has already returned above; equal instants match, so an offset date-time
    // matches its UTC form, but both texts must parse.
    Moment a = moment_of(want), b = moment_of(got);
    if (a.ok && b.ok && a.days == b.days && a.millis == b.millis) return {};
    return where + ": expected " + type + " " + want + ", got " + got;
  }
  // Strings and integers must match as exact text.
  return want == got ? std::string()
                     : where + ": expected " + type + " \"" + want + "\", got \"" + got + "\"";
}

}  // namespace

// Returns nullopt when the text is not JSON or holds a number, boolean or null.
std::optional<Json> read_json(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::nullopt;
  return from_value(*value);
}

Json tagged(const Document& document) { return tagged_table(document.root); }

std::string compare_tagged(const Json& expected, const Json& actual, const std::string& where) {
  // here labels messages, while child paths are built from where, so root keys read as a rather
  // than <root>.a.
  std::string here = where.empty() ? "<root>" : where;
  if (is_scalar_tag(expected)) {
    if (!is_scalar_tag(actual)) return here + ": expected a scalar";
    return compare_scalars(expected, actual, here);
  }
  // Arrays compare by length first, then element by element, stopping at the first difference.
  if (expected.kind != actual.kind) return here + ": kinds differ";
  if (expected.kind == Json::ARRAY) {
    if (expected.array.size() != actual.array.size()) {
      return here + ": expected " + std::to_string(expected.array.size()) + " elements, got " +
             std::to_string(actual.array.size());
    }
    for (std::size_t i = 0; i < expected.array.size(); ++i) {
      std::string diff =
          compare_tagged(expected.array[i], actual.array[i], here + "[" + std::to_string(i) + "]");
      if (!diff.empty()) return diff;
    }
    return {};
  }
  if (expected.kind == Json::STRING)
    return expected.string == actual.string ? std::string() : here + ": strings differ";
  // Every expected key must exist in actual; the second pass then reports keys that only actual
  // has.
  for (const auto& [key, value] : expected.object) {
    auto it = actual.object.find(key);
    if (it == actual.object.end()) return here + ": missing key \"" + key + "\"";
    std::string diff = compare_tagged(value, it->second, where.empty() ? key : where + "." + key);
    if (!diff.empty()) return diff;
  }
  for (const auto& [key, value] : actual.object) {
    if (!expected.object.contains(key)) return here + ": unexpected key \"" + key + "\"";
  }
  return {};
}

}  // namespace connector::toml::test
