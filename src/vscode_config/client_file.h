// Reading one client file under the tool's file-safety rules: a linked file or folder is refused,
// a missing file is absent rather than an error, and only UTF-8 text of at most 8 MiB is taken.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace connector::vscode_config {

// The largest client file that is read: 8 MiB. A file of exactly this size is read.
inline constexpr std::uintmax_t MAX_CONFIG_FILE_BYTES = 8 * 1024 * 1024;

// The file's exact text (a byte-order mark kept, line ends untouched), or nothing when the file
// does not exist. Messages, with the path in place of {}:
//   "{} 是符号链接，首版不会修改它。"              the file or its folder is a symbolic link
//   "无法读取 {}。"                                its metadata cannot be read
//   "{} 超过配置文件大小限制。"                    it is larger than MAX_CONFIG_FILE_BYTES
//   "无法读取 {}，请检查文件权限与 UTF-8 编码。"   it cannot be read, is a folder, or is not UTF-8
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_client_file(
    const std::filesystem::path& path);

}  // namespace connector::vscode_config
