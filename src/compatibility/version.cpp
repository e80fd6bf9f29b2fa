#include "compatibility/version.h"

#include <cstdint>
#include <vector>

#include "text/unicode.h"
#include "text/utf8.h"

namespace connector::compatibility {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::uint32_t numeric_part(std::string_view part) {
  part = part.substr(0, part.find('-'));
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    if (!is_ascii_digit(c)) return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

std::vector<std::uint32_t> numeric_parts(std::string_view version) {
  std::vector<std::uint32_t> parts;
  while (true) {
    const std::size_t dot = version.find('.');
    parts.push_back(numeric_part(version.substr(0, dot)));
    if (dot == std::string_view::npos) return parts;
    version.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<std::string> version_from_output(std::string_view output) {
  if (!text::is_valid_utf8(output)) return std::nullopt;
  for (std::string_view piece : text::split_at_white_space(output)) {
    if (is_ascii_digit(piece.front()) && piece.find('.') != std::string_view::npos)
      return std::string(piece);
  }
  return std::nullopt;
}

bool version_is_higher(std::string_view candidate, std::string_view current) {
  return numeric_parts(current) < numeric_parts(candidate);
}

}  // namespace connector::compatibility
