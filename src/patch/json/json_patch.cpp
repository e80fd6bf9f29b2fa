/*
 * Applies a JsonPatch to a JSON client file. The bytes are checked as UTF-8, the byte-order mark
 * is set aside, and the text is parsed unless it is white space only. The patch's lists then run
 * on the root object in order: match removals, removals, sets then set_if_absent, and
 * remove_if_equal. Finally the document is re-printed in the file's detected layout. Absent or
 * white-space-only content starts from an empty object with the default style. The walk helpers
 * return the object at a key path, either giving null at a missing key or creating empty objects,
 * and name the keys up to a value that is not an object.
 */
#include "patch/json/json_patch.h"

#include <utility>
#include <vector>

#include "json/reader.h"
#include "patch/client_text.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace connector::patch {

namespace {

// Requires a non-empty path; apply_json_patch checks every path with check_patch_paths before any
// entry is applied.
std::span<const std::string> parent_of(const KeyPath& path) {
  return std::span<const std::string>(path).first(path.size() - 1);
}

// Removes the keys in one pass when there are several, since each single removal shifts the
// members after it.
void remove_keys(json::Object& object, const std::vector<std::string>& keys) {
  // A single key is erased directly rather than rebuilding the object.
  if (keys.size() == 1) {
    object.erase(keys.front());
    return;
  }
  json::Object kept;
  // Every key in `keys` was collected from this object, so the subtraction cannot underflow.
  kept.reserve(object.size() - keys.size());
  // One forward index suffices because the keys were gathered by walking this same object. For
  // example, members a, b, c with keys [a, c] leave only b.
  std::size_t next = 0;  // keys are in the object's order
  for (auto& [key, value] : object) {
    if (next < keys.size() && key == keys[next]) {
      ++next;
      continue;
    }
    // Members are moved out of `object`, which is overwritten just below, so the moved-from values
    // are never read.
    kept.set(std::move(key), std::move(value));
  }
  object = std::move(kept);
}

[[nodiscard]] std::expected<void, PatchError> apply_match_removals(
    const JsonPatch& patch, const std::filesystem::path& file, json::Value& root,
    const KeyPathSet& set_paths) {
  for (const MatchRemoval& rule : patch.match_removals) {
    auto container = json_walk_existing(file, root, rule.path);
    if (!container) return std::unexpected(std::move(container.error()));
    // A missing container has nothing to remove and is not an error.
    if (*container == nullptr) continue;
    const KeyRemovalFilter filter = json_key_removal_filter(rule, set_paths);
    // Keys are collected first so that the object is not changed while it is being iterated.
    std::vector<std::string> doomed;
    for (const auto& [key, value] : **container) {
      if (filter(key)) doomed.push_back(key);
    }
    if (!doomed.empty()) remove_keys(**container, doomed);
  }
  return {};
}

[[nodiscard]] std::expected<void, PatchError> apply_removals(const JsonPatch& patch,
                                                             const std::filesystem::path& file,
                                                             json::Value& root,
                                                             const KeyPathSet& set_paths) {
  for (const KeyPath& path : patch.removals) {
    // A path that `sets` also names is skipped, so the set value survives however the lists are
    // ordered.
    if (set_paths.contains(path)) continue;
    auto parent = json_walk_existing(file, root, parent_of(path));
    if (!parent) return std::unexpected(std::move(parent.error()));
    // A missing parent means the key is already absent.
    if (*parent != nullptr) (*parent)->erase(path.back());
  }
  return {};
}

[[nodiscard]] std::expected<void, PatchError> apply_sets(const JsonPatch& patch,
                                                         const std::filesystem::path& file,
                                                         json::Value& root) {
  for (const PathValue<json::Value>& entry : patch.sets) {
    // Missing parent objects are created; an existing step that is not an object yields a
    // NotContainer error.
    auto parent = json_walk_or_create(file, root, parent_of(entry.path));
    if (!parent) return std::unexpected(std::move(parent.error()));
    (*parent)->set(entry.path.back(), entry.value);
  }
  for (const PathValue<json::Value>& entry : patch.set_if_absent) {
    auto parent = json_walk_or_create(file, root, parent_of(entry.path));
    if (!parent) return std::unexpected(std::move(parent.error()));
    // An existing key keeps its value, whatever its type, including null.
    if (!(*parent)->contains(entry.path.back())) (*parent)->set(entry.path.back(), entry.value);
  }
  return {};
}

[[nodiscard]] std::expected<void, PatchError> apply_removals_if_equal(
    const JsonPatch& patch, const std::filesystem::path& file, json::Value& root,
    const KeyPathSet& set_paths) {
  for (const PathValues<json::Value>& entry : patch.remove_if_equal) {
    // Paths in `sets` are skipped, so this never undoes a set, though it can remove a value that
    // set_if_absent just wrote.
    if (set_paths.contains(entry.path)) continue;
    auto parent = json_walk_existing(file, root, parent_of(entry.path));
    if (!parent) return std::unexpected(std::move(parent.error()));
    if (*parent == nullptr) continue;
    const json::Value* current = (*parent)->find(entry.path.back());
    if (current == nullptr) continue;
    for (const json::Value& candidate : entry.values) {
      // The first candidate equal to the current value removes the key; later candidates are not
      // compared.
      if (*current == candidate) {
        (*parent)->erase(entry.path.back());
        break;
      }
    }
  }
  return {};
}

[[nodiscard]] std::expected<void, PatchError> apply_to_document(const JsonPatch& patch,
                                                                const std::filesystem::path& file,
                                                                json::Value& root) {
  // The spared paths are computed once, from `sets` only, and shared by both removal passes and
  // the match removals.
  const KeyPathSet paths = set_paths(patch);
  // The first failing step returns its error at once; the root keeps the edits that earlier steps
  // already made.
  if (auto done = apply_match_removals(patch, file, root, paths); !done) return done;
  if (auto done = apply_removals(patch, file, root, paths); !done) return done;
  if (auto done = apply_sets(patch, file, root); !done) return done;
  return apply_removals_if_equal(patch, file, root, paths);
}

}  // namespace

std::expected<json::Object*, PatchError> json_walk_existing(const std::filesystem::path& file,
                                                            json::Value& root,
                                                            std::span<const std::string> path) {
  json::Object* current = root.if_object();
  // The root itself not being an object is reported with an empty key path.
  if (current == nullptr) return std::unexpected(json_not_object_error(file, path, 0));
  for (std::size_t i = 0; i < path.size(); ++i) {
    json::Value* next = current->find(path[i]);
    // A missing key gives success with null, which callers treat as nothing to do.
    if (next == nullptr) return nullptr;
    current = next->if_object();
    // The error names the keys through the value that is not an object. For example, path [a, b]
    // with a holding 5 reports key path [a].
    if (current == nullptr) return std::unexpected(json_not_object_error(file, path, i + 1));
  }
  return current;
}

std::expected<json::Object*, PatchError> json_walk_or_create(const std::filesystem::path& file,
                                                             json::Value& root,
                                                             std::span<const std::string> path) {
  json::Object* current = root.if_object();
  if (current == nullptr) return std::unexpected(json_not_object_error(file, path, 0));
  for (std::size_t i = 0; i < path.size(); ++i) {
    // An existing value is returned whatever its type, so a non-object there ends the walk with an
    // error instead of being replaced.
    current = json_walk_or_create_entry(*current, path[i]).if_object();
    if (current == nullptr) return std::unexpected(json_not_object_error(file, path, i + 1));
  }
  return current;
}

json::Value& json_walk_or_create_entry(json::Object& parent, std::string_view key) {
  if (json::Value* existing = parent.find(key)) return *existing;
  // A missing key is filled with an empty object, whose stored value is returned so the walk can
  // continue into it.
  return parent.set(std::string(key), json::Value(json::Object{}));
}

PatchError json_not_object_error(const std::filesystem::path& file,
                                 std::span<const std::string> path, std::size_t key_count) {
  // `key_count` is at most `path.size()`; the walks pass the number of keys consumed so far.
  const auto keys = path.first(key_count);
  return PatchError{PatchError::NotContainer{file, KeyPath(keys.begin(), keys.end()),
                                             ContainerKind::JSON_OBJECT}};
}

KeyRemovalFilter json_key_removal_filter(const MatchRemoval& rule, const KeyPathSet& set_paths) {
  return key_removal_filter(rule, set_paths);
}

std::expected<std::string, PatchError> apply_json_patch(const JsonPatch& patch,
                                                        const std::filesystem::path& file,
                                                        std::optional<std::string_view> content) {
  // An empty path ends the program here, before parent_of could take the parent of a root path.
  check_patch_paths(patch);

  json::Value root{json::Object{}};
  DocumentStyle style = default_json_style();
  if (content) {
    auto decoded = decode_client_text(file, *content);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    const std::string_view text = text::without_byte_order_mark(*decoded);
    // The mark is detected by whether stripping it shortened the text.
    const bool bom = text.size() != decoded->size();

    // White-space-only text is treated like a missing file: an empty object and the default style.
    if (!text::is_white_space_only(text)) {
      auto parsed = json::parse(text);
      if (!parsed) {
        const json::ParseError& fault = parsed.error();
        return std::unexpected(
            PatchError{PatchError::Parse{file, fault.line, fault.column, fault.message()}});
      }
      // A top-level array or scalar is reported as a NotContainer error on the root.
      if (!parsed->is_object()) return std::unexpected(json_not_object_error(file, {}, 0));
      root = std::move(*parsed);
      style = detect_json_style(text);
    }
    // The mark is recorded even for white-space-only content, so the re-printed file keeps it.
    style.bom = bom;
  }

  if (auto done = apply_to_document(patch, file, root); !done)
    return std::unexpected(std::move(done.error()));
  // The original size serves as the print's size hint, or 0 when there was no content.
  return print_json_document(root, style, content ? content->size() : 0);
}

}  // namespace connector::patch
