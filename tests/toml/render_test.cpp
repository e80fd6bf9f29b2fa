// Rendering: untouched text comes back as written, edits land where a reader expects them.
#include "toml/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "toml/parser.h"

namespace connector::toml {
namespace {

// Checks the TOML renderer against parsed documents. Untouched text must render back byte for
// byte. Edits through insert, remove and direct assignment must land at the expected place with
// the expected line ends and still parse. Values built by the program must print in a default form
// that parse_value accepts. plain wraps raw data as a Value with no written form and default
// decoration, so the renderer has to choose the spelling. parsed fails the current test on a parse
// error but returns an empty Document so the case loop keeps going.
Value plain(decltype(Value::data) data) { return Value{std::move(data), std::nullopt, {}}; }

Document parsed(std::string_view text) {
  auto doc = parse_document(text);
  EXPECT_TRUE(doc) << doc.error().message << " at " << doc.error().offset;
  return doc ? std::move(*doc) : Document{};
}

// An empty expected means the rendering must equal the input itself, which every case below relies
// on.
struct RoundTripCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(TomlRender, UntouchedDocumentComesBack) {
  // Each case holds a layout that must not be normalised: odd spacing, dotted keys split across
  // lines, tables out of order, header spelling, string and number forms, a missing final line
  // end, a byte order mark, and CRLF or mixed line ends kept line by line.
  const RoundTripCase cases[] = {
      {"comments_and_spacing",
       "# top\n\na   =  1 # one\n  b='x'\n\n# before\n[t]   # header\nc = [ 1,\n  2, # two\n]\n",
       ""},
      {"dotted_keys_interleaved", "a.x = 1\nb = 2\na.y = 3\n[t]\nq.r.s = 1\nz = 0\nq.r.t = 2\n",
       ""},
      {"tables_out_of_order", "[a]\n[b]\nx = 1\n[a.c]\n[b.d]\n[a.e]\n", ""},
      {"arrays_of_tables_interleaved", "[[p]]\nx = 1\n[q]\n[[p]]\nx = 2\n[[p.sub]]\n[p.t]\n", ""},
      {"implicit_parent_without_header", "[a.b.c]\nx = 1\n", ""},
      {"super_table_after_sub_table", "[a.b]\n[a]\nk = 1\n", ""},
      {"header_spelling_kept", "  [ a . \"b\" . 'c' ]  # note\n[[ arr ]]\n", ""},
      {"inline_tables_kept", "t = {a=1,  b . c = \"x\" ,d={}}\ne = { }\n", ""},
      {"strings_kept", "a = \"\"\"\nx \\\n  y\"\"\"\nb = '''\n'q'''\nc = \"\\u00E9\"\n", ""},
      {"numbers_kept", "a = 0xFF\nb = 1_000\nc = +1.5e+3\nd = -inf\ne = 1979-05-27 07:32:00Z\n",
       ""},
      {"no_final_line_end_after_comment", "a = 1\n# end", ""},
      {"no_final_line_end_after_key", "a = 1", ""},
      {"no_final_line_end_after_header", "[t]", ""},
      {"no_final_line_end_after_a_table_line", "[t]\nx = [\n  1,\n]", ""},
      {"only_comments", "# one\n\n# two\n", ""},
      {"blank_line_before_first_header", "\n[a]\nx = 1\n\n[b]\n", ""},
      {"header_right_after_a_key", "a = 1\n[t]\n[u]\n", ""},
      {"empty", "", ""},
      {"byte_order_mark", "\xEF\xBB\xBF# c\na = 1\n", ""},
      {"crlf_file", "# c\r\na = 1\r\n\r\n[t] # h\r\nb = 2 # x\r\n", ""},
      {"crlf_inside_a_value", "s = \"\"\"\r\nx\r\n\"\"\"\r\narr = [\r\n 1,\r\n]\r\n", ""},
      {"mixed_line_ends_kept_line_by_line", "a = 1\r\nb = 2\n[t]\r\n\n[u]\nc.d = 3\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = parsed(c.input);
    EXPECT_EQ(render_document(doc), c.expected.empty() ? c.input : c.expected);
  }
}

// edit changes the parsed document in place; expected is the exact text render_document must then
// produce.
struct EditCase {
  const char* name;
  std::string input;
  std::function<void(Document&)> edit;
  std::string expected;
};

// Follows path from the root; each key must exist and hold a standard Table, since std::get throws
// std::bad_variant_access on a value or an array of tables.
Table& table_at(Document& doc, std::initializer_list<std::string_view> path) {
  Table* t = &doc.root;
  for (auto key : path) t = &std::get<Table>(*find(*t, key));
  return *t;
}

TEST(TomlRender, EditsLandInPlace) {
  // The expected texts pin placement. A new root key goes after the last root key, or at the top
  // when there is none. A new key goes after its table's last line. A new table follows its last
  // sibling's section after a blank line. Removing a key also removes the comment line just above
  // it.
  const EditCase cases[] = {
      {"root_key_goes_before_first_header", "a = 1\n\n# tables\n[t]\nx = 1\n",
       [](Document& d) { insert(d.root, "b", plain(String{"v"})); },
       "a = 1\nb = \"v\"\n\n# tables\n[t]\nx = 1\n"},
      {"root_key_in_document_of_tables", "# tables\n[t]\nx = 1\n",
       [](Document& d) { insert(d.root, "b", plain(Integer{2})); },
       "b = 2\n# tables\n[t]\nx = 1\n"},
      {"table_key_goes_after_its_last_line", "[t]\nx = 1\n\n[u]\n",
       [](Document& d) { insert(table_at(d, {"t"}), "y", plain(Boolean{true})); },
       "[t]\nx = 1\ny = true\n\n[u]\n"},
      {"new_table_follows_its_last_sibling", "[p.a]\nx = 1\n[q]\n[p.b]\ny = 2\n[r]\n",
       [](Document& d) {
         Table t;
         insert(t, "z", plain(Integer{3}));
         // p already has [p.a] and [p.b], so [p.new] goes after the [p.b] section and before [r],
         // not at the end of the file.
         insert(table_at(d, {"p"}), "new", std::move(t));
       },
       "[p.a]\nx = 1\n[q]\n[p.b]\ny = 2\n\n[p.new]\nz = 3\n[r]\n"},
      {"new_table_at_end", "a = 1\n",
       [](Document& d) {
         Table t;
         insert(t, "k", plain(String{"v"}));
         insert(d.root, "t", std::move(t));
       },
       "a = 1\n\n[t]\nk = \"v\"\n"},
      {"implicit_table_prints_no_header", "",
       [](Document& d) {
         insert(d.root, "model", plain(String{"m"}));
         // providers is implicit, so it prints no header of its own even though it holds a table;
         // only [providers.relay] appears.
         insert(d.root, "providers", new_implicit_table());
         Table p;
         insert(p, "name", plain(String{"relay"}));
         insert(table_at(d, {"providers"}), "relay", std::move(p));
       },
       "model = \"m\"\n\n[providers.relay]\nname = \"relay\"\n"},
      {"implicit_table_with_keys_prints_header", "[a.b]\nx = 1\n",
       [](Document& d) { insert(table_at(d, {"a"}), "k", plain(Integer{1})); },
       "[a]\nk = 1\n[a.b]\nx = 1\n"},
      {"first_new_table_in_empty_document_has_no_blank_line", "",
       [](Document& d) {
         Table t;
         insert(t, "k", plain(Integer{1}));
         insert(d.root, "t", std::move(t));
       },
       "[t]\nk = 1\n"},
      {"key_under_dotted_table", "a.x = 1\nb = 2\n",
       [](Document& d) { insert(table_at(d, {"a"}), "y", plain(Integer{3})); },
       "a.x = 1\nb = 2\na.y = 3\n"},
      {"remove_key_between_two_others", "# a\na = 1\n# b\nb = 2\n# c\nc = 3\n",
       [](Document& d) { remove(d.root, "b"); }, "# a\na = 1\n# c\nc = 3\n"},
      {"remove_table_with_its_sub_tables", "a = 1\n\n[t]\nx = 1\n[t.u]\ny = 2\n\n[v]\n",
       [](Document& d) { remove(d.root, "t"); }, "a = 1\n\n[v]\n"},
      {"remove_dotted_key", "a.x = 1\na.y = 2\nb = 3\n",
       [](Document& d) { remove(table_at(d, {"a"}), "x"); }, "a.y = 2\nb = 3\n"},
      {"insert_into_inline_table", "t = { a = 1 }\ne = {}\n",
       [](Document& d) {
         // Inserting rewrites the inline table on one line with ", " between entries and spaces
         // inside the braces; the empty {} becomes { c = 3 }.
         insert(std::get<InlineTable>(std::get<Value>(*find(d.root, "t")).data), "b",
                plain(Integer{2}));
         insert(std::get<InlineTable>(std::get<Value>(*find(d.root, "e")).data), "c",
                plain(Integer{3}));
       },
       "t = { a = 1, b = 2 }\ne = { c = 3 }\n"},
      {"remove_from_inline_table", "t = { a = 1, b = 2, c = 3 }\n",
       [](Document& d) {
         auto& t = std::get<InlineTable>(std::get<Value>(*find(d.root, "t")).data);
         // Removing the last and then the first entry must leave no stray comma or doubled space.
         remove(t, "c");
         remove(t, "a");
       },
       "t = { b = 2 }\n"},
      {"crlf_file_added_lines_take_crlf", "a = 1\r\n[t]\nx = 1\n",
       [](Document& d) {
         // Here the added lines take the first line's CRLF even though later lines use LF, and so
         // does the blank line before the new [u] section.
         insert(d.root, "b", plain(Integer{2}));
         Table u;
         insert(u, "k", plain(Integer{3}));
         insert(d.root, "u", std::move(u));
       },
       "a = 1\r\nb = 2\r\n[t]\nx = 1\n\r\n[u]\r\nk = 3\r\n"},
      {"lf_file_added_lines_take_lf", "a = 1\nb = 2\r\n",
       [](Document& d) { insert(d.root, "c", plain(Integer{3})); }, "a = 1\nb = 2\r\nc = 3\n"},
      {"last_line_without_line_end_gets_one_before_an_added_line", "a = 1",
       [](Document& d) { insert(d.root, "b", plain(Integer{2})); }, "a = 1\nb = 2\n"},
      {"last_line_without_line_end_changed_in_place", "a = 1\r\n[t]\nb = 2",
       [](Document& d) {
         // Resetting repr drops the written form so 3 prints in the default form; the changed last
         // line still ends without a line end.
         std::get<Value>(*find(table_at(d, {"t"}), "b")).data = Integer{3};
         std::get<Value>(*find(table_at(d, {"t"}), "b")).repr.reset();
       },
       "a = 1\r\n[t]\nb = 3"},
      {"table_placed_in_inline_table_becomes_inline", "t = {}\n",
       [](Document& d) {
         Table p;
         insert(p, "k", plain(String{"v"}));
         // to_value turns the standard table into a value, so inside an inline table it renders as
         // a nested inline table.
         insert(std::get<InlineTable>(std::get<Value>(*find(d.root, "t")).data), "p",
                to_value(std::move(p)));
       },
       "t = { p = { k = \"v\" } }\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = parsed(c.input);
    c.edit(doc);
    std::string rendered = render_document(doc);
    EXPECT_EQ(rendered, c.expected);
    // Each edited output must parse again, not just match the expected text.
    EXPECT_TRUE(parse_document(rendered)) << "the edited text must stay valid TOML";
  }
}

TEST(TomlRender, ProgramBuiltValuesUseTheDefaultForm) {
  Array array;
  array.values = {plain(Integer{1}), plain(String{"two"})};
  InlineTable table;
  insert(table, "a b", plain(Boolean{false}));
  // The offset -90 must print as -01:30, and the fraction 250000000 must print as .25 with its
  // trailing zeros dropped.
  Datetime dt{Date{2024, 2, 29}, Time{7, 5, 0, 2, 250000000}, Offset{-90, false}};
  const std::pair<Value, std::string> cases[] = {
      {plain(String{"q\"b\\s\n\x01\x7f\t"}), "\"q\\\"b\\\\s\\n\\u0001\\u007F\\t\""},
      {plain(Float{100}), "100.0"},
      {plain(Float{0.1}), "0.1"},
      {plain(Float{1e20}), "1e+20"},
      {plain(Float{-INFINITY}), "-inf"},
      {plain(Float{NAN}), "nan"},
      {plain(Integer{-42}), "-42"},
      {plain(dt), "2024-02-29T07:05:00.25-01:30"},
      {plain(Datetime{std::nullopt, Time{23, 59, 60, 0, 0}, std::nullopt}), "23:59:60"},
      {plain(std::move(array)), "[1, \"two\"]"},
      {plain(std::move(table)), "{ \"a b\" = false }"},
      {plain(InlineTable{}), "{}"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(render_value(value), text);
    // Each default form must also be accepted by parse_value.
    auto back = parse_value(text);
    EXPECT_TRUE(back) << text;
  }
  // Bare-safe keys stay unquoted; a dot, an empty key or non-ASCII bytes force a quoted key.
  EXPECT_EQ(render_key("model_providers"), "model_providers");
  EXPECT_EQ(render_key("a.b"), "\"a.b\"");
  EXPECT_EQ(render_key(""), "\"\"");
  EXPECT_EQ(render_key("\xE4\xB8\xAD"), "\"\xE4\xB8\xAD\"");
}

// A value keeps its written form through a copy; a changed value without one takes the default
// form.
TEST(TomlRender, WrittenFormSurvivesCopies) {
  Document doc = parsed("a = 'single'  # c\nb = 1_000\n");
  Document copy = doc;
  // The copy must keep each value's written form and the spacing before the trailing comment.
  EXPECT_EQ(render_document(copy), "a = 'single'  # c\nb = 1_000\n");
  auto& a = std::get<Value>(*find(copy.root, "a"));
  Value replacement = plain(String{"new"});
  // Copying decor keeps the spacing and comment after the value; with no written form the new
  // string renders double-quoted.
  replacement.decor = a.decor;
  a = std::move(replacement);
  EXPECT_EQ(render_document(copy), "a = \"new\"  # c\nb = 1_000\n");
}

// Large tables switch to an index for lookups; edits through the functions keep it right.
TEST(TomlDocument, LookupStaysRightInLargeTables) {
  Table t;
  for (int i = 0; i < 100; ++i) insert(t, "k" + std::to_string(i), plain(Integer{i}));
  ASSERT_TRUE(find(t, "k99"));
  // Removal must clear the key from lookups, and re-inserting k10 appends it at the end rather
  // than at its old place.
  remove(t, "k10");
  EXPECT_FALSE(find(t, "k10"));
  EXPECT_EQ(std::get<Integer>(std::get<Value>(*find(t, "k50")).data).value, 50);
  insert(t, "k10", plain(Integer{-1}));
  EXPECT_EQ(std::get<Integer>(std::get<Value>(*find(t, "k10")).data).value, -1);
  EXPECT_EQ(keys(t).back(), "k10");
  // A copied table must answer lookups on its own. insert on an existing key returns the old item
  // and replaces it, so the count stays at 100.
  Table copy = t;
  EXPECT_EQ(std::get<Integer>(std::get<Value>(*find(copy, "k99")).data).value, 99);
  auto old = insert(copy, "k99", plain(Integer{7}));
  ASSERT_TRUE(old);
  EXPECT_EQ(keys(copy).size(), 100u);
}

}  // namespace
}  // namespace connector::toml
