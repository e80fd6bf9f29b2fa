/*
 * Turns the outcome of moving a temporary file over a client file into a result. A failure removes
 * the temporary file and gives the user's message.
 */
#include "patch/file_replace.h"

#include "patch/patch_error.h"

namespace connector::patch {

std::expected<void, std::string> replace_file_error(std::error_code move_error,
                                                    const std::filesystem::path& temporary,
                                                    const std::filesystem::path& target) {
  if (!move_error) return {};
  // Errors from the cleanup go into `ignored`, so a failed removal never replaces the move's
  // message.
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return std::unexpected("无法替换 " + display_path(target) + "，请关闭占用文件的程序后重试。");
}

}  // namespace connector::patch
