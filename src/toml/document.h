// The editable TOML document: tables, keys and values that remember the text around them as it was
// written, so that an untouched document renders back to its source.
// https://toml.io/en/v1.0.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace connector::toml {

// An optional text kept out of line in one allocation (its length, then its characters): absent
// texts, by far the most common ones in a parsed document, cost one pointer. Reads like
// std::optional<std::string_view> that owns its characters.
class Text {
 public:
  Text() = default;
  Text(std::nullopt_t) {}
  Text(std::string_view text) { assign(text); }
  Text(const std::string& text) { assign(text); }
  Text(const char* text) { assign(text); }
  Text(const Text& other) {
    if (other) assign(*other);
  }
  Text(Text&&) noexcept = default;
  Text& operator=(const Text& other) {
    if (this != &other) {
      if (other) {
        assign(*other);
      } else {
        block_.reset();
      }
    }
    return *this;
  }
  Text& operator=(Text&&) noexcept = default;
  ~Text() = default;

  bool has_value() const { return block_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  std::string_view operator*() const {
    std::uint32_t size;
    std::memcpy(&size, block_.get(), sizeof size);
    return std::string_view(block_.get() + sizeof size, size);
  }
  std::string_view value_or(std::string_view fallback) const { return block_ ? **this : fallback; }
  void reset() { block_.reset(); }

  friend bool operator==(const Text& a, std::string_view b) { return a && *a == b; }
  friend bool operator==(const Text& a, const char* b) { return a == std::string_view(b); }
  friend bool operator==(const Text& a, const Text& b) {
    return a && b ? *a == *b : a.has_value() == b.has_value();
  }

 private:
  void assign(std::string_view text) {
    auto size = static_cast<std::uint32_t>(text.size());
    block_ = std::make_unique_for_overwrite<char[]>(sizeof size + text.size());
    std::memcpy(block_.get(), &size, sizeof size);
    std::memcpy(block_.get() + sizeof size, text.data(), text.size());
  }

  std::unique_ptr<char[]> block_;
};

// Text around a node as it stood in the source. Absent means "the default for this spot", which is
// not the same as empty: a new key gets a space before "=", a new table a blank line before its
// header. The reader leaves out text that equals the default, which renders the same.
struct Decor {
  Text prefix;
  Text suffix;
};

// How a key/value or header line ended in the text. Lines made by an edit take the document's line
// end, and so does a line without one once anything is written after it.
enum class LineEnd : std::uint8_t { DOCUMENT, LF, CRLF, NONE };

struct Key {
  std::string name;
  // The key as written. On a dotted key/value line (`a . "b".c = 1`) the last part holds the whole
  // dotted key; the parts before it have none. Absent for keys created by an edit and for keys
  // written in the default form.
  Text repr;
  // prefix: the comment lines, blank lines and indentation before the key; suffix: spacing before
  // "=".
  Decor decor;
  // Place of the key/value line among the lines of its body, which dotted keys may interleave.
  // nullopt for lines created by an edit; they render after the others.
  std::optional<std::uint32_t> position;
  LineEnd line_end = LineEnd::DOCUMENT;
};

struct Date {
  std::int16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
};

struct Time {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t fraction_digits =
      0;                         // digits after the "." (at most 9 are kept), 0 when there are none
  std::uint32_t nanosecond = 0;  // extra precision is truncated, as the standard asks
};

struct Offset {
  std::int16_t minutes = 0;  // east of UTC
  bool zulu = false;         // written as "Z" rather than "+00:00"
};

// Offset date-time (all three parts), local date-time (date and time), local date or local time.
struct Datetime {
  std::optional<Date> date;
  std::optional<Time> time;
  std::optional<Offset> offset;
};

struct String {
  std::string value;
};
struct Integer {
  std::int64_t value = 0;
};
struct Float {
  double value = 0;
};
struct Boolean {
  bool value = false;
};

namespace detail {
// Entry numbers of a large table in an open-addressing hash table keyed by the entries' names,
// built on demand so that reading a table with many keys stays linear. A copy starts without one;
// the lookup functions rebuild it when it is out of step with the entries.
struct KeyIndex {
  struct Slots {
    std::vector<std::uint32_t> slots;  // entry numbers; EMPTY where free
    std::size_t count = 0;             // entries indexed
  };
  static constexpr std::uint32_t EMPTY = 0xFFFFFFFF;

  KeyIndex() = default;
  KeyIndex(const KeyIndex&) noexcept {}
  KeyIndex& operator=(const KeyIndex&) noexcept {
    table.reset();
    return *this;
  }
  KeyIndex(KeyIndex&&) noexcept = default;
  KeyIndex& operator=(KeyIndex&&) noexcept = default;
  std::unique_ptr<Slots> table;
};
}  // namespace detail

struct Value;
struct InlineEntry;

struct Array {
  std::vector<Value>
      values;  // each value's decor holds the spacing, line ends and comments around it
  bool trailing_comma = false;
  Text trailing;  // text after the last comma (or inside an empty array) before "]"; absent: none
};

struct InlineTable {
  std::vector<InlineEntry> entries;
  // Created by a dotted key inside braces: `{ a.b = 1 }` holds a dotted `a`, which prints no
  // braces.
  bool dotted = false;
  Text trailing;  // text before "}"; absent: one space when there are entries, else none
  detail::KeyIndex index;
};

struct Value {
  std::variant<String, Integer, Float, Boolean, Datetime, Array, InlineTable> data;
  // The written form of a scalar (quote style, escapes, underscores, notation); absent for a value
  // built by the program or written in the default form anyway. Arrays and inline tables keep
  // theirs in their parts.
  Text repr;
  // In a key/value line: prefix is the spacing after "=", suffix the spacing and comment after the
  // value. In an array: the text before and after the element.
  Decor decor;
};

struct InlineEntry {
  Key key;
  Value value;
};

struct Entry;

struct Table {
  std::vector<Entry> entries;  // in document order
  // prefix: the lines before the header line; suffix: the rest of the header line after "]".
  Decor decor;
  Text header;  // the text between the brackets as written; absent when it is the default form
  // A parent made by a deeper header (`[a.b]` makes `a`): no header line while it holds no
  // key/value.
  bool implicit = false;
  // Made by a dotted key (`a.b = 1` makes `a`): never a header line; its lines print in the parent.
  bool dotted = false;
  LineEnd line_end = LineEnd::DOCUMENT;  // of the header line
  // Place of the header among the document's headers, from 1; nullopt for implicit and dotted
  // tables and for tables created by an edit, which print after the table that precedes them
  // depth-first.
  std::optional<std::uint32_t> position;
  detail::KeyIndex index;
};

struct ArrayOfTables {
  std::vector<Table> tables;
};

// What stands under a key: a plain value (including arrays and inline tables), a table or an array
// of tables.
using Item = std::variant<Value, Table, ArrayOfTables>;

struct Entry {
  Key key;
  Item item;
};

struct Document {
  Table root;
  std::string trailing;  // comment and blank lines after the last key/value or header line
  bool bom = false;      // the text began with a byte-order mark
  bool crlf = false;     // the text's first line break is CR LF: the line end of added lines
  std::size_t source_size =
      0;  // length of the text it was read from: how much to reserve when rendering
};

// Lookup, insertion and removal keep the entries in document order. insert appends a new key after
// the existing ones, or replaces the item of an existing key in place and returns the old item.
// Inserting a key/value (or a dotted table) into an implicit table makes it a defined one.
[[nodiscard]] Item* find(Table& table, std::string_view name);
[[nodiscard]] const Item* find(const Table& table, std::string_view name);
[[nodiscard]] Value* find(InlineTable& table, std::string_view name);
[[nodiscard]] const Value* find(const InlineTable& table, std::string_view name);
[[nodiscard]] std::vector<std::string> keys(const Table& table);
[[nodiscard]] std::vector<std::string> keys(const InlineTable& table);
std::optional<Item> insert(Table& table, std::string name, Item item);
std::optional<Value> insert(InlineTable& table, std::string name, Value value);
std::optional<Item> remove(Table& table, std::string_view name);
std::optional<Value> remove(InlineTable& table, std::string_view name);

// A new empty table marked implicit: it prints no header while it holds only tables.
[[nodiscard]] Table new_implicit_table();

// An item as a plain value, for placing it inside an inline table: a table becomes an inline table
// and an array of tables an array of inline tables.
[[nodiscard]] Value to_value(Item item);

// True for a table that has key/value lines of its own (directly or under dotted keys).
[[nodiscard]] bool has_key_values(const Table& table);

}  // namespace connector::toml
