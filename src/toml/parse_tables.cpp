// The TOML table rules: [table] and [[array of tables]] headers, dotted keys, inline tables, and
// which of them may define or extend which.
// https://toml.io/en/v1.0.0#table, #inline-table, #array-of-tables
#include "toml/detail.h"
#include "toml/parse_detail.h"
#include "toml/render.h"

namespace connector::toml::detail {
namespace {

std::string display_path(const std::vector<std::string>& names, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < names.size(); ++i) {
    if (i) out += '.';
    out += render_key(names[i]);
  }
  return out;
}

const char* kind_word(const Value& value) {
  switch (value.data.index()) {
    case 0:
      return "string";
    case 1:
      return "integer";
    case 2:
      return "float";
    case 3:
      return "boolean";
    case 4:
      return "date-time";
    case 5:
      return "array";
    default:
      return "inline table";
  }
}

}  // namespace

// std-table = "[" ws key ws "]"; array-table = "[[" ws key ws "]]"
Table& define_table(Table& root, const std::vector<std::string>& names, bool array,
                    std::size_t at) {
  Table* t = &root;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    Item* existing = find(*t, names[i]);
    if (!existing) {
      auto& added =
          append_entry(*t, Entry{Key{names[i], {}, {}, std::nullopt}, new_implicit_table()});
      t = &std::get<Table>(added.item);
    } else if (auto* sub = std::get_if<Table>(existing)) {
      t = sub;
    } else if (auto* tables = std::get_if<ArrayOfTables>(existing)) {
      // "Any reference to an array of tables points to the most recently defined table element."
      t = &tables->tables.back();
    } else {
      const auto& v = std::get<Value>(*existing);
      fail(at, "cannot define table " + display_path(names, names.size()) + ": " +
                   display_path(names, i + 1) + " already holds " +
                   (std::holds_alternative<InlineTable>(v.data)
                        ? std::string("an inline table, which cannot be extended")
                        : std::string("a ") + kind_word(v)));
    }
  }
  const std::string& last = names.back();
  Item* existing = find(*t, last);
  std::string path = display_path(names, names.size());
  if (array) {
    if (!existing) {
      existing = &append_entry(*t, Entry{Key{last, {}, {}, std::nullopt}, ArrayOfTables{}}).item;
    }
    auto* tables = std::get_if<ArrayOfTables>(existing);
    if (!tables) {
      if (std::holds_alternative<Table>(*existing))
        fail(at, "[[" + path + "]] is already defined as a table, not an array of tables");
      fail(at, "cannot define [[" + path + "]]: the key already holds a " +
                   kind_word(std::get<Value>(*existing)));
    }
    tables->tables.emplace_back();
    return tables->tables.back();
  }
  if (!existing) {
    return std::get<Table>(append_entry(*t, Entry{Key{last, {}, {}, std::nullopt}, Table{}}).item);
  }
  if (auto* sub = std::get_if<Table>(existing)) {
    // "Since tables cannot be defined more than once, redefining such tables using a [table]
    // header is not allowed." A parent made by a deeper header may still be defined once.
    if (sub->implicit) {
      sub->implicit = false;
      return *sub;
    }
    if (sub->dotted) fail(at, "table [" + path + "] is already defined by dotted keys");
    fail(at, "table [" + path + "] is defined more than once");
  }
  if (std::holds_alternative<ArrayOfTables>(*existing))
    fail(at, "[" + path + "] is already defined as an array of tables");
  fail(at, "cannot define table [" + path + "]: the key already holds a " +
               kind_word(std::get<Value>(*existing)));
}

// "Dotted keys create and define a table for each key part before the last one, provided that
// such tables were not previously created." A table with a header of its own cannot be extended
// this way.
void add_key_value(Table& section, const std::vector<std::string>& names, Key&& key, Value&& value,
                   std::size_t at) {
  Table* t = &section;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    Item* existing = find(*t, names[i]);
    if (!existing) {
      Table dotted;
      dotted.dotted = true;
      auto& added = append_entry(*t, Entry{Key{names[i], {}, {}, std::nullopt}, std::move(dotted)});
      t = &std::get<Table>(added.item);
      continue;
    }
    auto prefix = [&] { return display_path(names, i + 1); };
    if (auto* sub = std::get_if<Table>(existing)) {
      if (sub->implicit) {
        // A parent made by a deeper header and not defined yet: the dotted key defines it now.
        sub->implicit = false;
        sub->dotted = true;
      }
      if (!sub->dotted)
        fail(at, "cannot add key " + display_path(names, names.size()) +
                     " with a dotted key: table " + prefix() + " is defined by its own header");
      t = sub;
    } else if (std::holds_alternative<ArrayOfTables>(*existing)) {
      fail(at, "cannot add key " + display_path(names, names.size()) +
                   " with a dotted key: " + prefix() + " is an array of tables");
    } else {
      const auto& v = std::get<Value>(*existing);
      fail(at, "cannot add key " + display_path(names, names.size()) + ": " + prefix() +
                   " already holds " +
                   (std::holds_alternative<InlineTable>(v.data)
                        ? std::string("an inline table, which cannot be extended")
                        : std::string("a ") + kind_word(v)));
    }
  }
  if (find(*t, names.back())) fail(at, "duplicate key " + display_path(names, names.size()));
  key.name = names.back();
  append_entry(*t, Entry{std::move(key), std::move(value)});
}

// "Inline tables are fully self-contained and define all keys and sub-tables within them."
void add_inline_entry(InlineTable& table, const std::vector<std::string>& names,
                      InlineEntry&& entry, std::size_t at) {
  InlineTable* t = &table;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    Value* existing = find(*t, names[i]);
    if (!existing) {
      InlineTable dotted;
      dotted.dotted = true;
      auto& added = append_entry(
          *t, InlineEntry{Key{names[i], {}, {}, std::nullopt}, Value{std::move(dotted), {}, {}}});
      t = &std::get<InlineTable>(added.value.data);
      continue;
    }
    auto* sub = std::get_if<InlineTable>(&existing->data);
    if (!sub || !sub->dotted) {
      fail(at, "cannot add key " + display_path(names, names.size()) + ": " +
                   display_path(names, i + 1) + " already holds " +
                   (sub ? "an inline table" : std::string("a ") + kind_word(*existing)));
    }
    t = sub;
  }
  if (find(*t, names.back()))
    fail(at, "duplicate key " + display_path(names, names.size()) + " in an inline table");
  entry.key.name = names.back();
  append_entry(*t, std::move(entry));
}

void release_spare(Table& table) {
  if (table.entries.capacity() > table.entries.size()) table.entries.shrink_to_fit();
  for (auto& entry : table.entries) {
    if (auto* sub = std::get_if<Table>(&entry.item); sub && sub->dotted) release_spare(*sub);
  }
}

void release_spare_everywhere(Table& table) {
  if (table.entries.capacity() > table.entries.size()) table.entries.shrink_to_fit();
  for (auto& entry : table.entries) {
    if (auto* sub = std::get_if<Table>(&entry.item)) {
      release_spare_everywhere(*sub);
    } else if (auto* tables = std::get_if<ArrayOfTables>(&entry.item)) {
      tables->tables.shrink_to_fit();
      for (auto& element : tables->tables) release_spare_everywhere(element);
    }
  }
}

}  // namespace connector::toml::detail
