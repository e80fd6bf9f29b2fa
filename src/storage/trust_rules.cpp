/*
 * Decides whether the tool may write a path by walking it the way the system resolves it and
 * checking the owners and modes met on the way. walk_path resolves the path one part at a time and
 * records each folder an entry is looked up in. refuse_other_users_on_the_way judges those
 * lookups, and nearest_existing finds the folder that would hold a new entry.
 * refuse_others_or_read_only_target chains the checks for the holding folder, the way, the file's
 * owner and the file's mode, and stops at the first refusal. The message builders choose the
 * remedy by where the refused entry lies relative to the home.
 */
#include "storage/trust_rules.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>

#include "patch/patch_error.h"

namespace connector::storage {

namespace fs = std::filesystem;
using platform::FileType;

namespace {

constexpr std::uint32_t OWNER_BITS = 0700;
constexpr std::uint32_t OWNER_WRITE = 0200;
constexpr std::uint32_t OWNER_READ_WRITE = 0600;
constexpr std::uint32_t OTHERS_WRITE = 0002;
// Both bits must be set: the sticky bit and others' write bit.
constexpr std::uint32_t SHARED_STICKY = 01002;
// The user id of root.
constexpr std::uint32_t ROOT_USER = 0;
// The links the system follows on the way to one path before it gives up (ELOOP).
constexpr int MAX_LINKS = 40;

// A path whose status cannot be read counts as no link.
bool is_link(const fs::path& path, const platform::FileSystem& fs) {
  auto status = fs.status(path, platform::FollowLinks::NO);
  return status && status->type == FileType::SYMLINK;
}

// The path with "." and ".." resolved as written and no trailing separator.
fs::path normal_form(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  // For example, "a/b/" normalizes to "a/b/" with an empty filename, and this trims it to "a/b".
  // "/" has no relative path and stays as it is.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

// Whether `path` lies below `folder`, by their names.
bool lies_inside(const fs::path& path, const fs::path& folder) {
  const fs::path inner = normal_form(path);
  const fs::path outer = normal_form(folder);
  auto [outer_end, inner_at] =
      std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  // The comparison goes one component at a time. With outer "/home/u" and inner "/home/u/x", the
  // outer runs out while "x" is left, so the result is true. Equal paths give false. "/home/u2" is
  // not inside "/home/u" because "u2" differs from "u" as a whole component.
  return outer_end == outer.end() && inner_at != inner.end();
}

// The path with its links resolved; as written when that fails (it is then judged as written).
fs::path real_or_written(const fs::path& path, const platform::FileSystem& fs) {
  auto real = fs.real_path(path);
  // The fallback keeps the lexical normalization, so "." and ".." are still resolved by name.
  return real ? *real : normal_form(path);
}

// A part of a path still to be walked, and the link whose text it came from (empty: the path's
// own).
struct Part {
  fs::path name;
  fs::path from_link;
};

// The names of the parts left, "." and ".." resolved by name.
fs::path normal_rest(const fs::path& first, const std::deque<Part>& rest) {
  fs::path joined = first;
  for (const Part& part : rest) joined /= part.name;
  joined = joined.lexically_normal();
  // Parts that cancel out, such as "a" followed by "..", normalize to ".". That becomes empty,
  // meaning nothing lies below.
  return joined == "." ? fs::path() : normal_form(joined);
}

}  // namespace

// ENOTDIR counts as absent: a file in the way means the name cannot exist as written.
bool is_absent_error(int error) { return error == ENOENT || error == ENOTDIR; }

PathWalk walk_path(const fs::path& path, const platform::FileSystem& fs) {
  PathWalk walk;
  // An empty path gives a walk with an empty real path, which callers read as none found.
  if (path.empty()) return walk;
  fs::path at("/");
  if (!path.is_absolute()) {
    // A relative walk starts from the real current folder, so every recorded folder is a real
    // path.
    auto current = fs.real_path(".");
    if (!current) return walk;
    at = *current;
  }
  auto at_status = fs.status(at, platform::FollowLinks::YES);
  if (!at_status) return walk;
  std::deque<Part> parts;
  // relative_path drops the root, so an absolute path is walked from "/".
  for (const fs::path& name : path.relative_path()) parts.push_back({name, {}});
  // The counter covers the whole walk, not each link on its own, so links that lead into one
  // another add up toward MAX_LINKS.
  int links = 0;
  while (!parts.empty()) {
    Part part = std::move(parts.front());
    parts.pop_front();
    // Empty names come from a trailing separator ("a/" yields "a" and ""). They are skipped like
    // ".".
    if (part.name.empty() || part.name == ".") continue;
    if (part.name == "..") {
      // at always holds a real folder, with links already replaced, so its lexical parent is the
      // real parent. This is where the system's ".." goes after a link. The parent of "/" is "/".
      at = at.parent_path();
      at_status = fs.status(at, platform::FollowLinks::YES);
      if (!at_status) return walk;
      continue;
    }
    const fs::path entry = at / part.name;
    // The lookup is recorded before the entry is examined, so the folder of a missing or
    // unreachable entry is still judged.
    walk.lookups.push_back({at, *at_status, entry});
    auto status = fs.status(entry, platform::FollowLinks::NO);
    if (!status && is_absent_error(status.error())) {
      if (!part.from_link.empty()) {
        walk.broken_link = part.from_link;
        return walk;
      }
      // The folders the tool makes are no links, so what follows a missing part is resolved by
      // name, and a name ".." takes back may be there after all.
      const fs::path rest = normal_rest(part.name, parts);
      // For example, "missing/../x" gives the rest "x". Its first name is not "missing", so the
      // walk starts again from at with "x". "missing/.." gives an empty rest, so the walk ends at
      // at. "missing/y" keeps "missing" first, so the walk stops with below "missing/y".
      if (rest.empty() || *rest.begin() != part.name) {
        parts.clear();
        for (const fs::path& name : rest) parts.push_back({name, {}});
        continue;
      }
      walk.real = at;
      walk.status = *at_status;
      walk.below = rest;
      return walk;
    }
    if (!status) {
      // Hidden in a folder the user may not search: what decides is that folder.
      if (status.error() == EACCES) {
        walk.real = at;
        walk.status = *at_status;
        walk.below = normal_rest(part.name, parts);
      }
      return walk;
    }
    if (status->type == FileType::SYMLINK) {
      // The 41st link ends the walk and is reported as a loop.
      if (++links > MAX_LINKS) {
        walk.broken_link = entry;
        walk.loop = true;
        return walk;
      }
      auto text = fs.read_link(entry);
      if (!text) return walk;
      // Absolute link text restarts from "/". Relative text is followed from the folder that holds
      // the link, because at is left unchanged.
      if (text->is_absolute()) {
        at = "/";
        at_status = fs.status(at, platform::FollowLinks::YES);
        if (!at_status) return walk;
      }
      std::deque<Part> expanded;
      // Each part is tagged with its link, so a missing part reports that link as broken.
      for (const fs::path& name : text->relative_path()) expanded.push_back({name, entry});
      // The link's parts go in front of the remaining parts, so they are walked first, as the
      // system does.
      parts.insert(parts.begin(), expanded.begin(), expanded.end());
      continue;
    }
    if (status->type == FileType::DIRECTORY) {
      at = entry;
      at_status = *status;
      continue;
    }
    // A file ends the path; nothing can lie below it.
    walk.real = entry;
    walk.status = *status;
    // The empty first name keeps only the remaining parts, which would be below the file.
    walk.below = normal_rest({}, parts);
    return walk;
  }
  // All parts are used up here, so at is the real path of the whole path and nothing lies below.
  walk.real = at;
  walk.status = *at_status;
  return walk;
}

fs::path real_path_of(const PathWalk& walk) {
  // Joining an empty below would add a trailing separator ("/a" / "" gives "/a/"), so the real
  // path is returned alone.
  if (walk.real.empty() || walk.below.empty()) return walk.real;
  return walk.real / walk.below;
}

NearestExisting nearest_existing(const fs::path& path, const platform::FileSystem& fs) {
  NearestExisting found;
  for (fs::path at = path; !at.empty(); at = at.parent_path()) {
    auto status = fs.status(at, platform::FollowLinks::YES);
    if (status) {
      found.path = at;
      found.status = *status;
      break;
    }
    // EACCES moves the walk on to the next parent without recording a missing part. Any other
    // error stops with path left empty.
    if (is_absent_error(status.error()))
      found.missing.push_back(at);
    else if (status.error() != EACCES)
      break;
    // "/" is its own parent, so this ends the climb there. A relative path ends instead when
    // parent_path becomes empty.
    if (at == at.parent_path()) break;
  }
  return found;
}

std::string shown(const fs::path& path) { return patch::display_path(path); }

std::string symlink_refusal(const fs::path& path) {
  return shown(path) + " 是符号链接，首版不会修改它。";
}

std::expected<void, std::string> refuse_symlink(const fs::path& path,
                                                const platform::FileSystem& fs) {
  if (is_link(path, fs)) return std::unexpected(symlink_refusal(path));
  // The system takes "." and ".." after the link before them: "link/." is the link's target, and
  // "folder/link/.." leaves through the link.
  fs::path walked;
  for (const fs::path& part : path) {
    // walked is tested before ".." is appended. With "folder/link/..", the check is made on
    // "folder/link".
    if (part == ".." && is_link(walked, fs)) return std::unexpected(symlink_refusal(walked));
    walked /= part;
  }
  fs::path resolved = normal_form(path);
  // For example, "link/." normalizes to "link", which is then tested itself.
  if (resolved != path && is_link(resolved, fs)) return std::unexpected(symlink_refusal(resolved));
  return {};
}

std::expected<void, std::string> refuse_broken_link(const PathWalk& walk) {
  if (walk.broken_link.empty()) return {};
  return std::unexpected(shown(walk.broken_link) +
                         (walk.loop ? " 是循环的符号链接" : " 是指向不存在位置的符号链接") +
                         "，未修改任何配置。请修正或删除该链接后重试。");
}

bool is_shared_folder(const platform::FileStatus& folder) {
  // Masking with SHARED_STICKY and comparing to it requires both bits. A sticky, world-writable
  // folder owned by anyone but root does not count as shared.
  return (folder.mode & SHARED_STICKY) == SHARED_STICKY && folder.owner == ROOT_USER;
}

std::string writable_by_others_refusal(const fs::path& folder) {
  return shown(folder) +
         " 可被其他用户写入，未修改任何配置。请先收回其他用户对该目录的写权限（chmod o-w " +
         shown(folder) + "）后重试。";
}

std::expected<void, std::string> refuse_other_users_folder(const fs::path& path,
                                                           const fs::path& home,
                                                           const platform::FileSystem& fs) {
  // Anything but a folder makes the creation fail on its own.
  const NearestExisting nearest = nearest_existing(path.parent_path(), fs);
  // When nearest_existing finds nothing, or finds a non-folder, the path passes here.
  if (!nearest.path.empty() && nearest.status.type == FileType::DIRECTORY &&
      nearest.status.owner != fs.effective_user() && !is_shared_folder(nearest.status))
    return std::unexpected(other_users_folder_refusal(nearest.path, home, fs));
  return {};
}

std::expected<void, std::string> refuse_other_users_on_the_way(const fs::path& path,
                                                               const fs::path& home,
                                                               const platform::FileSystem& fs) {
  const PathWalk walk = walk_path(path, fs);
  if (auto refused = refuse_broken_link(walk); !refused) return refused;
  // The home is resolved the same way as the lookups, so its real path can be compared with their
  // real entries.
  const fs::path real_home = home.empty() ? fs::path() : real_path_of(walk_path(home, fs));
  // The lookups are judged innermost first, so the folder named in a refusal is the one closest to
  // the target.
  for (auto lookup = walk.lookups.rbegin(); lookup != walk.lookups.rend(); ++lookup) {
    // The way to the home is the system's; anything else its folders hold is not.
    if (!real_home.empty() && (lookup->entry == real_home || lies_inside(real_home, lookup->entry)))
      continue;
    if (auto refused = refuse_folder_on_the_way(lookup->folder, lookup->status, home, fs); !refused)
      return refused;
  }
  return {};
}

std::expected<void, std::string> refuse_folder_on_the_way(const fs::path& folder,
                                                          const platform::FileStatus& status,
                                                          const fs::path& home,
                                                          const platform::FileSystem& fs) {
  // Root's folders pass on the way, so only other non-root owners are refused.
  if (status.owner != fs.effective_user() && status.owner != ROOT_USER)
    return std::unexpected(other_users_folder_refusal(folder, home, fs));
  // Only others' write bit is tested; the group's write bit is not.
  if ((status.mode & OTHERS_WRITE) != 0 && !is_shared_folder(status))
    return std::unexpected(writable_by_others_refusal(folder));
  return {};
}

std::expected<void, std::string> refuse_other_users_file(const fs::path& path,
                                                         const platform::FileSystem& fs) {
  auto status = fs.status(path, platform::FollowLinks::NO);
  // Only a regular file is judged. A folder, a link or a missing path passes.
  if (status && status->type == FileType::REGULAR && status->owner != fs.effective_user())
    return std::unexpected(other_users_file_refusal(path, fs));
  return {};
}

std::string other_users_folder_refusal(const fs::path& folder, const fs::path& home,
                                       const platform::FileSystem& fs) {
  // The folder is named by its real path, so the remedy points at the folder actually owned by
  // someone else.
  const fs::path real = real_or_written(folder, fs);
  auto status = fs.status(real, platform::FollowLinks::YES);
  // Without a home, or when the folder's status cannot be read, the message falls through to the
  // generic remedy.
  if (!home.empty() && status) {
    const fs::path real_home = real_or_written(home, fs);
    auto home_status = fs.status(real_home, platform::FollowLinks::YES);
    if (lies_inside(real, real_home) && home_status && home_status->owner == fs.effective_user()) {
      // "chown -R" on root's folder would also hand over another user's folder below it.
      fs::path outermost = real;
      std::optional<fs::path> planted;
      if (status->owner != ROOT_USER) planted = real;
      // The climb stops below the home, because the home does not lie inside itself. It also stops
      // at the first folder owned by the user, or one whose status fails. With /home/u/a/b where a
      // and b are root's, outermost becomes /home/u/a and planted stays empty, so "chown -R" is
      // suggested on a. If a were another user's, planted would be a.
      for (fs::path up = real.parent_path(); lies_inside(up, real_home); up = up.parent_path()) {
        auto above = fs.status(up, platform::FollowLinks::YES);
        if (!above || above->owner == fs.effective_user()) break;
        outermost = up;
        if (above->owner != ROOT_USER) planted = up;
      }
      if (planted)
        return shown(*planted) + " 属于其他用户，未修改任何配置。请确认来源并将该目录移走后重试。";
      return shown(outermost) +
             " 属于其他用户，未修改任何配置。请先将该目录及其中文件的所有者改为当前用户（chown "
             "-R）后重试。";
    }
  }
  return shown(real) + " 属于其他用户，未修改任何配置。请以该目录的所有者运行本工具后重试。";
}

std::string other_users_file_refusal(const fs::path& path, const platform::FileSystem& fs) {
  // The link is not followed, so the owner of the entry itself decides which remedy is shown.
  if (belongs_to_root(path, fs))
    return shown(path) +
           " 属于其他用户，未修改任何配置。请先将它的所有者改为当前用户（chown）后重试。";
  return shown(path) + " 属于其他用户，未修改任何配置。请确认来源并将它移走后重试。";
}

bool belongs_to_root(const fs::path& path, const platform::FileSystem& fs) {
  auto status = fs.status(path, platform::FollowLinks::NO);
  return status && status->owner == ROOT_USER;
}

std::string no_read_write_refusal(const fs::path& path) {
  return shown(path) + " 无法读写，未修改任何配置。请先恢复它的读写权限（chmod u+rw " +
         shown(path) + "）后重试。";
}

std::expected<void, std::string> refuse_read_only_file(const fs::path& path,
                                                       const platform::FileStatus& status) {
  // Both bits are tested first. Mode 0000 matches here, and the write-only test below would match
  // it too. Mode 0400 skips this test and gets the read-only message.
  if (status.type == FileType::REGULAR && (status.mode & OWNER_READ_WRITE) == 0)
    return std::unexpected(no_read_write_refusal(path));
  if (status.type == FileType::REGULAR && (status.mode & OWNER_WRITE) == 0)
    return std::unexpected(shown(path) +
                           " 是只读文件，未修改任何配置。如需写入，请先恢复它的写权限（chmod "
                           "u+w）后重试。");
  return {};
}

// For example, 0644 becomes 0600 and 04755 becomes 0700. Bits above the owner's three are dropped
// as well.
std::uint32_t owner_only_mode(std::uint32_t mode) { return mode & OWNER_BITS; }

std::expected<void, std::string> refuse_others_or_read_only_target(const fs::path& path,
                                                                   const fs::path& home,
                                                                   const platform::FileSystem& fs) {
  if (auto refused = refuse_other_users_folder(path, home, fs); !refused) return refused;
  if (auto refused = refuse_other_users_on_the_way(path, home, fs); !refused) return refused;
  if (auto refused = refuse_other_users_file(path, fs); !refused) return refused;
  // The mode rule applies only when the entry exists. A missing file passes.
  if (auto status = fs.status(path, platform::FollowLinks::NO); status)
    return refuse_read_only_file(path, *status);
  return {};
}

}  // namespace connector::storage
