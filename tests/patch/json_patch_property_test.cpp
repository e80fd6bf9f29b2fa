// Generated documents and patches: the output reads back, members the patch does not touch are
// unchanged and keep their order, the output is its own value printed in the input's layout, and
// a second application of the same patch changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "patch/json/json_patch.h"
#include "text/unicode.h"

namespace connector::patch {
namespace {

// A fixed seed makes every run generate the same documents and patches, so a failure can be
// reproduced.
constexpr unsigned SEED = 20240611;
constexpr int DOCUMENTS = 1000;

// The keys include a dotted name, a non-ASCII name and the empty name, so paths meet the same edge
// cases as in the key path tests. The shared A_ prefix lets keys_with_prefix("A_") match some keys
// but not all.
const char* const KEYS[] = {"a", "b", "c", "env", "A_1", "A_2", "x.y", "中", ""};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  // Draws uniformly from 0 to n-1, so n must be at least 1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool chance(int percent) { return below(100) < percent; }
  std::string key() { return KEYS[below(std::size(KEYS))]; }

  // At depth 0 only cases 0 to 6, all scalars, can be drawn, which ends the recursion. Above depth
  // 0, cases 7 and 8 add arrays and objects one level shallower.
  json::Value value(int depth) {
    switch (below(depth > 0 ? 9 : 7)) {
      case 0:
        return json::Value(nullptr);
      case 1:
        return json::Value(chance(50));
      case 2:
        return json::Value(static_cast<unsigned long long>(random_()));
      case 3:
        return json::Value(-1 - static_cast<long long>(below(1000000)));
      case 4:
        // Scales a 32-bit draw by a power of two from 2^-20 to 2^19, giving both fractional and
        // very large doubles.
        return json::Value(std::ldexp(static_cast<double>(random_()), below(40) - 20));
      case 5:
        return json::Value(text());
      case 6:
        return json::Value(below(4));
      case 7: {
        json::Array array;
        for (int i = below(4); i > 0; --i) array.push_back(value(depth - 1));
        return json::Value(std::move(array));
      }
      default:
        return json::Value(object(depth - 1));
    }
  }

  json::Object object(int depth) {
    json::Object object;
    // Up to four keys are drawn from the short KEYS list, so the same key can come up more than
    // once.
    for (int i = below(5); i > 0; --i) object.set(key(), value(depth));
    return object;
  }

  std::string text() {
    // The pieces include quotes, backslashes, control characters, DEL, slash and non-ASCII text,
    // which test escaping in the writer and reading back.
    static const char* const PIECES[] = {"x", "中文", "\"", "\\", "\n", "\x1f",
                                         "/", "\x7f", "é",  " ",  "\t"};
    std::string out;
    for (int i = below(5); i > 0; --i) out += PIECES[below(std::size(PIECES))];
    return out;
  }

  KeyPath path(int max_keys) {
    KeyPath path;
    // Paths always hold between 1 and max_keys keys, so generated removals and sets never name the
    // root.
    for (int i = 1 + below(max_keys); i > 0; --i) path.push_back(key());
    return path;
  }

  KeyTest test() {
    switch (below(3)) {
      case 0:
        return every_key();
      case 1:
        return keys_with_prefix("A_");
      default:
        return keys_named({"a", "c"});
    }
  }

  // A value that a generated path holds in `root`, when it holds one, so that remove_if_equal
  // sometimes matches.
  json::Value existing_or_new(const json::Value& root, const KeyPath& path) {
    // Follows the path through root and stops at the first key that get does not find.
    const json::Value* at = &root;
    for (const std::string& key : path) {
      at = at->get(key);
      if (at == nullptr) break;
    }
    // When the path holds a value, it is reused 60% of the time so the equality can match.
    // Otherwise a fresh shallow value is used.
    if (at != nullptr && chance(60)) return *at;
    return value(1);
  }

  JsonPatch patch(const json::Value& root) {
    JsonPatch patch;
    for (int i = below(3); i > 0; --i)
      patch.match_removals.push_back({chance(50) ? KeyPath{} : path(1), test()});
    for (int i = below(3); i > 0; --i) patch.removals.push_back(path(2));
    for (int i = below(4); i > 0; --i) patch.sets.push_back({path(3), value(2)});
    for (int i = below(3); i > 0; --i) patch.set_if_absent.push_back({path(2), value(1)});
    for (int i = below(3); i > 0; --i) {
      KeyPath target = path(2);
      std::vector<json::Value> values{existing_or_new(root, target)};
      // Sometimes a second value is put in front, so matching is also tried against a list where
      // the existing value is not first.
      if (chance(30)) values.insert(values.begin(), value(1));
      patch.remove_if_equal.push_back({std::move(target), std::move(values)});
    }
    // Pruning keeps only entry sets that a second application leaves as they are, which the
    // property test checks.
    drop_paths_through_assigned_values(patch);
    return patch;
  }

  // An entry whose path runs through a value that another entry assigns may find nothing the
  // first time and that value, perhaps not an object, the second; planners never build such
  // pairs, so neither does the generator.
  static void drop_paths_through_assigned_values(JsonPatch& patch) {
    // assigned is gathered before any entry is erased, so every later filter still sees the paths
    // of sets dropped along the way.
    std::vector<KeyPath> assigned;
    for (const auto& entry : patch.sets) assigned.push_back(entry.path);
    for (const auto& entry : patch.set_if_absent) assigned.push_back(entry.path);
    // The lambda is true when path lies strictly below an assigned path. For a container path,
    // being equal also counts, because its keys would live inside the assigned value. Example:
    // with env assigned, env.A is through for every kind of entry, but env itself only for a match
    // removal.
    const auto through = [&](const KeyPath& path, bool container) {
      for (const KeyPath& value_path : assigned) {
        const bool deeper =
            path.size() > value_path.size() || (container && path.size() == value_path.size());
        if (deeper && std::equal(value_path.begin(), value_path.end(), path.begin())) return true;
      }
      return false;
    };
    std::erase_if(patch.match_removals,
                  [&](const MatchRemoval& rule) { return through(rule.path, true); });
    // A key that a removal takes and a set re-creates (by passing through it, or by
    // set_if_absent, which spares nothing) goes back after the keys set beside it, whose order
    // then differs between the first run and the second.
    const auto retaken = [&](const KeyPath& path, std::size_t extra) {
      // For a set (extra 1) only keys it passes through count, because a set spares the key it
      // names exactly. For set_if_absent (extra 0) the named key counts too. Example: a match
      // removal at env with prefix A_ retakes a set at env.A_1.x but not one at env.A_1, and it
      // does retake a set_if_absent at env.A_1.
      for (const MatchRemoval& rule : patch.match_removals) {
        const KeyPath& container = rule.path;
        if (path.size() > container.size() + extra &&
            std::equal(container.begin(), container.end(), path.begin()) &&
            rule.test(path[container.size()]))
          return true;
      }
      std::vector<KeyPath> removed = patch.removals;
      for (const auto& entry : patch.remove_if_equal) removed.push_back(entry.path);
      // A removal takes everything from gone down. With extra 0 the path counts when it is gone
      // itself or deeper; with extra 1 only when strictly deeper.
      for (const KeyPath& gone : removed) {
        if (path.size() + 1 > gone.size() + extra &&
            std::equal(gone.begin(), gone.end(), path.begin()))
          return true;
      }
      return false;
    };
    // Sets use extra 1 and set_if_absent extra 0, matching what each kind spares from removal.
    std::erase_if(patch.sets, [&](const auto& entry) { return retaken(entry.path, 1); });
    std::erase_if(patch.set_if_absent, [&](const auto& entry) { return retaken(entry.path, 0); });
    // These entries are dropped only when strictly below an assigned path. An entry at the same
    // path as a set is kept.
    std::erase_if(patch.removals, [&](const KeyPath& path) { return through(path, false); });
    std::erase_if(patch.sets, [&](const auto& entry) { return through(entry.path, false); });
    std::erase_if(patch.set_if_absent,
                  [&](const auto& entry) { return through(entry.path, false); });
    std::erase_if(patch.remove_if_equal,
                  [&](const auto& entry) { return through(entry.path, false); });
  }

  // Each layout choice is drawn on its own: the indent unit, CRLF line ends, a final newline and a
  // leading byte-order mark.
  DocumentStyle style() {
    static const char* const UNITS[] = {"  ", "    ", "\t", " ", "\t\t"};
    DocumentStyle style;
    style.indent = UNITS[below(std::size(UNITS))];
    style.crlf = chance(30);
    style.final_newline = chance(50);
    style.bom = chance(20);
    return style;
  }

 private:
  std::mt19937 random_;
};

// The patch in a readable form for failure traces.
std::string describe(const JsonPatch& patch) {
  // Only paths and set values are printed. Match removal tests and remove_if_equal values are left
  // out.
  std::string out;
  for (const auto& rule : patch.match_removals) out += "match " + format_key_path(rule.path) + "\n";
  for (const auto& path : patch.removals) out += "remove " + format_key_path(path) + "\n";
  for (const auto& e : patch.sets)
    out += "set " + format_key_path(e.path) + " = " + json::to_compact(e.value) + "\n";
  for (const auto& e : patch.set_if_absent)
    out += "set_if_absent " + format_key_path(e.path) + " = " + json::to_compact(e.value) + "\n";
  for (const auto& e : patch.remove_if_equal)
    out += "remove_if_equal " + format_key_path(e.path) + "\n";
  return out;
}

// A root key is untouched when no entry path starts with it and no root-level match removal's test
// accepts it. Only such keys are compared between input and output.
bool untouched(const JsonPatch& patch, const std::string& key) {
  const auto starts_with_key = [&](const KeyPath& path) {
    return !path.empty() && path.front() == key;
  };
  for (const auto& rule : patch.match_removals)
    if (starts_with_key(rule.path) || (rule.path.empty() && rule.test(key))) return false;
  for (const auto& path : patch.removals)
    if (starts_with_key(path)) return false;
  for (const auto& entry : patch.sets)
    if (starts_with_key(entry.path)) return false;
  for (const auto& entry : patch.set_if_absent)
    if (starts_with_key(entry.path)) return false;
  for (const auto& entry : patch.remove_if_equal)
    if (starts_with_key(entry.path)) return false;
  return true;
}

// Returns null as soon as a key is missing, so an absent path can be told apart from a present
// JSON null.
const json::Value* find_path(const json::Value& root, const KeyPath& path) {
  const json::Value* at = &root;
  for (const std::string& key : path) {
    at = at->get(key);
    if (at == nullptr) return nullptr;
  }
  return at;
}

// What each list promises of the output; the generator builds no entries that undo each other.
void expect_patch_done(const JsonPatch& patch, const json::Value& after) {
  // The set paths are computed once. They excuse removals whose path is also set and give each
  // match removal filter the keys it spares.
  const KeyPathSet set = set_paths(patch);
  for (const auto& entry : patch.sets) {
    const json::Value* now = find_path(after, entry.path);
    ASSERT_NE(now, nullptr) << format_key_path(entry.path);
    // When several sets share a path, the last one decides the value, so the expected entry is
    // found by searching from the end.
    const auto last = std::find_if(patch.sets.rbegin(), patch.sets.rend(),
                                   [&](const auto& other) { return other.path == entry.path; });
    EXPECT_EQ(*now, last->value) << format_key_path(entry.path);
  }
  for (const KeyPath& path : patch.removals) {
    // A path that is both removed and set holds the set value, so only removals that no set
    // re-creates must be absent.
    if (set.contains(path)) continue;
    EXPECT_EQ(find_path(after, path), nullptr) << format_key_path(path);
  }
  for (const MatchRemoval& rule : patch.match_removals) {
    const json::Value* container = find_path(after, rule.path);
    // A missing or non-object container leaves nothing to check. Otherwise no remaining key may be
    // one the filter would still remove.
    if (container == nullptr || !container->is_object()) continue;
    const KeyRemovalFilter filter = key_removal_filter(rule, set);
    for (const auto& [key, value] : container->as_object()) EXPECT_FALSE(filter(key)) << key;
  }
  // set_if_absent only promises that a value is there, since an existing value is kept.
  for (const auto& entry : patch.set_if_absent) EXPECT_NE(find_path(after, entry.path), nullptr);
}

json::Value read_back(std::string_view text) {
  // The byte-order mark that the style may add is dropped before parsing.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto value = json::parse(text);
  EXPECT_TRUE(value) << (value ? "" : value.error().message());
  // A parse failure has already failed the test. A default-constructed Value lets the caller
  // continue.
  return value ? *value : json::Value();
}

TEST(JsonPatchPropertyTest, GeneratedDocumentsAndPatches) {
  Generator generate(SEED);
  int applied = 0;
  for (int n = 0; n < DOCUMENTS; ++n) {
    SCOPED_TRACE("document " + std::to_string(n));
    // Each document is an object up to three levels deep, printed in a random style. One in five
    // is replaced by its compact form, keeping only the byte-order mark choice, so the patcher
    // also sees single-line input.
    const json::Value root(generate.object(3));
    const DocumentStyle style = generate.style();
    std::string input = print_json_document(root, style);
    if (generate.chance(20)) input = (style.bom ? "\xEF\xBB\xBF" : "") + json::to_compact(root);
    const JsonPatch patch = generate.patch(root);
    SCOPED_TRACE(describe(patch));

    auto output = apply_json_patch(patch, "/p/settings.json", input);
    // Failure is allowed only as a NotContainer refusal, as when a path runs through a generated
    // scalar or array. Any other error fails the test.
    if (!output) {
      ASSERT_TRUE(std::holds_alternative<PatchError::NotContainer>(output.error().detail))
          << format_patch_error(output.error());
      continue;
    }
    ++applied;
    SCOPED_TRACE(input);
    SCOPED_TRACE(*output);

    const json::Value after = read_back(*output);
    ASSERT_TRUE(after.is_object());
    std::vector<std::string> old_order;
    std::vector<std::string> new_order;
    for (const auto& [key, value] : root.as_object()) {
      // Touched keys are skipped on both sides, so keys the patch adds or removes do not affect
      // the order comparison.
      if (!untouched(patch, key)) continue;
      old_order.push_back(key);
      const json::Value* now = after.get(key);
      ASSERT_NE(now, nullptr) << key;
      EXPECT_EQ(*now, value) << key;
    }
    for (const auto& [key, value] : after.as_object())
      if (untouched(patch, key)) new_order.push_back(key);
    EXPECT_EQ(new_order, old_order);
    expect_patch_done(patch, after);

    // Rebuilds the style the patcher is expected to keep. If the input is blank apart from a
    // byte-order mark, the default style is used with the mark. Otherwise the style is detected
    // from the text after the mark. The output must then equal the patched value printed in that
    // style.
    std::string_view text = input;
    DocumentStyle kept = default_json_style();
    kept.bom = text.starts_with("\xEF\xBB\xBF");
    if (kept.bom) text.remove_prefix(3);
    if (!text::is_white_space_only(text)) {
      kept = detect_json_style(text);
      // detect_json_style saw the text without its mark, so the mark flag is set afterwards from
      // whether three bytes were stripped.
      kept.bom = text.size() != input.size();
    }
    EXPECT_EQ(print_json_document(after, kept), *output);

    // Applying the patch to its own output must give identical text, which is why the generator
    // drops entries that would re-create or reorder keys.
    auto again = apply_json_patch(patch, "/p/settings.json", *output);
    ASSERT_TRUE(again) << format_patch_error(again.error());
    EXPECT_EQ(*again, *output);
  }
  // The generator must mostly produce patches that apply, or the properties test little.
  EXPECT_GT(applied, DOCUMENTS / 2) << applied;
}

}  // namespace
}  // namespace connector::patch
