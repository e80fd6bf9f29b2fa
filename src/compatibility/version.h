// Reading client versions: from a program's "--version" printout, the numbers of a version, and the
// order of two extension manifest versions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace connector::compatibility {

// The first White_Space-separated piece that begins with an ASCII digit and holds a ".", taken
// whole ("2.0.1" from "claude 2.0.1 (Claude Code)"). Nothing when there is none or the output is
// not valid UTF-8.
[[nodiscard]] std::optional<std::string> version_from_output(std::string_view output);

// The numeric parts between dots: each part up to its first "-", read as an unsigned 32-bit
// decimal (a leading "+" allowed), nothing for a part that does not read. So "2.1.0-beta" gives
// 2, 1, 0 and "2.x.1" gives 2, nothing, 1. Each caller decides what a part that does not read
// means.
[[nodiscard]] std::vector<std::optional<std::uint32_t>> version_numbers(std::string_view version);

// Compares the version_numbers, a part that does not read as 0: a list that is a prefix of the
// other is lower. So "2.0.10" > "2.0.9", "2.1.0-beta" == "2.1.0", "2.1" < "2.1.0".
[[nodiscard]] bool version_is_higher(std::string_view candidate, std::string_view current);

}  // namespace connector::compatibility
