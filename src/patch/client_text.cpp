#include "patch/client_text.h"

#include <cstdint>
#include <cstring>

namespace connector::patch {

namespace {

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t valid_utf8_prefix(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    // Client files are mostly ASCII: skip eight bytes at a time while no high bit is set.
    if (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      if ((word & HIGH_BITS) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char lead = data[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // RFC 3629, section 4: the well-formed sequences and the ranges of their second byte.
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return i;
    }
    if (i + length > size) return i;
    if (data[i + 1] < low || data[i + 1] > high) return i;
    for (std::size_t k = 2; k < length; ++k)
      if (!is_continuation(data[i + k])) return i;
    i += length;
  }
  return size;
}

std::expected<std::string_view, PatchError> decode_client_text(const std::filesystem::path& file,
                                                               std::string_view bytes) {
  const std::size_t valid = valid_utf8_prefix(bytes);
  if (valid == bytes.size()) return bytes;
  const std::string_view prefix = bytes.substr(0, valid);
  const LineColumn at = line_column_at(prefix, valid);
  return std::unexpected(PatchError{PatchError::Parse{file, at.line, at.column, "不是 UTF-8 文本"}});
}

LineColumn line_column_at(std::string_view text, std::size_t offset) {
  return json::line_column_at(text, offset);
}

}  // namespace connector::patch
