// toml-test's tagged JSON form of a document, for the conformance tests: a small reader of the
// expected .json files, the form of a parsed document, and the comparison rules of toml-test's
// runner (floats by value, date-times as times, offset date-times as instants).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toml/document.h"

namespace connector::toml::test {

struct Json {
  enum Kind { OBJECT, ARRAY, STRING } kind = OBJECT;
  std::map<std::string, Json> object;
  std::vector<Json> array;
  std::string string;
};

// Reads JSON made of objects, arrays and strings only (what tagged JSON uses); nothing on other
// input.
std::optional<Json> read_json(std::string_view text);

// The tagged form of a parsed document.
Json tagged(const Document& document);

// Empty when `actual` matches `expected` under toml-test's rules, else where and how they differ.
std::string compare_tagged(const Json& expected, const Json& actual, const std::string& where = "");

}  // namespace connector::toml::test
