// A file system that is the real one, except that the steps chosen by their number fail with EIO.
// The steps are the calls that read, create, write, sync, rename or delete; the cleanup of a
// discarded temporary file, directory listings, the lock and the attributes asked for are not
// steps (they are the real ones). Data is not forced to disk
// (sync only closes), which keeps runs over thousands of fault positions fast.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <set>

#include "platform/file_system.h"

namespace connector::test {

class FaultyFileSystem {
 public:
  explicit FaultyFileSystem(std::set<int> failing = {}) : failing_(std::move(failing)) {
    const platform::FileSystem& real = platform::file_system();
    fs_ = real;
    fs_.status = [this, real](
                     const std::filesystem::path& path,
                     platform::FollowLinks follow) -> platform::SysResult<platform::FileStatus> {
      // Only the metadata read that decides absence counts; link checks pass on failure anyway.
      if (follow == platform::FollowLinks::YES && fail()) return std::unexpected(EIO);
      return real.status(path, follow);
    };
    fs_.read_file = [this, real](const std::filesystem::path& path,
                                 std::size_t limit) -> platform::SysResult<std::string> {
      if (fail()) return std::unexpected(EIO);
      return real.read_file(path, limit);
    };
    fs_.create_directory = step(real.create_directory);
    fs_.create_temporary =
        [this, real](
            const std::filesystem::path& folder, std::string_view prefix,
            const platform::FileStatus* keep) -> platform::SysResult<platform::TemporaryFile> {
      if (fail()) return std::unexpected(EIO);
      return real.create_temporary(folder, prefix, keep);
    };
    fs_.write_temporary = [this, real](const platform::TemporaryFile& file,
                                       std::string_view bytes) -> platform::SysResult<void> {
      if (fail()) return std::unexpected(EIO);
      return real.write_temporary(file, bytes);
    };
    fs_.sync_temporary = [this](platform::TemporaryFile& file) -> platform::SysResult<void> {
      bool failed = fail();
      ::close(file.fd);
      file.fd = -1;
      if (failed) return std::unexpected(EIO);
      return {};
    };
    fs_.rename_temporary = [this, real](
                               const platform::TemporaryFile& file,
                               const std::filesystem::path& target) -> platform::SysResult<void> {
      if (fail()) return std::unexpected(EIO);
      return real.rename_temporary(file, target);
    };
    fs_.sync_directory = [this](const std::filesystem::path&) -> platform::SysResult<void> {
      if (fail()) return std::unexpected(EIO);
      return {};
    };
    fs_.remove_file = step(real.remove_file);
    fs_.remove_directory = step(real.remove_directory);
  }
  FaultyFileSystem(const FaultyFileSystem&) = delete;
  FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

  const platform::FileSystem& fs() const { return fs_; }
  // Steps taken so far.
  int steps() const { return next_; }
  // Whether a chosen step was reached and failed.
  bool any_failed() const { return failed_ > 0; }

 private:
  bool fail() {
    bool failing = failing_.contains(next_++);
    failed_ += failing ? 1 : 0;
    return failing;
  }
  std::function<platform::SysResult<void>(const std::filesystem::path&)> step(
      std::function<platform::SysResult<void>(const std::filesystem::path&)> real) {
    return [this, real](const std::filesystem::path& path) -> platform::SysResult<void> {
      if (fail()) return std::unexpected(EIO);
      return real(path);
    };
  }

  std::set<int> failing_;
  int next_ = 0;
  int failed_ = 0;
  platform::FileSystem fs_;
};

}  // namespace connector::test
