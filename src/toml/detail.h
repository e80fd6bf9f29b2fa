// Internal to the toml module, not part of its interface: helpers the reader shares with the
// document's lookup code and the renderer.
#pragma once

#include <array>
#include <string_view>

#include "text/ascii.h"
#include "toml/document.h"

namespace connector::toml::detail {

// A-Z a-z 0-9 - _, the characters of a bare key, by byte value, so that scanning a key costs one
// load per character.
inline constexpr auto BARE_KEY_CHARS = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    table[static_cast<std::size_t>(c)] =
        text::is_ascii_alphanumeric(byte) || byte == '-' || byte == '_';
  }
  return table;
}();

// `c` is a byte as 0 to 255, or -1 for the end of the text, which is no key character.
constexpr bool is_bare_key_char(int c) {
  return c >= 0 && c < 256 && BARE_KEY_CHARS[static_cast<std::size_t>(c)];
}

// Whether the name may be written without quotes.
constexpr bool is_bare_key(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!is_bare_key_char(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Appends an entry whose key the caller has just found absent, keeping the key index in step.
Entry& append_entry(Table& table, Entry&& entry);
InlineEntry& append_entry(InlineTable& table, InlineEntry&& entry);

// render_key, render_basic_string and render_value appending to `out`, so that the reader can
// compare a written form with the default one without allocating.
void append_key(std::string& out, std::string_view name);
void append_basic_string(std::string& out, std::string_view text);
void append_value(std::string& out, const Value& value);

}  // namespace connector::toml::detail
