// toml++ (Debian's libtomlplusplus-dev) as a second opinion for the differential fuzz test. It sits
// in a translation unit of its own because toml++ 3.3 reaches __builtin_unreachable() on some
// non-ASCII input (its is_non_ascii_horizontal_whitespace), which the undefined-behaviour sanitizer
// would stop on; that unit is built without it.
#pragma once

#include <optional>
#include <string_view>

#include "toml/tagged_json.h"

namespace connector::toml::test {

// toml++'s reading of the text in toml-test's tagged form, or nothing when toml++ refuses it.
std::optional<Json> toml_plus_plus(std::string_view text);

}  // namespace connector::toml::test
