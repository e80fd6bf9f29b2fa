// Rendering of documents and values: the written form where there is one, the default form
// elsewhere. https://toml.io/en/v1.0.0
#include "toml/render.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace connector::toml {
namespace {

constexpr std::size_t LAST = std::numeric_limits<std::size_t>::max();

// One key/value line of a body: the dotted keys that lead to it from the body's table, and the key
// and value themselves.
struct Line {
  std::vector<const std::string*> dotted;
  const Key* key;
  const Value* value;
};

const Value& empty_inline_table() {
  static const Value value{InlineTable{}, std::nullopt, {}};
  return value;
}

void render_value_into(std::string& out, const Value& value);

void render_key_text(std::string& out, const Line& line) {
  if (line.key->repr) {
    out += *line.key->repr;
    return;
  }
  for (const std::string* part : line.dotted) {
    out += render_key(*part);
    out += '.';
  }
  out += render_key(line.key->name);
}

// Lines keep the order in which they were read; lines added by an edit come last, in key order.
void sort_lines(std::vector<Line>& lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return a.key->position.value_or(LAST) < b.key->position.value_or(LAST);
  });
}

void collect_table_lines(const Table& table, std::vector<const std::string*>& dotted,
                         std::vector<Line>& lines) {
  for (const auto& entry : table.entries) {
    if (const auto* value = std::get_if<Value>(&entry.item)) {
      lines.push_back(Line{dotted, &entry.key, value});
    } else if (const auto* sub = std::get_if<Table>(&entry.item); sub && sub->dotted) {
      if (sub->entries.empty()) {
        // An empty dotted table would vanish without a line; `a = {}` keeps the key.
        lines.push_back(Line{dotted, &entry.key, &empty_inline_table()});
        continue;
      }
      dotted.push_back(&entry.key.name);
      collect_table_lines(*sub, dotted, lines);
      dotted.pop_back();
    }
  }
}

void collect_inline_lines(const InlineTable& table, std::vector<const std::string*>& dotted,
                          std::vector<Line>& lines) {
  for (const auto& entry : table.entries) {
    const auto* sub = std::get_if<InlineTable>(&entry.value.data);
    if (sub && sub->dotted && !sub->entries.empty()) {
      dotted.push_back(&entry.key.name);
      collect_inline_lines(*sub, dotted, lines);
      dotted.pop_back();
    } else {
      lines.push_back(Line{dotted, &entry.key, &entry.value});
    }
  }
}

void render_body(std::string& out, const Table& table) {
  std::vector<Line> lines;
  std::vector<const std::string*> dotted;
  collect_table_lines(table, dotted, lines);
  sort_lines(lines);
  for (const Line& line : lines) {
    out += line.key->decor.prefix.value_or("");
    render_key_text(out, line);
    out += line.key->decor.suffix.value_or(std::string(DEFAULT_KEY_SUFFIX));
    out += '=';
    out += line.value->decor.prefix.value_or(std::string(DEFAULT_VALUE_PREFIX));
    render_value_into(out, *line.value);
    out += line.value->decor.suffix.value_or("");
    out += '\n';
  }
}

void render_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += std::signbit(value) ? "-nan" : "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
  out += text;
  // A float needs a fraction or an exponent to stay a float: 100 -> 100.0.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void render_datetime(std::string& out, const Datetime& dt) {
  char buf[48];
  if (dt.date) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dt.date->year, dt.date->month, dt.date->day);
    out += buf;
    if (dt.time) out += 'T';
  }
  if (dt.time) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", dt.time->hour, dt.time->minute,
                  dt.time->second);
    out += buf;
    if (!dt.time->fraction.empty()) {
      out += '.';
      out += dt.time->fraction;
    }
  }
  if (dt.offset) {
    if (dt.offset->zulu) {
      out += 'Z';
    } else {
      int minutes = dt.offset->minutes;
      char sign = minutes < 0 ? '-' : '+';
      if (minutes < 0) minutes = -minutes;
      std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, minutes / 60, minutes % 60);
      out += buf;
    }
  }
}

void render_array(std::string& out, const Array& array) {
  out += '[';
  for (std::size_t i = 0; i < array.values.size(); ++i) {
    const Value& element = array.values[i];
    out += element.decor.prefix.value_or(i == 0 ? "" : " ");
    render_value_into(out, element);
    out += element.decor.suffix.value_or("");
    if (i + 1 < array.values.size() || array.trailing_comma) out += ',';
  }
  out += array.trailing;
  out += ']';
}

void render_inline_table(std::string& out, const InlineTable& table) {
  std::vector<Line> lines;
  std::vector<const std::string*> dotted;
  collect_inline_lines(table, dotted, lines);
  sort_lines(lines);
  out += '{';
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    out += line.key->decor.prefix.value_or(std::string(DEFAULT_INLINE_KEY_PREFIX));
    render_key_text(out, line);
    out += line.key->decor.suffix.value_or(std::string(DEFAULT_KEY_SUFFIX));
    out += '=';
    out += line.value->decor.prefix.value_or(std::string(DEFAULT_VALUE_PREFIX));
    render_value_into(out, *line.value);
    out += line.value->decor.suffix.value_or("");
    if (i + 1 < lines.size()) out += ',';
  }
  out += table.trailing.value_or(lines.empty() ? "" : " ");
  out += '}';
}

void render_value_into(std::string& out, const Value& value) {
  if (const auto* array = std::get_if<Array>(&value.data)) {
    render_array(out, *array);
    return;
  }
  if (const auto* table = std::get_if<InlineTable>(&value.data)) {
    render_inline_table(out, *table);
    return;
  }
  if (value.repr) {
    out += *value.repr;
    return;
  }
  if (const auto* s = std::get_if<String>(&value.data)) {
    out += render_basic_string(s->value);
  } else if (const auto* i = std::get_if<Integer>(&value.data)) {
    out += std::to_string(i->value);
  } else if (const auto* f = std::get_if<Float>(&value.data)) {
    render_float(out, f->value);
  } else if (const auto* b = std::get_if<Boolean>(&value.data)) {
    out += b->value ? "true" : "false";
  } else {
    render_datetime(out, std::get<Datetime>(value.data));
  }
}

// A table that may print a header, with the keys that lead to it from the root.
struct TableRef {
  std::vector<const std::string*> path;
  const Table* table;
  bool array_element;
};

void collect_tables(const Table& table, std::vector<const std::string*>& path,
                    std::vector<TableRef>& refs);

void collect_child_tables(const Table& table, std::vector<const std::string*>& path,
                          std::vector<TableRef>& refs) {
  for (const auto& entry : table.entries) {
    if (const auto* sub = std::get_if<Table>(&entry.item)) {
      path.push_back(&entry.key.name);
      if (sub->dotted) {
        collect_child_tables(*sub, path, refs);  // headers may sit under dotted keys
      } else {
        refs.push_back(TableRef{path, sub, false});
        collect_child_tables(*sub, path, refs);
      }
      path.pop_back();
    } else if (const auto* tables = std::get_if<ArrayOfTables>(&entry.item)) {
      path.push_back(&entry.key.name);
      for (const Table& element : tables->tables) {
        refs.push_back(TableRef{path, &element, true});
        collect_child_tables(element, path, refs);
      }
      path.pop_back();
    }
  }
}

void collect_tables(const Table& table, std::vector<const std::string*>& path,
                    std::vector<TableRef>& refs) {
  refs.push_back(TableRef{path, &table, false});
  collect_child_tables(table, path, refs);
}

}  // namespace

std::string render_key(std::string_view name) {
  bool bare = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
  return bare ? std::string(name) : render_basic_string(name);
}

std::string render_basic_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string render_value(const Value& value) {
  std::string out;
  render_value_into(out, value);
  return out;
}

std::string render_document(const Document& document) {
  std::string out;
  if (document.bom) out += "\xEF\xBB\xBF";
  const std::size_t start = out.size();

  std::vector<TableRef> refs;
  std::vector<const std::string*> path;
  collect_tables(document.root, path, refs);

  // "Tables print in the order of their positions; a table without one takes the position of the
  // table before it", so a new table follows its last sibling and precedes the next table read.
  std::vector<std::size_t> order_key(refs.size(), 0);
  std::size_t last = 0;
  for (std::size_t i = 1; i < refs.size(); ++i) {
    last = refs[i].table->position.value_or(last);
    order_key[i] = last;
  }
  std::vector<std::size_t> order(refs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin() + 1, order.end(),
                   [&](std::size_t a, std::size_t b) { return order_key[a] < order_key[b]; });

  render_body(out, document.root);
  for (std::size_t k = 1; k < order.size(); ++k) {
    const TableRef& ref = refs[order[k]];
    const Table& table = *ref.table;
    if (table.implicit && !has_key_values(table)) continue;
    if (table.decor.prefix) {
      out += *table.decor.prefix;
    } else if (out.size() > start) {
      out += DEFAULT_TABLE_PREFIX;
    }
    out += ref.array_element ? "[[" : "[";
    if (table.header) {
      out += *table.header;
    } else {
      for (std::size_t i = 0; i < ref.path.size(); ++i) {
        if (i) out += '.';
        out += render_key(*ref.path[i]);
      }
    }
    out += ref.array_element ? "]]" : "]";
    out += table.decor.suffix.value_or("");
    out += '\n';
    render_body(out, table);
  }
  out += document.trailing;
  return out;
}

}  // namespace connector::toml
