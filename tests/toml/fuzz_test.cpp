// Differential fuzzing of the TOML reader: generated and mutated documents must not crash it, an
// accepted document must render back to its own text and read back the same, and the reader must
// agree with toml++ (a second, independent TOML 1.0 reader) on what to accept. Iterations are fixed
// and the generator seeded, so every run checks the same inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/toml_invariants.h"
#include "toml/parser.h"
#include "toml/render.h"
#include "toml/tagged_json.h"
#include "toml/toml_plus_plus.h"

namespace connector::toml {
namespace {

namespace fs = std::filesystem;

// The generator is seeded, so these counts fix which inputs every run checks; a larger count only
// adds inputs after the same first ones.
constexpr int GENERATED_DOCUMENTS = 1500;
constexpr int MUTATED_DOCUMENTS = 3000;
// At most this many failures are kept, each with its escaped input, while the counters in Findings
// still count every input.
constexpr std::size_t MAX_REPORTED = 10;

// Makes TOML-like text from one seeded mt19937. document() assembles documents from fixed
// fragments, and mutate() edits an existing text at the byte level. Every choice draws from the
// same engine, so the order of calls decides all later output.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  // Uniform over 0 to n - 1, so n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // True for percent of the 100 equally likely results of pick(100); chance(30) is true about 30
  // percent of the time.
  bool chance(int percent) { return pick(100) < percent; }
  template <class T, std::size_t N>
  const T& one_of(const T (&options)[N]) {
    return options[static_cast<std::size_t>(pick(static_cast<int>(N)))];
  }

  // Sets the per-document flags first. unique_ makes bare keys distinct in 60 percent of
  // documents, while the rest can repeat keys and be refused. crlf_ picks CR LF or LF for every
  // line end of the document.
  std::string document() {
    unique_ = chance(60);
    crlf_ = chance(15);
    std::string out;
    if (chance(5)) out += "\xEF\xBB\xBF";
    int root_lines = pick(5);
    for (int i = 0; i < root_lines; ++i) out += line();
    int tables = pick(6);
    for (int i = 0; i < tables; ++i) {
      out += filler();
      out += ws();
      // About a quarter of the headers are [[...]]. Each header key has one to three parts, so two
      // headers can still name the same table.
      bool array = chance(25);
      out += array ? "[[" : "[";
      out += ws() + dotted_key(3) + ws();
      out += array ? "]]" : "]";
      if (chance(20)) out += ws() + comment();
      out += newline();
      int lines = pick(4);
      for (int k = 0; k < lines; ++k) out += line();
    }
    out += filler();
    if (chance(30)) {
      std::string last = line();
      // Cuts the one or two bytes of the final line end. line() always ends with newline(), so the
      // cut never reaches other text.
      if (chance(50)) last.resize(last.size() - (crlf_ ? 2 : 1));  // no line end at the very end
      out += last;
    }
    return out;
  }

  // Applies one to three random edits at random byte offsets. The edits ignore TOML structure, so
  // they can split a multi-byte character or a CR LF pair.
  std::string mutate(std::string text) {
    static const char* const TOKENS[] = {
        "[",     "]",       "[[",      "]]",         "=",        "\"",          "'",   "\"\"\"",
        "'''",   "\n",      "\r",      "\r\n",       "#",        ".",           ",",   "{",
        "}",     "\\",      "\\u",     "0x",         "1e",       "_",           "inf", "nan",
        "\t",    " ",       "T",       "Z",          ":",        "-",           "+",   "a",
        "1",     "true",    "\0",      "\x7f",       "\xff",     "\xc3\xa9",    "a.b", "= 1",
        "x = {", "[a.b]\n", "\n[a]\n", "1979-05-27", "07:32:00", "\xEF\xBB\xBF"};
    int rounds = 1 + pick(3);
    for (int r = 0; r < rounds; ++r) {
      // at may equal the size, meaning the end of the text; edits that need an existing byte check
      // at < size.
      std::size_t at =
          text.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(text.size()) + 1));
      switch (pick(6)) {
        case 0: {  // delete a few bytes
          std::size_t n = static_cast<std::size_t>(1 + pick(4));
          // erase stops at the end of the string, so fewer than n bytes may go.
          if (at < text.size()) text.erase(at, n);
          break;
        }
        case 1: {  // insert a token
          std::string token = one_of(TOKENS);
          // The "\0" entry reads as an empty C string, so it is turned back into one NUL byte
          // here.
          if (token.empty()) token = std::string(1, '\0');
          text.insert(at, token);
          break;
        }
        case 2:  // replace a byte
          if (at < text.size()) text[at] = static_cast<char>(pick(256));
          break;
        case 3: {  // duplicate a line
          // The line runs from just after the previous '\n' to its own '\n' inclusive, or to the
          // text end. In "ab\ncd" with at = 3, start and end are 3 and 5, so "cd" is appended to
          // give "ab\ncdcd".
          std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
          start = start == std::string::npos ? 0 : start + 1;
          std::size_t end = text.find('\n', at);
          end = end == std::string::npos ? text.size() : end + 1;
          if (start < end) text.insert(end, text.substr(start, end - start));
          break;
        }
        case 4: {  // move a line elsewhere
          // Cuts from at through the next '\n' and does nothing when there is none. The target
          // offset is drawn after the cut, so it indexes the shortened text.
          std::size_t end = text.find('\n', at);
          if (end == std::string::npos) break;
          std::string cut = text.substr(at, end + 1 - at);
          text.erase(at, cut.size());
          std::size_t to =
              text.empty() ? 0 : static_cast<std::size_t>(pick(static_cast<int>(text.size()) + 1));
          text.insert(to, cut);
          break;
        }
        default:  // insert a generated value
          // value(0) can produce a multi-line array, so this edit can also add line breaks.
          text.insert(at, value(0));
      }
    }
    return text;
  }

 private:
  std::string newline() { return crlf_ ? "\r\n" : "\n"; }
  std::string ws() {
    // Two of the five entries are empty, so no white space is the most common choice.
    static const char* const WS[] = {"", "", " ", "  ", "\t"};
    return one_of(WS);
  }
  std::string comment() {
    static const char* const COMMENTS[] = {"#", "# note", "#\tx = 1", "# \xe4\xb8\xad\xe6\x96\x87",
                                           "## [t]"};
    return one_of(COMMENTS);
  }
  // Blank lines and comment lines between items.
  std::string filler() {
    std::string out;
    int n = pick(3);
    for (int i = 0; i < n; ++i) out += (chance(50) ? ws() + comment() : ws()) + newline();
    return out;
  }
  std::string simple_key() {
    static const char* const BARE[] = {"a",  "b", "c",    "model", "x-y",
                                       "_k", "1", "true", "inf",   "key2"};
    static const char* const QUOTED[] = {"\"q k\"", "'lit.key'", "\"\\u00e9\"", "\"\"",
                                         "\"a\"",   "'b'",       "\"a.b\""};
    std::string key = chance(75) ? std::string(one_of(BARE)) : std::string(one_of(QUOTED));
    // Only bare keys get the counter, so quoted keys can still repeat. counter_ is never reset, so
    // it keeps growing across documents.
    if (unique_ && key[0] != '"' && key[0] != '\'') key += std::to_string(counter_++);
    return key;
  }
  std::string dotted_key(int max_parts) {
    std::string out = simple_key();
    // pick(max_parts) adds 0 to max_parts - 1 more parts, so dotted_key(3) has one to three parts,
    // joined by optional white space around each dot.
    int parts = pick(max_parts);
    for (int i = 0; i < parts; ++i) out += ws() + "." + ws() + simple_key();
    return out;
  }
  std::string line() {
    std::string out = ws() + dotted_key(2) + ws() + "=" + ws() + value(0);
    if (chance(20)) out += ws() + comment();
    return filler() + out + newline();
  }
  std::string string_value() {
    // Covers escapes, literal and multi-line forms, and a line-ending backslash. Some closing
    // delimiters are followed by one or two extra quotes, which belong to the string's content.
    static const char* const STRINGS[] = {
        "\"plain\"",
        "\"esc \\\" \\\\ \\b \\t \\n \\f \\r \\u00E9 \\U0001F600\"",
        "''",
        "'C:\\path\\x'",
        "\"\"\"\nml\n\"\"\"",
        "\"\"\"a \\\n   b\"\"\"",
        "\"\"\"quotes \"\" end\"\"\"\"\"",
        "'''\nraw 'x' \\n'''",
        "'''ends''''",
        "\"\xe4\xb8\xad\"",
    };
    return one_of(STRINGS);
  }
  std::string scalar() {
    // Includes both 64-bit integer limits, signed special floats, underscores in each part of a
    // float, and date-time forms with 'T', space and lower-case 't' and 'z'.
    static const char* const SCALARS[] = {"0",
                                          "-17",
                                          "+99",
                                          "1_000_000",
                                          "0xDEAD_beef",
                                          "0o755",
                                          "0b1101",
                                          "9223372036854775807",
                                          "-9223372036854775808",
                                          "3.14",
                                          "-0.0",
                                          "6.626e-34",
                                          "1E+5",
                                          "1_0.0_1e1_0",
                                          "inf",
                                          "-inf",
                                          "+nan",
                                          "true",
                                          "false",
                                          "1979-05-27T07:32:00Z",
                                          "1979-05-27 07:32:00.999-07:00",
                                          "1979-05-27T00:32:00",
                                          "1979-05-27",
                                          "07:32:00",
                                          "00:32:00.5",
                                          "2000-02-29t12:00:00z"};
    return one_of(SCALARS);
  }
  std::string value(int depth) {
    // From depth 3 on only scalars and strings are chosen, so arrays and inline tables nest at
    // most three deep.
    int choice = pick(depth >= 3 ? 2 : 4);
    if (choice == 0) return scalar();
    if (choice == 1) return string_value();
    if (choice == 2) {
      std::string out = "[";
      int n = pick(4);
      bool multiline = chance(30);
      for (int i = 0; i < n; ++i) {
        if (multiline) out += newline() + ws() + (chance(20) ? comment() + newline() : "");
        out += ws() + value(depth + 1) + ws();
        // Every element but the last gets a comma, and the last one gets a trailing comma 30
        // percent of the time.
        if (i + 1 < n || chance(30)) out += ",";
      }
      if (multiline) out += newline();
      return out + ws() + "]";
    }
    // Inline tables never get a trailing comma or a line break of their own, though a multi-line
    // array inside one can still add line breaks.
    std::string out = "{" + ws();
    int n = pick(3);
    for (int i = 0; i < n; ++i) {
      if (i) out += "," + ws();
      out += dotted_key(2) + ws() + "=" + ws() + value(depth + 1) + ws();
    }
    return out + "}";
  }

  std::mt19937 rng_;
  // unique_ and crlf_ are set at the start of each document() and hold for that document.
  bool unique_ = false;
  bool crlf_ = false;
  int counter_ = 0;
};

// Makes an input printable in a failure message. Newline and backslash become \n and \\. Other
// bytes below 0x20 or from 0x7F up become \xNN, so CR shows as \x0D and each byte of a multi-byte
// character is shown separately.
std::string escaped(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

// Finds a float whose written digits lie outside the double range. That is either an infinity not
// written as inf, or a zero read from a literal with a nonzero digit before any exponent: 1e400
// gives infinity and 1e-400 gives zero, but 0e5 does not count. It searches arrays and inline
// tables recursively.
bool float_out_of_range(const Value& value) {
  if (const auto* f = std::get_if<Float>(&value.data)) {
    const std::string written = render_value(value);
    bool special =
        written.find("inf") != std::string::npos || written.find("nan") != std::string::npos;
    bool nonzero_digits = written.find_first_of("123456789") < written.find_first_of("eE");
    return !special && (std::isinf(f->value) || (f->value == 0 && nonzero_digits));
  }
  if (const auto* array = std::get_if<Array>(&value.data)) {
    for (const auto& element : array->values)
      if (float_out_of_range(element)) return true;
  }
  if (const auto* table = std::get_if<InlineTable>(&value.data)) {
    for (const auto& entry : table->entries)
      if (float_out_of_range(entry.value)) return true;
  }
  return false;
}

// Walks every value, subtable and array-of-tables element of the tree, using the value overload
// for each value.
bool float_out_of_range(const Table& table) {
  for (const auto& entry : table.entries) {
    if (const auto* value = std::get_if<Value>(&entry.item); value && float_out_of_range(*value))
      return true;
    if (const auto* sub = std::get_if<Table>(&entry.item); sub && float_out_of_range(*sub))
      return true;
    if (const auto* tables = std::get_if<ArrayOfTables>(&entry.item)) {
      for (const auto& element : tables->tables)
        if (float_out_of_range(element)) return true;
    }
  }
  return false;
}

// Where toml++ 3.3 and this reader knowingly differ: the reason, or empty when they should agree.
std::string known_disagreement(const std::expected<Document, ParseError>& ours) {
  // A float literal beyond the double range (1e400, or 1e-400 rounding to zero): toml++ refuses it,
  // this reader reads it as infinity or zero, as the TOML readers of Rust (which Codex uses) and
  // Python do. The standard only says floats are IEEE 754 binary64 values.
  if (ours && float_out_of_range(ours->root)) return "float outside the double range";
  // Nesting: this reader refuses documents deeper than MAX_NESTING_DEPTH (128) levels of keys,
  // arrays and inline tables; toml++ allows 256 levels of arrays and inline tables and does not
  // limit keys.
  if (!ours && ours.error().message.starts_with("the document nests deeper than"))
    return "nesting limit";
  // An empty reason makes check report the disagreement as a failure.
  return {};
}

// Where toml++ 3.3 and this reader knowingly read an accepted text differently: the reason, or
// empty.
std::string known_value_difference(std::string_view text) {
  // After a line-ending backslash in a multi-line basic string, toml++ trims U+FEFF as if it were
  // white space. The standard trims "all whitespace (including newlines)", and white space is space
  // and tab, so this reader keeps it.
  for (std::size_t at = text.find('\\'); at != std::string_view::npos;
       at = text.find('\\', at + 1)) {
    // Only a backslash followed by optional spaces or tabs and then a line end counts. The scan
    // then skips all spaces, tabs and line ends and tests for the three bytes of U+FEFF.
    std::size_t p = at + 1;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (p >= text.size() || (text[p] != '\n' && text[p] != '\r')) continue;
    while (p < text.size() &&
           (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r'))
      ++p;
    if (text.substr(p, 3) == "\xEF\xBB\xBF") return "U+FEFF after a line-ending backslash";
  }
  return {};
}

// Tallies for one test. failures keeps at most MAX_REPORTED messages, while accepted, refused and
// explained count every input. A known difference counts as explained, once per mismatch, and does
// not fail the test.
struct Findings {
  std::vector<std::string> failures;
  int accepted = 0;
  int refused = 0;
  int explained = 0;

  void fail(std::string what, std::string_view input) {
    if (failures.size() < MAX_REPORTED)
      failures.push_back(what + "\n  input: \"" + escaped(input) + "\"");
  }
};

// Runs every check on one input. An accepted document must keep the invariants, render back byte
// for byte, and reparse to a stable rendering with the same tagged reading. A refused one must
// report an offset within the text. Both readers' results are then compared.
void check(std::string_view input, Findings& findings) {
  auto doc = parse_document(input);
  if (doc) {
    ++findings.accepted;
    if (auto held = connector::test::toml_invariants_hold(*doc); !held) {
      findings.fail(std::string("invariants broken after the parse: ") + held.message(), input);
    }
    std::string rendered = render_document(*doc);
    if (rendered != input) {
      findings.fail("rendered text differs: \"" + escaped(rendered) + "\"", input);
    }
    auto again = parse_document(rendered);
    if (!again) {
      findings.fail("rendered text is refused: " + again.error().message, input);
    } else {
      if (auto held = connector::test::toml_invariants_hold(*again); !held) {
        findings.fail(
            std::string("invariants broken after parsing the rendering: ") + held.message(), input);
      }
      if (render_document(*again) != rendered) findings.fail("rendering is not stable", input);
      std::string diff = test::compare_tagged(test::tagged(*doc), test::tagged(*again));
      if (!diff.empty()) findings.fail("rendered text reads differently: " + diff, input);
    }
  } else {
    ++findings.refused;
    if (doc.error().offset > input.size()) findings.fail("error offset beyond the text", input);
  }
  // An empty result means toml++ refused the input.
  std::optional<test::Json> their_reading = test::toml_plus_plus(input);
  bool theirs = their_reading.has_value();
  // Values are compared only when both readers accept; a difference is excused only by a known
  // reason.
  if (theirs && doc) {
    std::string diff = test::compare_tagged(*their_reading, test::tagged(*doc));
    if (!diff.empty()) {
      if (!known_value_difference(input).empty()) {
        ++findings.explained;
      } else {
        findings.fail("toml++ reads it differently: " + diff, input);
      }
    }
  }
  // The reason for an acceptance mismatch comes from this reader's result alone, for example an
  // accepted 1e400 or a refusal for nesting depth.
  if (theirs != doc.has_value()) {
    if (!known_disagreement(doc).empty()) {
      ++findings.explained;
    } else {
      // The "refuses: " branch is taken only when doc holds an error, so error() is read only
      // then.
      findings.fail(std::string("toml++ ") + (theirs ? "accepts" : "refuses") +
                        " what this reader " +
                        (doc ? "accepts" : "refuses: " + doc.error().message),
                    input);
    }
  }
}

// Gathers the mutation seeds: every valid corpus document, and every entry of the real-configs
// folder without a .toml filter. Each source is skipped when its folder is absent.
std::vector<std::string> seed_documents() {
  std::vector<std::string> seeds;
  auto dir = connector::test::testdata_dir();
  if (dir && fs::exists(*dir / "toml-test" / "files-toml-1.0.0")) {
    std::ifstream list(*dir / "toml-test" / "files-toml-1.0.0");
    std::string line;
    while (std::getline(list, line)) {
      if (line.starts_with("valid/") && line.ends_with(".toml")) {
        seeds.push_back(connector::test::read_file(*dir / "toml-test" / line));
      }
    }
  }
  if (dir && fs::is_directory(*dir / "real-configs" / "codex-config")) {
    for (const auto& entry : fs::directory_iterator(*dir / "real-configs" / "codex-config")) {
      seeds.push_back(connector::test::read_file(entry.path()));
    }
  }
  return seeds;
}

std::string report(const Findings& findings) {
  std::string out;
  for (const auto& failure : findings.failures) out += failure + "\n";
  return out;
}

TEST(TomlFuzz, GeneratedDocuments) {
  // A fixed seed makes the 1500 documents the same in every run; another seed changes all of them.
  Generator generator(20260101);
  Findings findings;
  for (int i = 0; i < GENERATED_DOCUMENTS; ++i) check(generator.document(), findings);
  EXPECT_TRUE(findings.failures.empty()) << report(findings);
  // The generator must produce both kinds, or it tests too little.
  EXPECT_GT(findings.accepted, GENERATED_DOCUMENTS / 4);
  EXPECT_GT(findings.refused, GENERATED_DOCUMENTS / 20);
}

TEST(TomlFuzz, MutatedDocuments) {
  Generator generator(7);
  std::vector<std::string> seeds = seed_documents();
  // Fifty generated documents are always added, so the seed list is never empty and pick below
  // never gets 0.
  for (int i = 0; i < 50; ++i) seeds.push_back(generator.document());
  Findings findings;
  for (int i = 0; i < MUTATED_DOCUMENTS; ++i) {
    // The seed choice and the edits draw in turn from the same generator.
    const std::string& seed =
        seeds[static_cast<std::size_t>(generator.pick(static_cast<int>(seeds.size())))];
    check(generator.mutate(seed), findings);
  }
  EXPECT_TRUE(findings.failures.empty()) << report(findings);
  EXPECT_GT(findings.accepted, MUTATED_DOCUMENTS / 20);
  // Mutation is expected to break most documents, so the thresholds are reversed from the
  // generated test: more than 750 refused and more than 150 accepted.
  EXPECT_GT(findings.refused, MUTATED_DOCUMENTS / 4);
}

}  // namespace
}  // namespace connector::toml
