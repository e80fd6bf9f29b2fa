/*
 * Checks that a client file's bytes are UTF-8. If they are not, it reports a parse error at the
 * line and column where the valid prefix ends, and otherwise hands the bytes back as a view.
 */
#include "patch/client_text.h"

#include "text/line_column.h"
#include "text/utf8.h"

namespace connector::patch {

std::expected<std::string_view, PatchError> decode_client_text(const std::filesystem::path& file,
                                                               std::string_view bytes) {
  const std::size_t valid = text::valid_utf8_prefix(bytes);
  if (valid == bytes.size()) return bytes;
  const std::string_view prefix = bytes.substr(0, valid);
  // The position is measured over the valid prefix only, at its end, so it points at the first bad
  // byte.
  const text::LineColumn at = text::line_column_at(prefix, valid);
  return std::unexpected(
      PatchError{PatchError::Parse{file, at.line, at.column, "不是 UTF-8 文本"}});
}

}  // namespace connector::patch
