/*
 * Parses text with toml++ and rewrites its node tree into the same tagged Json shape the
 * conformance tests use, so a differential test can set toml++'s verdict and values beside the
 * project's parser. tagged_theirs walks the tree recursively, and each scalar becomes a {"type",
 * "value"} object through tagged_scalar. Dates and times are rebuilt as text by date_text and
 * time_text. toml_plus_plus wraps the parse and turns toml++'s parse_error into an empty result.
 */
#include "toml/toml_plus_plus.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

// toml++'s own debug assertions fire on some invalid inputs that it then refuses correctly (for
// example "[.]"); only its verdict matters here.
#define TOML_ASSERT(expr) static_cast<void>(0)
#include <toml++/toml.h>

namespace connector::toml::test {
namespace {

// The braces fill Json's members in declaration order (kind, object, array, string), so each
// member is a STRING Json holding only its text.
Json tagged_scalar(const char* type, std::string value) {
  Json json;
  json.object["type"] = Json{Json::STRING, {}, {}, type};
  json.object["value"] = Json{Json::STRING, {}, {}, std::move(value)};
  return json;
}

// Only values below 10 get a leading zero: 7 gives "07", 12 gives "12".
std::string two_digits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string date_text(const ::toml::date& d) {
  // The year is padded to four digits, so 987-3-5 gives "0987-03-05"; the min caps the padding at
  // zero, so a longer year stays as it is.
  std::string year = std::to_string(d.year);
  return std::string(4 - std::min<std::size_t>(4, year.size()), '0') + year + "-" +
         two_digits(d.month) + "-" + two_digits(d.day);
}

std::string time_text(const ::toml::time& t) {
  // Nine fractional digits are always written, with the nanosecond count padded on the left: 5 ns
  // gives "12:30:00.000000005", and a time with no fraction gives "12:30:00.000000000".
  std::string nanos = std::to_string(t.nanosecond);
  return two_digits(t.hour) + ":" + two_digits(t.minute) + ":" + two_digits(t.second) + "." +
         std::string(9 - nanos.size(), '0') + nanos;
}

// toml++'s reading of a document in the same tagged form, to compare values as well as verdicts.
Json tagged_theirs(const ::toml::node& node) {
  // kind starts as OBJECT, so a table needs only its members added, and a node matching no branch
  // comes back as an empty object.
  Json json;
  if (const auto* table = node.as_table()) {
    // The members go into a std::map, so they come out sorted by key, not in document order.
    for (const auto& [key, child] : *table)
      json.object[std::string(key.str())] = tagged_theirs(child);
  } else if (const auto* array = node.as_array()) {
    json.kind = Json::ARRAY;
    for (const auto& child : *array) json.array.push_back(tagged_theirs(child));
  } else if (const auto* s = node.as_string()) {
    json = tagged_scalar("string", s->get());
  } else if (const auto* i = node.as_integer()) {
    json = tagged_scalar("integer", std::to_string(i->get()));
  } else if (const auto* f = node.as_floating_point()) {
    double d = f->get();
    char buf[64];
    // With no format given, to_chars writes the shortest text that reads back to the same double.
    // NaN is forced to "nan" because to_chars may spell it with a sign.
    auto result = std::to_chars(buf, buf + sizeof buf, d);
    json = tagged_scalar("float", std::isnan(d) ? "nan" : std::string(buf, result.ptr));
  } else if (const auto* b = node.as_boolean()) {
    json = tagged_scalar("bool", b->get() ? "true" : "false");
  } else if (const auto* d = node.as_date()) {
    json = tagged_scalar("date-local", date_text(d->get()));
  } else if (const auto* t = node.as_time()) {
    json = tagged_scalar("time-local", time_text(t->get()));
  } else if (const auto* dt = node.as_date_time()) {
    const auto& v = dt->get();
    std::string text = date_text(v.date) + "T" + time_text(v.time);
    if (v.offset) {
      // The offset is written as ±HH:MM: -330 minutes gives "-05:30", and 0 gives "+00:00".
      int minutes = v.offset->minutes;
      text += minutes < 0 ? "-" : "+";
      minutes = std::abs(minutes);
      text += two_digits(minutes / 60) + ":" + two_digits(minutes % 60);
    }
    // Only a date-time that carries an offset is tagged "datetime"; otherwise it is
    // "datetime-local".
    json = tagged_scalar(v.offset ? "datetime" : "datetime-local", text);
  }
  return json;
}

}  // namespace

std::optional<Json> toml_plus_plus(std::string_view text) {
  try {
    auto table = ::toml::parse(text);
    return tagged_theirs(table);
  } catch (const ::toml::parse_error&) {
    return std::nullopt;
  }
}

}  // namespace connector::toml::test
