// The TOML patcher: an edit plan applied to config.toml keeps everything the plan does not touch.
#include "patch/toml/toml_patch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"
#include "support/toml_invariants.h"
#include "toml/parser.h"
#include "toml/render.h"

namespace connector::patch {
namespace {

namespace fs = std::filesystem;

// Every expected refusal message below embeds this path.
const fs::path FILE_PATH = "/home/u/.codex/config.toml";

// patch_toml_text, with the document's invariants checked after the parse and after the edit.
std::expected<std::string, PatchError> checked_patch_toml_text(
    const TomlPatch& patch, const fs::path& file, std::optional<std::string_view> content) {
  // patch_toml_text is the result under test. The rest of this function checks it against parse,
  // apply and render done step by step.
  auto text = patch_toml_text(patch, file, content);
  auto doc = parse_toml_document(file, content);
  // A parse failure leaves no document to check, so the text result carries that error on its own.
  if (!doc) return text;
  EXPECT_TRUE(test::toml_invariants_hold(*doc)) << "after the parse";
  // The document is edited in place. Invariants are checked after a refused edit too, since the
  // failure test expects such a document unchanged.
  auto applied = apply_toml_patch(patch, file, *doc);
  EXPECT_TRUE(test::toml_invariants_hold(*doc)) << "after the edit";
  // Both routes must agree on success or failure, and on success produce the same text.
  EXPECT_EQ(applied.has_value(), text.has_value());
  if (applied && text) {
    EXPECT_EQ(toml::render_document(*doc), *text);
  }
  return text;
}

// Parses TOML value text. The value keeps its written form, as the 1_000 case shows. Bad text
// records a failure and yields a default Value.
toml::Item value(std::string_view text) {
  auto parsed = toml::parse_value(text);
  EXPECT_TRUE(parsed) << text;
  return toml::Item{parsed ? std::move(*parsed) : toml::Value{}};
}

// Builds a string the way program code would, with no written form, so the patcher writes it in
// the default double-quoted form.
toml::Item string_value(std::string text) {
  return toml::Item{toml::Value{toml::String{std::move(text)}, std::nullopt, {}}};
}

// Members are inserted in the given order, which is the order they are written. The real-config
// test checks name, base_url, wire_api in that order.
toml::Item table(std::initializer_list<std::pair<std::string, std::string_view>> members) {
  toml::Table t;
  for (const auto& [key, text] : members) toml::insert(t, key, std::get<toml::Value>(value(text)));
  return toml::Item{std::move(t)};
}

// What an import of the relay does to config.toml: the model, the provider and its table.
TomlPatch relay_patch() {
  TomlPatch patch;
  patch.sets.push_back({{"model"}, value("\"gpt-5\"")});
  patch.sets.push_back({{"model_provider"}, value("\"relay\"")});
  patch.sets.push_back({{"model_providers", "relay"},
                        table({{"name", "\"Relay\""},
                               {"base_url", "\"https://relay.test/v1\""},
                               {"wire_api", "\"responses\""}})});
  return patch;
}

// input is nullopt for an absent file; expected is the whole output text.
struct PatchCase {
  const char* name;
  std::optional<std::string> input;
  TomlPatch patch;
  std::string expected;
};

// Builds a patch with a single set.
TomlPatch with_set(KeyPath path, toml::Item item) {
  TomlPatch patch;
  patch.sets.push_back({std::move(path), std::move(item)});
  return patch;
}

// Each case edits a small file. The expected output shows that only the lines the plan touches
// change.
TEST(TomlPatch, EditsKeepTheUsersText) {
  std::vector<PatchCase> cases;
  // With no file, plain keys come first, then a blank line, then the new table's header and body.
  cases.push_back({"absent_file_gets_keys_then_provider_table", std::nullopt, relay_patch(),
                   "model = \"gpt-5\"\n"
                   "model_provider = \"relay\"\n"
                   "\n"
                   "[model_providers.relay]\n"
                   "name = \"Relay\"\n"
                   "base_url = \"https://relay.test/v1\"\n"
                   "wire_api = \"responses\"\n"});
  // Only the value token changes. The spacing around = and the trailing comment survive.
  cases.push_back({"comment_and_spacing_kept_on_replaced_value",
                   "model   =  \"a\"   # pinned\nx = 1\n", with_set({"model"}, string_value("b")),
                   "model   =  \"b\"   # pinned\nx = 1\n"});
  // A program-built string is written double-quoted: the inner double quotes are escaped and the
  // apostrophe is not.
  cases.push_back({"single_quoted_value_replaced_in_default_form", "model = 'a'\n",
                   with_set({"model"}, string_value("it's \"b\"")),
                   "model = \"it's \\\"b\\\"\"\n"});
  cases.push_back({"value_from_text_keeps_its_written_form", "n = 1\n",
                   with_set({"n"}, value("1_000")), "n = 1_000\n"});
  // The header line and its trailing comment stay. The body is replaced by the new members in
  // order, so extra disappears, while the comments above and below are untouched.
  cases.push_back({"table_replaced_in_the_middle_keeps_comments_and_place",
                   "model = \"x\"\n"
                   "\n"
                   "# providers\n"
                   "[model_providers.relay]  # ours\n"
                   "name = \"old\"\n"
                   "extra = 1\n"
                   "\n"
                   "# ui\n"
                   "[tui]\n"
                   "x = 1\n",
                   with_set({"model_providers", "relay"},
                            table({{"name", "\"new\""}, {"base_url", "'https://b'"}})),
                   "model = \"x\"\n"
                   "\n"
                   "# providers\n"
                   "[model_providers.relay]  # ours\n"
                   "name = \"new\"\n"
                   "base_url = 'https://b'\n"
                   "\n"
                   "# ui\n"
                   "[tui]\n"
                   "x = 1\n"});
  {
    TomlPatch patch;
    // The expected output shows the comment line directly above b leaving with it.
    patch.removals.push_back({"b"});
    cases.push_back({"removal_between_two_others",
                     "# about a\na = 1\n# about b\nb = 2\n# about c\nc = 3\n", patch,
                     "# about a\na = 1\n# about c\nc = 3\n"});
  }
  {
    TomlPatch patch;
    // The table's header and body go, along with one of the two blank lines around them.
    patch.removals.push_back({"model_providers", "old"});
    cases.push_back({"removal_of_a_table",
                     "a = 1\n\n[model_providers.old]\nname = \"o\"\n\n[tui]\nx = 1\n", patch,
                     "a = 1\n\n[tui]\nx = 1\n"});
  }
  // The new table goes right after its existing sibling under model_providers, before [tui],
  // separated by a blank line.
  cases.push_back({"provider_table_created_under_implicit_parent",
                   "model = \"m\"\n\n[model_providers.other]\nname = \"o\"\n\n[tui]\nx = 1\n",
                   with_set({"model_providers", "relay"}, table({{"name", "\"r\""}})),
                   "model = \"m\"\n\n[model_providers.other]\nname = "
                   "\"o\"\n\n[model_providers.relay]\nname = \"r\"\n\n[tui]\nx = 1\n"});
  // When the parent is an inline table, the new table is added inside it as an inline member.
  cases.push_back({"provider_table_inside_an_inline_parent",
                   "model_providers = { other = { name = \"o\" } }\n",
                   with_set({"model_providers", "relay"}, table({{"name", "\"r\""}})),
                   "model_providers = { other = { name = \"o\" }, relay = { name = \"r\" } }\n"});
  cases.push_back({"crlf_file", "# top\r\nmodel = \"a\" # c\r\n\r\n[tui]\r\nx = 1\r\n",
                   with_set({"model"}, string_value("b")),
                   "# top\r\nmodel = \"b\" # c\r\n\r\n[tui]\r\nx = 1\r\n"});
  // New top-level keys are inserted after the last top-level key, above [tui]. The new table is
  // appended at the end after a blank line, and every added line ends with CRLF.
  cases.push_back({"crlf_file_added_lines_take_crlf", "model = \"a\"\r\n[tui]\r\nx = 1\r\n",
                   relay_patch(),
                   "model = \"gpt-5\"\r\nmodel_provider = \"relay\"\r\n[tui]\r\nx = 1\r\n\r\n"
                   "[model_providers.relay]\r\nname = \"Relay\"\r\n"
                   "base_url = \"https://relay.test/v1\"\r\nwire_api = \"responses\"\r\n"});
  cases.push_back({"no_final_line_break_stays_absent", "x = 1\nmodel = \"a\"",
                   with_set({"model"}, string_value("b")), "x = 1\nmodel = \"b\""});
  // The key's line becomes a [relay] header, keeping the comment above it and its trailing
  // comment.
  cases.push_back({"value_becoming_a_table_keeps_the_keys_comments",
                   "a = 1\n\n# the relay\nrelay = \"old\"  # was a name\n\n[tui]\nx = 1\n",
                   with_set({"relay"}, table({{"name", "\"r\""}})),
                   "a = 1\n\n# the relay\n[relay]  # was a name\nname = \"r\"\n\n[tui]\nx = 1\n"});
  // [a] is rewritten where it stands, between [b] and [b.c], rather than being moved next to its
  // siblings.
  cases.push_back({"replaced_table_keeps_its_place_among_tables_out_of_order",
                   "[b]\nx = 1\n[a]\ny = 2\n[b.c]\nz = 3\n", with_set({"a"}, table({{"k", "1"}})),
                   "[b]\nx = 1\n[a]\nk = 1\n[b.c]\nz = 3\n"});
  // A new key under tables made by dotted keys is itself written as a dotted key, on the next
  // line.
  cases.push_back({"walk_passes_through_tables_made_by_dotted_keys", "a.b.c = 1\n",
                   with_set({"a", "b", "d"}, value("2")), "a.b.c = 1\na.b.d = 2\n"});
  {
    TomlPatch patch;
    // Name matches also cover the sub-table [env.sub] and the array of tables [[env.arr]], not
    // only key/value lines.
    patch.match_removals.push_back({{"env"}, keys_named({"sub", "arr"})});
    cases.push_back({"match_removals_consider_tables",
                     "[env]\nA = 1\n[env.sub]\nB = 2\n[[env.arr]]\n[other]\n", patch,
                     "[env]\nA = 1\n[other]\n"});
  }
  {
    TomlPatch patch;
    // The set wins: the value equals the candidate, but the path is set, so it stays.
    patch.sets.push_back({{"model"}, value("\"b\"")});
    patch.remove_if_equal.push_back({{"model"}, {value("\"b\"")}});
    cases.push_back({"remove_if_equal_skips_a_path_the_patch_sets", "model = \"a\"\n", patch,
                     "model = \"b\"\n"});
  }
  // The leading byte order mark is written back unchanged.
  cases.push_back({"byte_order_mark_kept", "\xEF\xBB\xBFmodel = \"a\"\n",
                   with_set({"model"}, string_value("b")), "\xEF\xBB\xBFmodel = \"b\"\n"});
  {
    TomlPatch patch;
    // Every member of env goes except KEEP, which keeps its line and trailing comment and gets the
    // new value.
    patch.match_removals.push_back({{"env"}, every_key()});
    patch.sets.push_back({{"env", "KEEP"}, string_value("new")});
    patch.removals.push_back({"env", "KEEP"});  // skipped: the patch sets this path
    cases.push_back({"match_removal_spares_the_set_key",
                     "[env]\nA = 1\nKEEP = \"old\" # note\nB = 2\n", patch,
                     "[env]\nKEEP = \"new\" # note\n"});
  }
  {
    TomlPatch patch;
    // Missing parents make both removals do nothing. set_if_absent leaves the present a alone and
    // creates [t] for the new t.b.
    patch.match_removals.push_back({{"missing"}, every_key()});
    patch.removals.push_back({"nowhere", "x"});
    patch.set_if_absent.push_back({{"a"}, value("9")});
    patch.set_if_absent.push_back({{"t", "b"}, value("true")});
    cases.push_back({"missing_parents_do_nothing_and_set_if_absent_adds_only_new_keys", "a = 1\n",
                     patch, "a = 1\n\n[t]\nb = true\n"});
  }
  {
    TomlPatch patch;
    patch.remove_if_equal.push_back({{"a"}, {value("\"x\"")}});  // written 'x': differs
    // b is written [1,  2] and matches the second candidate, spacing included. The trailing
    // comment goes with the removed line.
    patch.remove_if_equal.push_back({{"b"}, {value("2"), value("[1,  2]")}});
    patch.remove_if_equal.push_back({{"t"}, {value("{}")}});  // a standard table: never
    cases.push_back({"remove_if_equal_compares_written_forms", "a = 'x'\nb = [1,  2] # c\n[t]\n",
                     patch, "a = 'x'\n[t]\n"});
  }
  {
    TomlPatch patch;
    // The prefix takes ANTHROPIC_BASE_URL. ANTHROPIC_MODEL also matches but is set, so it stays
    // with the new value, and PATH does not match.
    patch.match_removals.push_back({{"env"}, keys_with_prefix("ANTHROPIC_")});
    patch.sets.push_back({{"env", "ANTHROPIC_MODEL"}, string_value("m2")});
    cases.push_back({"match_removal_takes_the_passing_names_only",
                     "[env]\nANTHROPIC_BASE_URL = \"u\"\nANTHROPIC_MODEL = \"m\"\nPATH = \"p\"\n",
                     patch, "[env]\nANTHROPIC_MODEL = \"m2\"\nPATH = \"p\"\n"});
  }
  {
    TomlPatch patch;
    // The walk goes a, then b, into the table that the dotted header [a.b] created. Only x goes;
    // the now-empty header stays.
    patch.removals.push_back({"a", "b", "x"});
    cases.push_back({"walk_reaches_a_table_under_a_dotted_header", "[a.b]\nx = 1\n[s]\nv = 'q'\n",
                     patch, "[a.b]\n[s]\nv = 'q'\n"});
  }
  {
    TomlPatch patch;
    // zz does not exist, so both the removal and the match removal stop there without an error.
    patch.removals.push_back({"a", "zz", "y", "k"});
    patch.match_removals.push_back({{"a", "zz", "y"}, every_key()});
    cases.push_back({"walk_stops_quietly_at_a_missing_key", "[a.b]\nx = 1\n[s]\nv = 'q'\n", patch,
                     "[a.b]\nx = 1\n[s]\nv = 'q'\n"});
  }
  // New parents are implicit: no header of their own, only the table that holds a key/value.
  cases.push_back({"walk_creates_implicit_parents", "[a.b]\nx = 1\n[s]\nv = 'q'\n",
                   with_set({"n", "m", "k"}, value("1")),
                   "[a.b]\nx = 1\n[s]\nv = 'q'\n\n[n.m]\nk = 1\n"});
  // Besides matching the expected text, every result must parse again as TOML.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = checked_patch_toml_text(c.patch, FILE_PATH, c.input);
    ASSERT_TRUE(text) << format_patch_error(text.error());
    EXPECT_EQ(*text, c.expected);
    EXPECT_TRUE(toml::parse_document(*text)) << "the result must stay valid TOML";
  }
}

TEST(TomlPatch, RefusesWithTheUsersMessage) {
  struct Case {
    const char* name;
    std::string input;
    TomlPatch patch;
    std::string message;
  };
  const Case cases[] = {
      {"set_through_a_string", "model_providers = \"x\"\n", relay_patch(),
       "/home/u/.codex/config.toml 里的 model_providers 不是表，为避免覆盖你的配置，没有写入"},
      {"set_through_an_array_of_tables", "[[model_providers]]\nname = \"a\"\n", relay_patch(),
       "/home/u/.codex/config.toml 里的 model_providers 不是表，为避免覆盖你的配置，没有写入"},
      {"removal_through_an_array", "a = [1]\n",
       [] {
         TomlPatch p;
         p.removals.push_back({"a", "b", "c"});
         return p;
       }(),
       "/home/u/.codex/config.toml 里的 a 不是表，为避免覆盖你的配置，没有写入"},
      {"set_through_a_plain_value_inside_an_inline_table", "t = { v = 1 }\n",
       with_set({"t", "v", "w"}, value("1")),
       "/home/u/.codex/config.toml 里的 t.v 不是表，为避免覆盖你的配置，没有写入"},
      {"set_if_absent_through_a_value", "s = 1\n",
       [] {
         TomlPatch p;
         p.set_if_absent.push_back({{"s", "x"}, value("1")});
         return p;
       }(),
       "/home/u/.codex/config.toml 里的 s 不是表，为避免覆盖你的配置，没有写入"},
      {"remove_if_equal_through_a_value", "s = 1\n",
       [] {
         TomlPatch p;
         p.remove_if_equal.push_back({{"s", "x"}, {value("1")}});
         return p;
       }(),
       "/home/u/.codex/config.toml 里的 s 不是表，为避免覆盖你的配置，没有写入"},
      {"removal_through_a_plain_value_in_a_table", "[a.b]\nx = 1\n[s]\nv = 'q'\n",
       [] {
         TomlPatch p;
         p.removals.push_back({"s", "v", "w", "k"});
         return p;
       }(),
       "/home/u/.codex/config.toml 里的 s.v 不是表，为避免覆盖你的配置，没有写入"},
      {"syntax_error_on_line_three_counts_characters",
       "a = 1\nb = '\xE4\xB8\xAD'\n\"\xE4\xB8\xAD\xE6\x96\x87\" = = 3\n", relay_patch(),
       "无法解析 /home/u/.codex/config.toml（第 3 行第 8 列）: expected a value, found '='"},
      {"byte_order_mark_counts_as_one_character",
       "\xEF\xBB\xBF"
       "a = \n",
       relay_patch(),
       "无法解析 /home/u/.codex/config.toml（第 1 行第 6 列）: expected a value after '=', found a "
       "line feed"},
      {"not_utf8", "a = \"ok\"\nb = \"\xFF\"\n", relay_patch(),
       "无法解析 /home/u/.codex/config.toml（第 2 行第 6 列）: 不是 UTF-8 文本"},
  };
  // patch_result_text must turn the same error into the same message that format_patch_error
  // gives.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = checked_patch_toml_text(c.patch, FILE_PATH, c.input);
    ASSERT_FALSE(text);
    EXPECT_EQ(format_patch_error(text.error()), c.message);
    EXPECT_EQ(patch_result_text(std::move(text)).error(), c.message);
  }
}

TEST(TomlPatch, FailedPatchLeavesTheDocumentAsItWas) {
  // model_providers holds a number, so any set beneath it must refuse.
  auto doc = parse_toml_document(FILE_PATH, std::string_view("a = 1\nmodel_providers = 3\n"));
  ASSERT_TRUE(doc);
  TomlPatch patch;
  patch.removals.push_back({"a"});
  patch.sets.push_back({{"model_providers", "relay"}, table({})});
  // The removal of a is listed first, yet after the refusal the rendered document still contains
  // a. A failed plan leaves no partial edit behind.
  auto applied = apply_toml_patch(patch, FILE_PATH, *doc);
  ASSERT_FALSE(applied);
  EXPECT_EQ(std::get<PatchError::NotContainer>(applied.error().detail).path,
            (KeyPath{"model_providers"}));
  EXPECT_EQ(toml::render_document(*doc), "a = 1\nmodel_providers = 3\n");
  EXPECT_TRUE(test::toml_invariants_hold(*doc));
}

// remove_if_equal compares written forms: quotes and spacing inside a value count, the spacing and
// comment around it do not, and a value the program built counts in its default form.
TEST(TomlPatch, RemoveIfEqualComparesWrittenForms) {
  struct Case {
    std::string_view written;
    toml::Item candidate;
    bool removed;
  };
  // Leading spaces and the trailing comment in the written text lie outside the value, so "  { a =
  // 1 }   # c" still matches "{ a = 1 }". Spacing inside the value counts, so "{a = 1}" does not
  // match.
  const Case cases[] = {
      {"'a'", value("'a'"), true},
      {"'a'", value("\"a\""), false},
      {"\"a\"", value("\"a\""), true},
      {"[ 1,2 ]", value("[ 1,2 ]"), true},
      {"[ 1,2 ]", value("[1,2]"), false},
      {"\"a\"", string_value("a"), true},
      {"'a'", string_value("a"), false},
      {"  { a = 1 }   # c", value("{ a = 1 }"), true},
      {"  { a = 1 }   # c", value("{a = 1}"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    // Removal must leave exactly the z line; no removal must leave the input unchanged.
    const std::string input = "k = " + std::string(c.written) + "\nz = 0\n";
    TomlPatch patch;
    patch.remove_if_equal.push_back({{"k"}, {c.candidate}});
    auto text = checked_patch_toml_text(patch, FILE_PATH, input);
    ASSERT_TRUE(text) << format_patch_error(text.error());
    EXPECT_EQ(*text, c.removed ? "z = 0\n" : input);
  }
}

// How callers turn a parse into a document or the user's message.
TEST(TomlPatch, ParseGivesTheDocumentOrTheMessage) {
  // with_patch_message keeps the document on success and replaces a parse error with its user
  // message.
  auto ok = with_patch_message(parse_toml_document(FILE_PATH, std::string_view("a = 1\n")));
  ASSERT_TRUE(ok);
  auto bad = with_patch_message(parse_toml_document(FILE_PATH, std::string_view("a = \n")));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(),
            "无法解析 /home/u/.codex/config.toml（第 1 行第 5 列）: expected a value after '=', "
            "found a line feed");
  // An absent file parses to an empty document that renders as an empty string.
  auto absent = parse_toml_document(FILE_PATH, std::nullopt);
  ASSERT_TRUE(absent);
  EXPECT_EQ(toml::render_document(*absent), "");
}

// Real users' files: the import's edit leaves every comment line and every untouched line in place,
// and a second run of the same edit changes nothing.
TEST(TomlPatch, RealCodexConfigs) {
  auto dir = connector::test::testdata_dir();
  // The shared test data may be missing, in which case the test is skipped rather than failed.
  if (!dir || !fs::is_directory(*dir / "real-configs" / "codex-config")) {
    GTEST_SKIP() << "real Codex configs not found (shared testdata or CONNECTOR_TESTDATA)";
  }
  for (const auto& entry : fs::directory_iterator(*dir / "real-configs" / "codex-config")) {
    if (entry.path().extension() != ".toml") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::string source = connector::test::read_file(entry.path());
    auto patched = checked_patch_toml_text(relay_patch(), entry.path(), source);
    ASSERT_TRUE(patched) << format_patch_error(patched.error());
    // Running the same patch again on its own output must change nothing.
    auto again = checked_patch_toml_text(relay_patch(), entry.path(), *patched);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *patched);

    auto doc = toml::parse_document(*patched);
    ASSERT_TRUE(doc);
    EXPECT_EQ(
        std::get<toml::String>(std::get<toml::Value>(*toml::find(doc->root, "model")).data).value,
        "gpt-5");
    // The relay table must exist with its members in the order relay_patch gave them.
    const auto& providers = std::get<toml::Table>(*toml::find(doc->root, "model_providers"));
    const auto& relay = std::get<toml::Table>(*toml::find(providers, "relay"));
    EXPECT_EQ(toml::keys(relay), (std::vector<std::string>{"name", "base_url", "wire_api"}));

    // Every line of the source that does not mention the set keys is still there, in order.
    std::string normalized = source;
    // One cursor into the patched text is shared by all source lines. Each search resumes after
    // the last match, so lines must appear in the same order.
    std::size_t at = 0;
    // Returns the line at pos without its \n or a trailing \r and moves pos past it. A last line
    // with no newline runs to the end of the text.
    auto next_line = [](const std::string& text, std::size_t& pos) {
      std::size_t end = text.find('\n', pos);
      std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      pos = end == std::string::npos ? text.size() : end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    };
    std::size_t source_pos = 0;
    while (source_pos < normalized.size()) {
      std::string line = next_line(normalized, source_pos);
      std::string_view trimmed(line);
      // find_first_not_of gives npos for an all-blank line; clamping it to the size empties the
      // view instead of overrunning.
      trimmed.remove_prefix(std::min(trimmed.find_first_not_of(" \t"), trimmed.size()));
      // These are the lines the relay edit may rewrite. "model " and "model=" do not match
      // model_provider lines, which is why those prefixes are listed separately.
      if (trimmed.starts_with("model ") || trimmed.starts_with("model=") ||
          trimmed.starts_with("model_provider ") || trimmed.starts_with("model_provider=") ||
          trimmed.starts_with("[model_providers.relay]")) {
        continue;
      }
      bool found = false;
      // Consumes patched lines until one equals the source line. Lines the edit added are simply
      // skipped over.
      while (at < patched->size()) {
        if (next_line(*patched, at) == line) {
          found = true;
          break;
        }
      }
      EXPECT_TRUE(found) << "line lost or reordered: " << line;
      // Once the cursor has reached the end, every later line would fail too, so one report is
      // enough.
      if (!found) break;
    }
  }
}

TEST(TomlPatch, ProbeAppliesAPatchFile) {
  connector::test::TempDir dir;
  fs::path patch_file = dir.path() / "patch.json";
  // The patch file names each list. Values are TOML text, and a table is given as an object under
  // "table". set_if_absent on model does nothing because the sets already write model.
  connector::test::write_file(patch_file, R"({
    "match_removals": [[["env"], {"prefix": "OLD_"}]],
    "removals": [["gone"]],
    "sets": [[["model"], "'gpt-5'"], [["model_providers", "relay"], {"table": {"name": "\"Relay\""}}]],
    "set_if_absent": [[["model"], "\"never\""]],
    "remove_if_equal": [[["web_search"], ["\"cached\""]]]
  })");
  auto result =
      connector::test::run_process({CONNECTOR_FORMAT_PROBE, "toml-patch", patch_file.string()},
                                   "gone = 1\nweb_search = \"cached\"\n[env]\nOLD_A = 1\nB = 2\n");
  ASSERT_EQ(result.exit_code, 0) << result.out;
  // gone and web_search are removed, OLD_A is removed by prefix, model lands at the top, and the
  // relay table is appended after a blank line. Exit code 0 means it applied.
  EXPECT_EQ(result.out,
            "model = 'gpt-5'\n[env]\nB = 2\n\n[model_providers.relay]\nname = \"Relay\"\n");
  result = connector::test::run_process({CONNECTOR_FORMAT_PROBE, "toml-patch", patch_file.string()},
                                        "env = 1\n");
  // A refused patch exits with code 1, and its message names config.toml rather than the absolute
  // path used above.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "config.toml 里的 env 不是表，为避免覆盖你的配置，没有写入\n");
}

TEST(TomlPatch, ProbeRefusesABadPatchFile) {
  connector::test::TempDir dir;
  // A patch file the probe cannot accept exits with code 2: an empty key path, or a list name it
  // does not know.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"removals": [[]]})", "PATCH paths must name a key\n"},
      {R"({"sets": [[[], "1"]]})", "PATCH paths must name a key\n"},
      {R"({"changes": []})", "PATCH: unknown list changes\n"},
  };
  for (const auto& [patch, message] : cases) {
    SCOPED_TRACE(patch);
    fs::path patch_file = dir.path() / "patch.json";
    connector::test::write_file(patch_file, patch);
    auto result = connector::test::run_process(
        {CONNECTOR_FORMAT_PROBE, "toml-patch", patch_file.string()}, "a = 1\n");
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, message);
  }
}

}  // namespace
}  // namespace connector::patch
