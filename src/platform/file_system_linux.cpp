/*
 * Fills the FileSystem table with Linux system calls: each fallible function returns the errno of
 * its first failing step, and file_system() binds them once into a static table. Folders,
 * temporary files and lock files made here get their owner-only bits by an explicit chmod after
 * creation, because the umask can take bits from the creation mode. A failed step after creation
 * removes what it just made. Reads, flag queries and lock opens do not follow a final symbolic
 * link, and opens of entries of unknown kind use O_NONBLOCK.
 */
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_system.h"

namespace connector::platform {

namespace fs = std::filesystem;

namespace {

FileStatus to_status(const struct stat& info) {
  FileStatus status;
  // Devices, pipes and sockets match none of these tests and keep the default OTHER.
  if (S_ISREG(info.st_mode))
    status.type = FileType::REGULAR;
  else if (S_ISDIR(info.st_mode))
    status.type = FileType::DIRECTORY;
  else if (S_ISLNK(info.st_mode))
    status.type = FileType::SYMLINK;
  status.size = static_cast<std::uintmax_t>(info.st_size);
  status.modified_secs = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  // Keeps the permission bits with setuid, setgid and sticky, and drops the file-type bits.
  status.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  status.owner = info.st_uid;
  status.group = info.st_gid;
  status.links = static_cast<std::uintmax_t>(info.st_nlink);
  status.device = static_cast<std::uintmax_t>(info.st_dev);
  status.inode = static_cast<std::uintmax_t>(info.st_ino);
  return status;
}

SysResult<FileStatus> status(const fs::path& path, FollowLinks follow) {
  struct stat info;
  // stat reports what a final link points to; lstat reports the link itself.
  int rc = follow == FollowLinks::YES ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (rc != 0) return std::unexpected(errno);
  return to_status(info);
}

SysResult<std::string> read_file(const fs::path& path, std::size_t limit) {
  // Non-blocking, so that a named pipe put in the file's place cannot hold the caller.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  // A folder yields EISDIR, any other entry that is not a regular file EINVAL.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  }
  // The size at open time is checked first, so an oversized file fails before any read: with limit
  // 1000 and st_size 1001 the result is EFBIG.
  if (static_cast<std::uintmax_t>(info.st_size) > limit) {
    ::close(fd);
    return std::unexpected(EFBIG);
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried and does not count as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return std::unexpected(error);
    }
    // A read of zero bytes means end of file.
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // The file may have grown since its size was checked.
    if (text.size() > limit) {
      ::close(fd);
      return std::unexpected(EFBIG);
    }
  }
  ::close(fd);
  return text;
}

SysResult<void> create_directory(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return std::unexpected(errno);
  // The umask may have taken bits the tool needs to use the folder; it was made just now, so the
  // name is still the one made.
  if (::chmod(path.c_str(), 0700) != 0) {
    int error = errno;
    ::rmdir(path.c_str());
    return std::unexpected(error);
  }
  return {};
}

SysResult<TemporaryFile> create_temporary(const fs::path& folder, std::string_view prefix,
                                          const FileStatus* keep) {
  // mkostemp replaces the six trailing X characters in place, so afterwards `name` holds the
  // created file's real path.
  std::string name = (folder / prefix).string() + "XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);  // created 0600
  if (fd < 0) return std::unexpected(errno);
  TemporaryFile file{fd, fs::path(name)};
  if (!keep && ::fchmod(fd, 0600) != 0) {  // the umask may have taken the owner's bits
    int error = errno;
    ::close(fd);
    ::unlink(name.c_str());
    return std::unexpected(error);
  }
  // fchmod runs after fchown, so mode bits that a change of owner may clear are set again.
  if (keep) {
    // Only a process allowed to give the file away can keep the owner; otherwise it stays ours.
    if (::fchown(fd, keep->owner, keep->group) != 0 && errno != EPERM) {
      int error = errno;
      ::close(fd);
      ::unlink(name.c_str());
      return std::unexpected(error);
    }
    if (::fchmod(fd, static_cast<mode_t>(keep->mode & 07777)) != 0) {
      int error = errno;
      ::close(fd);
      ::unlink(name.c_str());
      return std::unexpected(error);
    }
  }
  return file;
}

SysResult<void> write_temporary(const TemporaryFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(file.fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    // A short write drops the bytes already written and the loop writes the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

SysResult<void> sync_temporary(TemporaryFile& file) {
  // The fsync error wins; a close error is reported only when fsync succeeded.
  int error = ::fsync(file.fd) == 0 ? 0 : errno;
  if (::close(file.fd) != 0 && error == 0) error = errno;
  // Marking the descriptor closed whatever happened lets discard_temporary later unlink the file
  // without closing the descriptor a second time.
  file.fd = -1;
  if (error != 0) return std::unexpected(error);
  return {};
}

SysResult<void> rename_temporary(const TemporaryFile& file, const fs::path& target) {
  // rename(2) replaces an existing target in one step only within one file system; across file
  // systems it fails with EXDEV.
  if (::rename(file.path.c_str(), target.c_str()) != 0) return std::unexpected(errno);
  return {};
}

void discard_temporary(TemporaryFile& file) {
  // Closes only a descriptor still open, so after sync_temporary only the unlink happens; the
  // unlink's result is ignored.
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  ::unlink(file.path.c_str());
}

SysResult<void> sync_directory(const fs::path& path) {
  // O_DIRECTORY makes the open fail with ENOTDIR for anything but a folder; fsync on the folder
  // makes renames into it durable.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (error != 0) return std::unexpected(error);
  return {};
}

SysResult<void> remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(errno);
  return {};
}

SysResult<void> remove_directory(const fs::path& path) {
  if (::rmdir(path.c_str()) != 0) return std::unexpected(errno);
  return {};
}

SysResult<std::vector<std::string>> list_directory(const fs::path& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return std::unexpected(errno);
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

SysResult<int> open_existing_lock_file(const fs::path& path) {
  // With O_NOFOLLOW a final symbolic link fails with ELOOP instead of being opened.
  int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  return fd;
}

SysResult<int> open_lock_file(const fs::path& path) {
  // O_EXCL joins the existence check and the creation in one step: an existing file falls back to
  // a plain open, so only a file made by this call gets the chmod, and only such a file is
  // unlinked when the chmod fails.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) return open_existing_lock_file(path);
  if (fd < 0) return std::unexpected(errno);
  // Made just now: the umask may have taken the owner's bits, which the next run needs.
  if (::fchmod(fd, 0600) != 0) {
    int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return std::unexpected(error);
  }
  return fd;
}

SysResult<void> try_lock(int fd) {
  // With LOCK_NB a lock held through another open file fails at once with EWOULDBLOCK instead of
  // waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return std::unexpected(errno);
  return {};
}

void close_file(int fd) { ::close(fd); }

std::uint32_t effective_user() { return static_cast<std::uint32_t>(::geteuid()); }

bool allows(const fs::path& path, Access access) {
  // Changing a folder's entries needs write and search permission; using a file needs read and
  // write permission.
  const int mode = access == Access::CHANGE_FOLDER ? W_OK | X_OK : R_OK | W_OK;
  // AT_EACCESS checks with the effective user and group, the same user that effective_user
  // reports.
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// The flags through the ioctl that chattr uses, where the entry can be opened without blocking;
// else those statx reports (a file system may keep them without answering the ioctl).
void read_flags(const fs::path& path, const struct statx& info, FileAttributes& attributes) {
  // Only regular files and folders are opened for the ioctl; other kinds go straight to the statx
  // answer.
  const bool openable = S_ISREG(info.stx_mode) || S_ISDIR(info.stx_mode);
  int fd = openable
               ? ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
               : -1;
  if (fd >= 0) {
    int flags = 0;
    const bool answered = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (answered) {
      attributes.immutable = (flags & FS_IMMUTABLE_FL) != 0;
      attributes.append_only = (flags & FS_APPEND_FL) != 0;
      return;
    }
  }
  // A flag counts only when stx_attributes_mask says the kernel reports it and stx_attributes has
  // it set, so a flag the kernel does not report reads as unset.
  const auto has = [&](std::uint64_t attribute) {
    return (info.stx_attributes_mask & attribute) != 0 && (info.stx_attributes & attribute) != 0;
  };
  attributes.immutable = has(STATX_ATTR_IMMUTABLE);
  attributes.append_only = has(STATX_ATTR_APPEND);
}

SysResult<FileAttributes> attributes(const fs::path& path) {
  struct statx info;
  // AT_SYMLINK_NOFOLLOW describes a final link itself, not what it points to.
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE, &info) != 0)
    return std::unexpected(errno);
  FileAttributes attributes;
  read_flags(path, info, attributes);
  // When the kernel reports the mount-root bit, that bit answers directly.
  if ((info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    attributes.mount_point = (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  } else {
    // An older kernel: a mount of another file system shows as another device than its folder's.
    struct stat own, folder;
    // For a bare name with no folder part, parent_path is empty, the stat fails and the entry
    // counts as no mount point.
    attributes.mount_point = ::lstat(path.c_str(), &own) == 0 &&
                             ::stat(path.parent_path().c_str(), &folder) == 0 &&
                             own.st_dev != folder.st_dev;
  }
  struct statvfs volume;
  // A failed statvfs counts as a writable file system; unlike the statx above, statvfs follows a
  // final link.
  attributes.read_only_file_system =
      ::statvfs(path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
  return attributes;
}

SysResult<fs::path> real_path(const fs::path& path) {
  // With a null buffer realpath allocates the result, which is copied into the path and then
  // released with free.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(errno);
  fs::path result(resolved);
  std::free(resolved);
  return result;
}

SysResult<fs::path> read_link(const fs::path& path) {
  // readlink neither adds a terminating zero nor reports cutting the text short, so a result that
  // fills the whole buffer may be cut.
  std::string text(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    if (length < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return fs::path(std::move(text));
    }
    // A link text of 256 bytes fills the 256-byte buffer, so the buffer grows to 512 and the read
    // repeats until the text is shorter than the buffer.
    text.resize(text.size() * 2);
  }
}

}  // namespace

const FileSystem& file_system() {
  // Aggregate initialization is positional, so these functions must keep the order in which
  // FileSystem declares its members.
  static const FileSystem real{status,           read_file,
                               create_directory, create_temporary,
                               write_temporary,  sync_temporary,
                               rename_temporary, discard_temporary,
                               sync_directory,   remove_file,
                               remove_directory, list_directory,
                               open_lock_file,   open_existing_lock_file,
                               try_lock,         close_file,
                               effective_user,   allows,
                               attributes,       real_path,
                               read_link};
  return real;
}

}  // namespace connector::platform
