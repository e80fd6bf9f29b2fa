// The last step of writing a client file: a temporary file moved over the target.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace connector::patch {

// Turns the outcome of moving `temporary` over `target` into the user's message. On success
// nothing more happens; on failure the temporary file is removed and the message is
// "无法替换 {target}，请关闭占用文件的程序后重试。".
[[nodiscard]] std::expected<void, std::string> replace_file_error(std::error_code move_error,
                                                                  const std::filesystem::path& temporary,
                                                                  const std::filesystem::path& target);

}  // namespace connector::patch
