// The file-system steps that guarded reads, atomic replacement, the import lock, the import
// transaction and restore are made of, as replaceable functions: the Linux implementation fills
// them for the program, and tests wrap it to make any single step fail. Every failure is the
// operating system's error number; the callers turn it into the user's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace connector::platform {

enum class FileType { REGULAR, DIRECTORY, SYMLINK, OTHER };

struct FileStatus {
  FileType type = FileType::OTHER;
  std::uintmax_t size = 0;
  std::int64_t modified_secs = 0;  // whole seconds since the Unix epoch (may be negative)
  std::uint32_t mode = 0;          // permission bits (07777)
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uintmax_t links = 0;  // the number of names (hard links) the entry has
  // Together the entry's identity: two names of one file show the same pair.
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
};

// A temporary file being written: open until it is synced.
struct TemporaryFile {
  int fd = -1;
  std::filesystem::path path;
};

// What the system keeps of an existing entry that decides whether it may be replaced, beyond its
// mode and owner. A flag the file system does not keep reads as unset.
struct FileAttributes {
  bool immutable = false;              // "chattr +i": not to be changed, renamed over or removed
  bool append_only = false;            // "chattr +a": only to be appended to
  bool mount_point = false;            // something is mounted on it, so it cannot be renamed over
  bool read_only_file_system = false;  // its file system is mounted read-only
};

// Whether a status is of what a symbolic link points to, or of the link itself.
enum class FollowLinks { NO, YES };

// What the running user means to do with an existing entry: make, replace and remove entries in a
// folder (write and search), or open a file for reading and writing.
enum class Access { CHANGE_FOLDER, READ_WRITE };

template <typename T>
using SysResult = std::expected<T, int>;  // the error is an errno value

struct FileSystem {
  // Metadata of the path itself (FollowLinks::NO) or of what it points to.
  std::function<SysResult<FileStatus>(const std::filesystem::path&, FollowLinks)> status;
  // The whole content of a regular file, opened without following a final link and without
  // blocking (ELOOP for a link; EINVAL for anything but a regular file; EFBIG when it holds more
  // than `limit` bytes).
  std::function<SysResult<std::string>(const std::filesystem::path&, std::size_t limit)> read_file;
  // Creates one folder, readable, writable and searchable by its owner only whatever the umask
  // (EEXIST when something is there).
  std::function<SysResult<void>(const std::filesystem::path&)> create_directory;
  // A new, uniquely named file in `folder` whose name begins with `prefix`, readable and writable
  // by its owner only whatever the umask; with `keep`, it takes those permission bits (and the
  // owner, when the process may set it).
  std::function<SysResult<TemporaryFile>(const std::filesystem::path& folder,
                                         std::string_view prefix, const FileStatus* keep)>
      create_temporary;
  std::function<SysResult<void>(const TemporaryFile&, std::string_view bytes)> write_temporary;
  // Forces the data to stable storage and closes the file.
  std::function<SysResult<void>(TemporaryFile&)> sync_temporary;
  // Moves the temporary file over `target`, replacing it in one step.
  std::function<SysResult<void>(const TemporaryFile&, const std::filesystem::path& target)>
      rename_temporary;
  // Closes and deletes a temporary file that will not be used; never fails.
  std::function<void(TemporaryFile&)> discard_temporary;
  // Forces a folder's entries (a rename into it) to stable storage.
  std::function<SysResult<void>(const std::filesystem::path&)> sync_directory;
  std::function<SysResult<void>(const std::filesystem::path&)> remove_file;
  // Deletes an empty folder (ENOTEMPTY when something is in it).
  std::function<SysResult<void>(const std::filesystem::path&)> remove_directory;
  // The names in a folder, without "." and "..".
  std::function<SysResult<std::vector<std::string>>(const std::filesystem::path&)> list_directory;
  // Opens a lock file for reading and writing: created readable and writable by its owner only
  // (whatever the umask) when missing, never truncated, a link not followed.
  std::function<SysResult<int>(const std::filesystem::path&)> open_lock_file;
  // The same for a lock file that exists, never creating it (ENOENT when it is missing).
  std::function<SysResult<int>(const std::filesystem::path&)> open_existing_lock_file;
  // An exclusive lock on the open file, without waiting; released when the file is closed.
  std::function<SysResult<void>(int fd)> try_lock;
  std::function<void(int fd)> close_file;
  // The user the process acts as: the owner its own files must have.
  std::function<std::uint32_t()> effective_user;
  // Whether the system would let the user the process acts as do that now (root may do it in a
  // folder whatever its mode).
  std::function<bool(const std::filesystem::path&, Access)> allows;
  // The attributes of an existing entry, a final link not followed: its flags where the file
  // system keeps them, whether it is a mount point and whether its file system is read-only.
  std::function<SysResult<FileAttributes>(const std::filesystem::path&)> attributes;
  // The path of an existing entry with every link, "." and ".." on its way resolved.
  std::function<SysResult<std::filesystem::path>(const std::filesystem::path&)> real_path;
  // The text of a symbolic link, as its maker wrote it (EINVAL for anything but a link).
  std::function<SysResult<std::filesystem::path>(const std::filesystem::path&)> read_link;
};

// The real file system of this machine.
const FileSystem& file_system();

}  // namespace connector::platform
