/*
 * Turns version text into numbers: version_numbers splits at dots and reads each part with
 * version_number, ranking_numbers maps unreadable parts to 0, and version_is_higher compares the
 * two vectors lexicographically. version_from_output picks a version out of a program's printout.
 */
#include "compatibility/version.h"

#include "text/ascii.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace connector::compatibility {
namespace {

std::optional<std::uint32_t> version_number(std::string_view part) {
  // Text from the first "-" on is dropped before reading, so "0-rc1" reads as 0 and "-1" as
  // nothing.
  part = part.substr(0, part.find('-'));
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (!text::is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit in 64 bits, so "4294967296" is refused before the value could wrap.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Two installed extensions must be ranked whatever their manifests say, so a part that does not
// read still ranks, as 0.
std::vector<std::uint32_t> ranking_numbers(std::string_view version) {
  std::vector<std::uint32_t> numbers;
  for (const auto& number : version_numbers(version)) numbers.push_back(number.value_or(0));
  return numbers;
}

}  // namespace

std::optional<std::string> version_from_output(std::string_view output) {
  if (!text::is_valid_utf8(output)) return std::nullopt;
  for (std::string_view piece : text::split_at_white_space(output)) {
    if (text::is_ascii_digit(piece.front()) && piece.find('.') != std::string_view::npos)
      return std::string(piece);
  }
  return std::nullopt;
}

std::vector<std::optional<std::uint32_t>> version_numbers(std::string_view version) {
  std::vector<std::optional<std::uint32_t>> numbers;
  while (true) {
    const std::size_t dot = version.find('.');
    numbers.push_back(version_number(version.substr(0, dot)));
    // A text with no dot gives a single part; "" gives one part that does not read.
    if (dot == std::string_view::npos) return numbers;
    version.remove_prefix(dot + 1);
  }
}

bool version_is_higher(std::string_view candidate, std::string_view current) {
  // std::vector's < is lexicographic, so [2, 1] < [2, 1, 0] and [2, 0, 9] < [2, 0, 10].
  return ranking_numbers(current) < ranking_numbers(candidate);
}

}  // namespace connector::compatibility
