/*
 * Reads one client file's bytes with POSIX calls. It refuses a symbolic link at the file or its
 * direct folder, treats a missing file as absent, and bounds the size both before and during the
 * read. The order is link check, then stat, then the read loop, then a UTF-8 check on the full
 * text.
 */
#include "vscode_config/client_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "patch/client_text.h"
#include "patch/patch_error.h"
#include "text/utf8.h"

namespace connector::vscode_config {

namespace {

// Uses lstat so the link itself is examined; a path that cannot be examined, such as a missing
// one, counts as not a link.
bool is_link(const std::filesystem::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string unreadable(const std::filesystem::path& path) {
  return "无法读取 " + patch::display_path(path) + "，请检查文件权限与 UTF-8 编码。";
}

}  // namespace

std::expected<std::optional<std::string>, std::string> read_client_file(
    const std::filesystem::path& path) {
  // Only the file and its direct folder are checked; a bare file name has an empty parent, which
  // is skipped.
  for (const auto& checked : {path, path.parent_path()}) {
    if (!checked.empty() && is_link(checked)) {
      return std::unexpected(patch::display_path(checked) + " 是符号链接，首版不会修改它。");
    }
  }
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    // Only a missing file is absent; every other stat failure is an error.
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected("无法读取 " + patch::display_path(path) + "。");
  }
  if (static_cast<std::uintmax_t>(info.st_size) > MAX_CONFIG_FILE_BYTES) {
    return std::unexpected(patch::display_path(path) + " 超过配置文件大小限制。");
  }

  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(unreadable(path));
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read cut short by a signal is retried; zero bytes means end of file.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0) return std::unexpected(unreadable(path));  // a folder ends here too (EISDIR)
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
    // The file may have grown since its size was checked.
    if (text.size() > MAX_CONFIG_FILE_BYTES) {
      ::close(fd);
      return std::unexpected(patch::display_path(path) + " 超过配置文件大小限制。");
    }
  }
  // The valid prefix must span the whole text, so one bad sequence anywhere rejects the file.
  if (text::valid_utf8_prefix(text) != text.size()) return std::unexpected(unreadable(path));
  return std::optional<std::string>(std::move(text));
}

}  // namespace connector::vscode_config
