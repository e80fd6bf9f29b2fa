/*
 * Finds Claude Desktop's two data folders next to the configured one. resolve_desktop_paths calls
 * pick_desktop_data_dir once for each kind under the same parent. The picker lists that parent
 * only when the standard name is not a folder, and it keeps only the folders that
 * has_desktop_config accepts.
 */
#include "storage/operation_paths.h"

#include <system_error>

#include "text/utf8.h"

namespace connector::storage {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> pick_desktop_data_dir(const fs::path& parent,
                                                           DesktopDataDir which) {
  const bool threep = which == DesktopDataDir::THREEP;
  fs::path candidate = parent / (threep ? "Claude-3p" : "Claude");
  std::error_code ec;
  if (fs::is_directory(candidate, ec)) return candidate;

  std::vector<fs::path> kept;
  // If the parent cannot be listed, kept stays empty, so the standard name comes back instead of
  // an error.
  fs::directory_iterator it(parent, ec);
  if (!ec) {
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::path& entry = it->path();
      const std::string name = entry.filename().native();
      std::error_code kind_error;
      if (!fs::is_directory(entry, kind_error)) continue;
      if (!text::is_valid_utf8(name) || !name.starts_with("Claude")) continue;
      // The "-3p" test must match the kind asked for, so one listing gives two separate candidate
      // sets: "Claude-3p-x" only ever counts for THREEP, and "Claude-x" only for DATA.
      if ((name.find("-3p") != std::string::npos) != threep) continue;
      if (has_desktop_config(entry)) kept.push_back(entry);
    }
  }
  if (kept.size() == 1) return kept.front();
  // The fallback is the standard name even when it is no folder, so a successful result is never
  // an empty path.
  if (kept.empty()) return candidate;
  return std::unexpected(
      "检测到多个 Claude 桌面配置目录，无法确定正在使用的安装。请先确认客户端数据目录。");
}

bool has_desktop_config(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "claude_desktop_config.json", ec) ||
         fs::is_directory(folder / "configLibrary", ec);
}

std::expected<ClientPaths, std::string> resolve_desktop_paths(ClientPaths paths) {
  fs::path parent = paths.desktop_data_dir.parent_path();
  if (parent.empty()) return std::unexpected("Claude 数据目录无效。");
  auto data = pick_desktop_data_dir(parent, DesktopDataDir::DATA);
  if (!data) return std::unexpected(std::move(data.error()));
  auto threep = pick_desktop_data_dir(parent, DesktopDataDir::THREEP);
  if (!threep) return std::unexpected(std::move(threep.error()));
  // Both picks must succeed before either field changes, so a failure returns only a message and
  // no half-updated paths.
  paths.desktop_data_dir = *data;
  paths.desktop_threep_dir = *threep;
  return paths;
}

}  // namespace connector::storage
