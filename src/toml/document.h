// The editable TOML document: tables, keys and values that remember the text around them as it was
// written, so that an untouched document renders back to its source.
// https://toml.io/en/v1.0.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace connector::toml {

// Text around a node as it stood in the source. nullopt means "the default for this spot", which is
// not the same as empty: a new key gets a space before "=", a new table a blank line before its
// header.
struct Decor {
  std::optional<std::string> prefix;
  std::optional<std::string> suffix;
};

struct Key {
  std::string name;
  // The key as written. On a dotted key/value line (`a . "b".c = 1`) the last part holds the whole
  // dotted key; the parts before it have none. nullopt for keys created by an edit.
  std::optional<std::string> repr;
  // prefix: the comment lines, blank lines and indentation before the key; suffix: spacing before
  // "=".
  Decor decor;
  // Place of the key/value line among the lines of its body, which dotted keys may interleave.
  // nullopt for lines created by an edit; they render after the others.
  std::optional<std::size_t> position;
};

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
};

struct Time {
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::string fraction;  // the digits after the ".", empty when there are none
};

struct Offset {
  int minutes = 0;    // east of UTC
  bool zulu = false;  // written as "Z" rather than "+00:00"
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
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept {
    return std::hash<std::string_view>{}(name);
  }
};

// A name -> entry number map that large tables build on demand, so that parsing a table with many
// keys stays linear. A copy starts without one; the lookup functions rebuild it when it is out of
// step.
struct KeyIndex {
  KeyIndex() = default;
  KeyIndex(const KeyIndex&) noexcept {}
  KeyIndex& operator=(const KeyIndex&) noexcept {
    map.reset();
    return *this;
  }
  KeyIndex(KeyIndex&&) noexcept = default;
  KeyIndex& operator=(KeyIndex&&) noexcept = default;
  std::unique_ptr<std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>>> map;
};
}  // namespace detail

struct Value;
struct InlineEntry;

struct Array {
  std::vector<Value>
      values;  // each value's decor holds the spacing, line ends and comments around it
  bool trailing_comma = false;
  std::string trailing;  // text after the last comma (or inside an empty array) before "]"
};

struct InlineTable {
  std::vector<InlineEntry> entries;
  // Created by a dotted key inside braces: `{ a.b = 1 }` holds a dotted `a`, which prints no
  // braces.
  bool dotted = false;
  std::optional<std::string>
      trailing;  // text before "}"; nullopt: one space when there are entries
  detail::KeyIndex index;
};

struct Value {
  std::variant<String, Integer, Float, Boolean, Datetime, Array, InlineTable> data;
  // The written form of a scalar (quote style, escapes, underscores, notation); nullopt for a value
  // built by the program, which renders in the default form. Arrays and inline tables keep theirs
  // in their parts.
  std::optional<std::string> repr;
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
  std::optional<std::string> header;  // the text between the brackets as written
  // A parent made by a deeper header (`[a.b]` makes `a`): no header line while it holds no
  // key/value.
  bool implicit = false;
  // Made by a dotted key (`a.b = 1` makes `a`): never a header line; its lines print in the parent.
  bool dotted = false;
  // Place of the header among the document's headers, from 1; nullopt for implicit and dotted
  // tables and for tables created by an edit, which print after the table that precedes them
  // depth-first.
  std::optional<std::size_t> position;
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
};

// Lookup, insertion and removal keep the entries in document order. insert appends a new key after
// the existing ones, or replaces the item of an existing key in place and returns the old item.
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
