// The lock that keeps imports and restores of different processes of the tool apart: an exclusive,
// non-blocking lock on "write.lock" in the backup folder, held by a guard for the operation's run.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_system.h"
#include "storage/client_paths.h"

namespace connector::storage {

inline constexpr std::string_view IMPORT_LOCK_FILE_NAME = "write.lock";

// Holds the lock while it exists; closing the file releases it. Movable, not copyable.
class ImportLock {
 public:
  ImportLock(const ImportLock&) = delete;
  ImportLock& operator=(const ImportLock&) = delete;
  ImportLock(ImportLock&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), close_(std::move(other.close_)) {}
  ImportLock& operator=(ImportLock&&) = delete;
  ~ImportLock() {
    if (fd_ >= 0) close_(fd_);
  }

 private:
  friend std::expected<ImportLock, std::string> acquire_import_lock(const ClientPaths&,
                                                                    const platform::FileSystem&);
  ImportLock(int fd, std::function<void(int)> close) : fd_(fd), close_(std::move(close)) {}
  int fd_;
  std::function<void(int)> close_;
};

// What acquire_import_lock would refuse before it opens the lock, seen without creating anything:
// the backup folder (refuse_foreign_folder's messages; when it is missing, the folder messages of
// refuse_others_or_read_only_target for the folder it would be made in) and a "write.lock" that is
// a link (the link message) or another user's (other_users_file_refusal's messages: root's, left
// by an earlier run as root, is taken back with chown, any other user's is moved away),
// then a backup folder that could not be made or written (refuse_unwritable_folder's messages),
// and a "write.lock" that is not a file or that the user may not open for reading and writing:
//   "{} 不是普通文件，未修改任何配置。请将它移走后重试。"
//   "{} 无法读写，未修改任何配置。请先恢复它的读写权限（chmod u+rw {}）后重试。"
// (refuse_unreplaceable's messages in place of the last where the system keeps the file unchanged
// or it is append-only, which no open for writing passes)
[[nodiscard]] std::expected<void, std::string> refuse_unusable_lock(
    const ClientPaths& paths, const platform::FileSystem& fs = platform::file_system());

// Creates the backup folder when missing (looking again at the folder made), then locks its
// "write.lock" (created when missing, never written or deleted). Messages: those of
// refuse_unusable_lock and ensure_directory,
// "无法创建配置锁。" when the file cannot be opened,
// "另一个导入操作正在进行，请稍后重试。" when the lock is held.
[[nodiscard]] std::expected<ImportLock, std::string> acquire_import_lock(
    const ClientPaths& paths, const platform::FileSystem& fs = platform::file_system());

}  // namespace connector::storage
