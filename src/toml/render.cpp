// Rendering of documents and values: the written form where there is one, the default form
// elsewhere. https://toml.io/en/v1.0.0
#include "toml/render.h"

#include "text/quoted_string.h"
#include "text/utf8.h"
#include "toml/detail.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace connector::toml {
namespace {

constexpr std::uint32_t LAST = std::numeric_limits<std::uint32_t>::max();

// The keys that lead to a line or a table, as a chain of nodes shared by everything under them.
struct PathNode {
  const std::string* name;
  int parent;  // -1 at the top
};

// One key/value line of a body: the dotted keys that lead to it from the body's table (a node of
// the chain, -1 for none), and the key and value themselves.
struct Line {
  int dotted;
  const Key* key;
  const Value* value;
};

void append_basic_string(std::string& out, std::string_view text) {
  text::append_quoted_string(out, text,
                             {.escape_delete = true, .hex_letters = text::HexCase::UPPER});
}

void append_key(std::string& out, std::string_view name) {
  if (detail::is_bare_key(name)) {
    out += name;
  } else {
    append_basic_string(out, name);
  }
}

const Value& empty_inline_table() {
  static const Value value{InlineTable{}, {}, {}};
  return value;
}

void render_value_into(std::string& out, const Value& value);

void render_path(std::string& out, const std::vector<PathNode>& nodes, int node) {
  if (node < 0) return;
  render_path(out, nodes, nodes[static_cast<std::size_t>(node)].parent);
  if (nodes[static_cast<std::size_t>(node)].parent >= 0) out += '.';
  append_key(out, *nodes[static_cast<std::size_t>(node)].name);
}

void render_key_text(std::string& out, const Line& line, const std::vector<PathNode>& nodes) {
  if (line.key->repr) {
    out += *line.key->repr;
    return;
  }
  if (line.dotted >= 0) {
    render_path(out, nodes, line.dotted);
    out += '.';
  }
  append_key(out, line.key->name);
}

// Lines keep the order in which they were read; lines added by an edit come last, in key order.
void sort_lines(std::vector<Line>& lines) {
  bool sorted = true;
  for (std::size_t i = 1; i < lines.size() && sorted; ++i) {
    sorted = lines[i - 1].key->position.value_or(LAST) <= lines[i].key->position.value_or(LAST);
  }
  if (sorted) return;
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return a.key->position.value_or(LAST) < b.key->position.value_or(LAST);
  });
}

void collect_table_lines(const Table& table, int dotted, std::vector<PathNode>& nodes,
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
      nodes.push_back(PathNode{&entry.key.name, dotted});
      collect_table_lines(*sub, static_cast<int>(nodes.size()) - 1, nodes, lines);
    }
  }
}

void collect_inline_lines(const InlineTable& table, int dotted, std::vector<PathNode>& nodes,
                          std::vector<Line>& lines) {
  for (const auto& entry : table.entries) {
    const auto* sub = std::get_if<InlineTable>(&entry.value.data);
    if (sub && sub->dotted && !sub->entries.empty()) {
      nodes.push_back(PathNode{&entry.key.name, dotted});
      collect_inline_lines(*sub, static_cast<int>(nodes.size()) - 1, nodes, lines);
    } else {
      lines.push_back(Line{dotted, &entry.key, &entry.value});
    }
  }
}

// Scratch space reused across the bodies of one rendering, and how lines end.
struct Scratch {
  std::vector<PathNode> nodes;
  std::vector<Line> lines;
  std::string_view eol = "\n";  // the document's line end
  // The end of a line read without a line end, written with one in case more follows.
  std::size_t unended = std::string::npos;
};

void end_line(std::string& out, LineEnd end, Scratch& scratch) {
  switch (end) {
    case LineEnd::LF:
      out += '\n';
      break;
    case LineEnd::CRLF:
      out += "\r\n";
      break;
    case LineEnd::NONE:
      out += scratch.eol;
      scratch.unended = out.size();
      break;
    case LineEnd::DOCUMENT:
      out += scratch.eol;
      break;
  }
}

void render_body(std::string& out, const Table& table, Scratch& scratch) {
  scratch.nodes.clear();
  scratch.lines.clear();
  collect_table_lines(table, -1, scratch.nodes, scratch.lines);
  sort_lines(scratch.lines);
  for (const Line& line : scratch.lines) {
    out += line.key->decor.prefix.value_or("");
    render_key_text(out, line, scratch.nodes);
    out += line.key->decor.suffix.value_or(DEFAULT_KEY_SUFFIX);
    out += '=';
    out += line.value->decor.prefix.value_or(DEFAULT_VALUE_PREFIX);
    render_value_into(out, *line.value);
    out += line.value->decor.suffix.value_or("");
    end_line(out, line.key->line_end, scratch);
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
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", int{dt.date->year}, int{dt.date->month},
                  int{dt.date->day});
    out += buf;
    if (dt.time) out += 'T';
  }
  if (dt.time) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int{dt.time->hour}, int{dt.time->minute},
                  int{dt.time->second});
    out += buf;
    if (dt.time->fraction_digits > 0) {
      std::snprintf(buf, sizeof buf, ".%09u", static_cast<unsigned>(dt.time->nanosecond));
      out.append(buf, 1 + std::min<std::size_t>(dt.time->fraction_digits, 9));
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
  out += array.trailing.value_or("");
  out += ']';
}

void render_inline_table(std::string& out, const InlineTable& table) {
  std::vector<PathNode> nodes;
  std::vector<Line> lines;
  collect_inline_lines(table, -1, nodes, lines);
  sort_lines(lines);
  out += '{';
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    out += line.key->decor.prefix.value_or(DEFAULT_INLINE_KEY_PREFIX);
    render_key_text(out, line, nodes);
    out += line.key->decor.suffix.value_or(DEFAULT_KEY_SUFFIX);
    out += '=';
    out += line.value->decor.prefix.value_or(DEFAULT_VALUE_PREFIX);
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
    append_basic_string(out, s->value);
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

// The header of a table: "[key]", or "[[key]]" for an element of an array of tables.
enum class TableHeader { TABLE, ARRAY_ELEMENT };

// A table that may print a header, with the keys that lead to it from the root.
struct TableRef {
  int path;  // the node of its key in the path chain; -1 for the root
  const Table* table;
  TableHeader header;
};

// How many path nodes and table references collect_tables makes, so that a large document's
// vectors are allocated once at their final size.
void count_tables(const Table& table, std::size_t& nodes, std::size_t& refs) {
  for (const auto& entry : table.entries) {
    if (const auto* sub = std::get_if<Table>(&entry.item)) {
      ++nodes;
      if (!sub->dotted) ++refs;
      count_tables(*sub, nodes, refs);
    } else if (const auto* tables = std::get_if<ArrayOfTables>(&entry.item)) {
      ++nodes;
      for (const Table& element : tables->tables) {
        ++refs;
        count_tables(element, nodes, refs);
      }
    }
  }
}

void collect_tables(const Table& table, int path, std::vector<PathNode>& nodes,
                    std::vector<TableRef>& refs) {
  for (const auto& entry : table.entries) {
    if (const auto* sub = std::get_if<Table>(&entry.item)) {
      nodes.push_back(PathNode{&entry.key.name, path});
      int node = static_cast<int>(nodes.size()) - 1;
      // Dotted tables print no header, but headers may sit under them.
      if (!sub->dotted) refs.push_back(TableRef{node, sub, TableHeader::TABLE});
      collect_tables(*sub, node, nodes, refs);
    } else if (const auto* tables = std::get_if<ArrayOfTables>(&entry.item)) {
      nodes.push_back(PathNode{&entry.key.name, path});
      int node = static_cast<int>(nodes.size()) - 1;
      for (const Table& element : tables->tables) {
        refs.push_back(TableRef{node, &element, TableHeader::ARRAY_ELEMENT});
        collect_tables(element, node, nodes, refs);
      }
    }
  }
}

// True when the tables, depth-first, come in the order of their positions (a table without one
// takes the position before it): the order of a document as read.
bool in_position_order(const Table& table, std::uint32_t& last) {
  auto in_order = [&last](const Table& t) {
    std::uint32_t key = t.position.value_or(last);
    if (key < last) return false;
    last = key;
    return true;
  };
  for (const auto& entry : table.entries) {
    if (const auto* sub = std::get_if<Table>(&entry.item)) {
      if (!sub->dotted && !in_order(*sub)) return false;
      if (!in_position_order(*sub, last)) return false;
    } else if (const auto* tables = std::get_if<ArrayOfTables>(&entry.item)) {
      for (const Table& element : tables->tables) {
        if (!in_order(element) || !in_position_order(element, last)) return false;
      }
    }
  }
  return true;
}

// A table's header line and body; `path` is the node of its key.
void render_table(std::string& out, const Table& table, TableHeader header, int path,
                  const std::vector<PathNode>& paths, Scratch& scratch, std::size_t start) {
  const bool array_element = header == TableHeader::ARRAY_ELEMENT;
  if (table.implicit && !has_key_values(table)) return;
  if (table.decor.prefix) {
    out += *table.decor.prefix;
  } else if (out.size() > start) {
    out += scratch.eol;
  }
  out += array_element ? "[[" : "[";
  if (table.header) {
    out += *table.header;
  } else {
    render_path(out, paths, path);
  }
  out += array_element ? "]]" : "]";
  out += table.decor.suffix.value_or("");
  end_line(out, table.line_end, scratch);
  render_body(out, table, scratch);
}

// The tables under `table` depth-first, with `nodes` as the stack of keys that lead to them.
void render_tables_in_place(std::string& out, const Table& table, int path,
                            std::vector<PathNode>& nodes, Scratch& scratch, std::size_t start) {
  for (const auto& entry : table.entries) {
    if (const auto* sub = std::get_if<Table>(&entry.item)) {
      nodes.push_back(PathNode{&entry.key.name, path});
      int node = static_cast<int>(nodes.size()) - 1;
      if (!sub->dotted) render_table(out, *sub, TableHeader::TABLE, node, nodes, scratch, start);
      render_tables_in_place(out, *sub, node, nodes, scratch, start);
      nodes.pop_back();
    } else if (const auto* tables = std::get_if<ArrayOfTables>(&entry.item)) {
      nodes.push_back(PathNode{&entry.key.name, path});
      int node = static_cast<int>(nodes.size()) - 1;
      for (const Table& element : tables->tables) {
        render_table(out, element, TableHeader::ARRAY_ELEMENT, node, nodes, scratch, start);
        render_tables_in_place(out, element, node, nodes, scratch, start);
      }
      nodes.pop_back();
    }
  }
}

}  // namespace

namespace detail {

void append_key(std::string& out, std::string_view name) { toml::append_key(out, name); }
void append_basic_string(std::string& out, std::string_view text) {
  toml::append_basic_string(out, text);
}
void append_value(std::string& out, const Value& value) { render_value_into(out, value); }

}  // namespace detail

std::string render_key(std::string_view name) {
  std::string out;
  append_key(out, name);
  return out;
}

std::string render_basic_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_basic_string(out, text);
  return out;
}

std::string render_value(const Value& value) {
  std::string out;
  render_value_into(out, value);
  return out;
}

std::string render_document(const Document& document) {
  std::string out;
  out.reserve(document.source_size + document.source_size / 16 + 256);
  if (document.bom) out += text::BYTE_ORDER_MARK;
  const std::size_t start = out.size();

  // Tables print in the order of their positions. A table without one (a new table) takes the
  // position of the table before it depth-first, so it follows its last sibling and comes before
  // the next table that was read. A document as read is in that order already and prints in one
  // walk, without lists of all its tables.
  Scratch scratch;
  scratch.eol = line_break(document.crlf);
  // A last line that was read without a line end gets none, unless something now follows it.
  auto finish = [&] {
    out += document.trailing;
    if (scratch.unended == out.size()) out.resize(out.size() - scratch.eol.size());
    return std::move(out);
  };
  render_body(out, document.root, scratch);
  std::uint32_t last = 0;
  if (in_position_order(document.root, last)) {
    std::vector<PathNode> stack;
    render_tables_in_place(out, document.root, -1, stack, scratch, start);
    return finish();
  }

  std::vector<PathNode> paths;
  std::vector<TableRef> refs;
  std::size_t node_count = 0;
  std::size_t ref_count = 0;
  count_tables(document.root, node_count, ref_count);
  paths.reserve(node_count);
  refs.reserve(ref_count);
  collect_tables(document.root, -1, paths, refs);
  std::vector<std::uint32_t> order_key(refs.size(), 0);
  last = 0;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    last = refs[i].table->position.value_or(last);
    order_key[i] = last;
  }
  std::vector<std::uint32_t> order(refs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return order_key[a] < order_key[b]; });
  for (std::uint32_t k : order) {
    const TableRef& ref = refs[k];
    render_table(out, *ref.table, ref.header, ref.path, paths, scratch, start);
  }
  return finish();
}

}  // namespace connector::toml
