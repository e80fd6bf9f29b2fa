// Internal to the records module: the pieces of the reader's refusal messages and the readers of
// plain values (texts, booleans, lists and maps of texts, enumerations).
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace connector::records::detail {

// The value found, as refusals describe it: null, boolean `true`, integer `5`,
// floating point `1.5`, string "a", sequence, map.
std::string describe_value(const json::Value& value);

// "invalid type: <value found>, expected <expected>"
std::string invalid_type(const json::Value& value, std::string_view expected);

// "`a`" / "`a` or `b`" / "one of `a`, `b`, `c`"
std::string one_of(std::span<const std::string_view> names);

// "invalid length 2, expected <expected>"
std::string invalid_length(std::size_t length, std::string_view expected);

[[nodiscard]] std::expected<std::string, std::string> read_text(const json::Value& value);
[[nodiscard]] std::expected<bool, std::string> read_bool(const json::Value& value);
[[nodiscard]] std::expected<std::vector<std::string>, std::string> read_text_list(
    const json::Value& value);
[[nodiscard]] std::expected<std::map<std::string, std::string>, std::string> read_text_map(
    const json::Value& value);

// The index of the enumeration value named by `value` among `names`.
[[nodiscard]] std::expected<std::size_t, std::string> read_enum_index(
    const json::Value& value, std::span<const std::string_view> names);

}  // namespace connector::records::detail
