#include "patch/client_text.h"

#include "text/utf8.h"

namespace connector::patch {

std::size_t valid_utf8_prefix(std::string_view bytes) { return text::valid_utf8_prefix(bytes); }

std::expected<std::string_view, PatchError> decode_client_text(const std::filesystem::path& file,
                                                               std::string_view bytes) {
  const std::size_t valid = valid_utf8_prefix(bytes);
  if (valid == bytes.size()) return bytes;
  const std::string_view prefix = bytes.substr(0, valid);
  const LineColumn at = line_column_at(prefix, valid);
  return std::unexpected(
      PatchError{PatchError::Parse{file, at.line, at.column, "不是 UTF-8 文本"}});
}

LineColumn line_column_at(std::string_view text, std::size_t offset) {
  return json::line_column_at(text, offset);
}

}  // namespace connector::patch
