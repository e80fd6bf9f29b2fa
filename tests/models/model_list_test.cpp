// Reading the model list and the capability report from parsed replies.
#include "models/model_list.h"

#include <gtest/gtest.h>

#include "json/reader.h"

namespace connector::models {
namespace {

json::Value parse(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : json::Value();
}

std::vector<std::string> ids_of(std::string_view reply) { return parse_model_ids(parse(reply)); }

using Ids = std::vector<std::string>;

// Each case gives a whole reply as JSON text. Once a "data" key exists it picks the array, even
// when its value is not an array or is null, and "models" is read only when "data" is absent.
// Elements that are not objects, ids that are not text, ids that are empty or only white space,
// and ids with a control character inside are skipped.
TEST(ParseModelIds, ChoosesTheArrayAndSkipsUnusableElements) {
  struct Case {
    const char* name;
    std::string_view reply;
    Ids expected;
  };
  // An id of 200 bytes is kept and one of 201 bytes is dropped, as the length_limit check after
  // the loop shows.
  const std::string long_id(200, 'm');
  const std::string too_long_id(201, 'm');
  // Case holds a string_view, so a reply built at run time is checked on its own after the loop
  // rather than placed in the table.
  const std::string long_reply =
      R"({"data":[{"id":")" + long_id + R"("},{"id":")" + too_long_id + R"("}]})";
  // An "id" key that is present but not text, or null, blocks the "slug" fallback. Trimming
  // removes Unicode spaces such as U+3000 and U+00A0 as well as ASCII ones. Duplicates are
  // compared after trimming and with case kept, so in duplicates_once_in_first_order " a ", slug
  // "a" and "a" collapse into one "a" placed after "b".
  const Case cases[] = {
      {"data_array", R"({"data":[{"id":"a"},{"id":"b"}]})", {"a", "b"}},
      {"models_array_when_no_data_key", R"({"models":[{"id":"a"}]})", {"a"}},
      {"data_wins_over_models", R"({"data":[{"id":"a"}],"models":[{"id":"b"}]})", {"a"}},
      {"data_not_an_array_hides_models", R"({"data":{},"models":[{"id":"b"}]})", {}},
      {"data_null_hides_models", R"({"data":null,"models":[{"id":"b"}]})", {}},
      {"no_object", R"([{"id":"a"}])", {}},
      {"no_array", R"({"object":"list"})", {}},
      {"non_objects_skipped", R"({"data":["a",1,null,[],{"id":"b"}]})", {"b"}},
      {"slug_when_no_id_key", R"({"data":[{"slug":"a"}]})", {"a"}},
      {"id_not_text_is_not_replaced_by_slug", R"({"data":[{"id":7,"slug":"a"}]})", {}},
      {"id_null_is_not_replaced_by_slug", R"({"data":[{"id":null,"slug":"a"}]})", {}},
      {"trimmed", R"({"data":[{"id":" \u3000a\t"}]})", {"a"}},
      {"white_space_only", R"({"data":[{"id":" \u00a0 "}]})", {}},
      {"empty", R"({"data":[{"id":""}]})", {}},
      {"control_character_inside", R"({"data":[{"id":"a\u0085b"},{"id":"c\u007fd"}]})", {}},
      {"inner_space_kept", R"({"data":[{"id":"a b"}]})", {"a b"}},
      {"duplicates_once_in_first_order",
       R"({"data":[{"id":"b"},{"id":" a "},{"slug":"a"},{"id":"a"},{"id":"b"}]})",
       {"b", "a"}},
      {"case_differs_not_duplicate", R"({"data":[{"id":"a"},{"id":"A"}]})", {"a", "A"}},
  };
  for (const Case& c : cases) {
    // The case name is attached to any failure inside this iteration.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids_of(c.reply), c.expected);
  }
  // This trace stays in effect to the end of the test, so it labels only the length check that
  // follows.
  SCOPED_TRACE("length_limit");
  EXPECT_EQ(ids_of(long_reply), Ids{long_id});
}

// The limit counts array positions, not usable ids.
TEST(ParseModelIds, LooksAtTheFirst5000ElementsOnly) {
  std::string unusable_first;
  // Each element here has a number for an id and so gives nothing. The trailing comma lets "late"
  // become element 5001, which is never read, so the result is empty.
  for (size_t i = 0; i < 5000; ++i) unusable_first += R"({"id":5},)";
  EXPECT_EQ(ids_of(R"({"data":[)" + unusable_first + R"({"id":"late"}]})"), Ids{});

  std::string usable;
  for (size_t i = 0; i < 5001; ++i) {
    // This builds ids m0 to m5000, which is 5001 usable elements.
    usable += R"({"id":"m)" + std::to_string(i) + R"("},)";
  }
  // This drops the last comma so the array stays valid JSON.
  usable.pop_back();
  const Ids ids = ids_of(R"({"data":[)" + usable + "]}");
  ASSERT_EQ(ids.size(), 5000u);
  // Only the first 5000 are kept, so the last id returned is m4999 and m5000 is cut.
  EXPECT_EQ(ids.back(), "m4999");
}

// For each id, in the order of the given ids, the first element of the same array whose trimmed id
// or slug matches decides the label. "display_name" is used if that key exists, even as null, and
// otherwise "name". A label that is not text, is empty, holds a control character or is over 200
// bytes falls back to the id, and a usable label is kept untrimmed.
TEST(ModelDisplayNames, TakesTheFirstMatchingElementsLabel) {
  struct Case {
    const char* name;
    std::string_view reply;
    Ids ids;
    Ids expected_names;
  };
  // A 200-byte label is kept, while the 201-byte label for "b" falls back to "b".
  const std::string long_label(200, 'n');
  const std::string too_long_label(201, 'n');
  const std::string long_reply = R"({"data":[{"id":"a","name":")" + long_label +
                                 R"("},{"id":"b","name":")" + too_long_label + R"("}]})";
  // In same_array_as_the_ids, "data" is an object, which hides the "models" array as it does for
  // parse_model_ids, so the label falls back to the id.
  const Case cases[] = {
      {"display_name", R"({"data":[{"id":"a","display_name":"A","name":"x"}]})", {"a"}, {"A"}},
      {"name_when_no_display_name_key", R"({"data":[{"id":"a","name":"A"}]})", {"a"}, {"A"}},
      {"null_display_name_hides_name",
       R"({"data":[{"id":"a","display_name":null,"name":"A"}]})",
       {"a"},
       {"a"}},
      {"label_not_text", R"({"data":[{"id":"a","name":5}]})", {"a"}, {"a"}},
      {"empty_label", R"({"data":[{"id":"a","name":""}]})", {"a"}, {"a"}},
      {"label_with_control", R"({"data":[{"id":"a","name":"A\nB"}]})", {"a"}, {"a"}},
      {"label_kept_untrimmed", R"({"data":[{"id":"a","name":" A "}]})", {"a"}, {" A "}},
      {"no_label", R"({"data":[{"id":"a"}]})", {"a"}, {"a"}},
      {"matched_by_trimmed_id",
       R"({"data":[{"id":" a ","name":"First"},{"id":"a","name":"Second"}]})",
       {"a"},
       {"First"}},
      {"matched_by_slug", R"({"data":[{"slug":"a","name":"A"}]})", {"a"}, {"A"}},
      {"first_match_decides_even_when_unusable",
       R"({"data":[{"id":"a","name":""},{"id":"a","name":"Later"}]})",
       {"a"},
       {"a"}},
      {"same_array_as_the_ids", R"({"data":{},"models":[{"id":"a","name":"A"}]})", {"a"}, {"a"}},
      {"order_of_the_ids",
       R"({"data":[{"id":"a","name":"A"},{"id":"b","name":"B"}]})",
       {"b", "a"},
       {"B", "A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto models = model_display_names(c.ids, parse(c.reply));
    // A size mismatch ends the whole test here, before the loop indexes the result with positions
    // from c.ids.
    ASSERT_EQ(models.size(), c.ids.size());
    for (size_t i = 0; i < models.size(); ++i) {
      EXPECT_EQ(models[i].id, c.ids[i]);
      EXPECT_EQ(models[i].name, c.expected_names[i]);
    }
  }
  SCOPED_TRACE("length_limit");
  const auto models = model_display_names({"a", "b"}, parse(long_reply));
  EXPECT_EQ(models[0].name, long_label);
  EXPECT_EQ(models[1].name, "b");
}

// A padded id, a slug and an exact id all reduce to one entry, and the first of them, whose label
// is under "display_name", supplies the name.
TEST(ModelDisplayNames, ThreeSpellingsOfOneIdGiveOneModel) {
  const json::Value reply = parse(
      R"({"data":[{"id":"  gpt-x  ","display_name":"First"},{"slug":"gpt-x","name":"Second"},)"
      R"({"id":"gpt-x","name":"Third"}]})");
  const Ids ids = parse_model_ids(reply);
  ASSERT_EQ(ids, Ids{"gpt-x"});
  EXPECT_EQ(model_display_names(ids, reply)[0].name, "First");
}

// The "object" member must equal the marker exactly, with case and trailing space both counting.
// schema_version must be the integer 1, so 1.0, -1 and "1" fail. "models", when present, must be
// an object. A status must be one of the known words, and a reason that is present must be text,
// so null fails. Unknown members are ignored.
TEST(ReadCapabilityDocument, NeedsTheMarkersAndAReadableReport) {
  struct Case {
    const char* name;
    std::string_view document;
    bool valid;
  };
  const Case cases[] = {
      {"valid",
       R"({"object":"tarnwick.connect_capabilities","schema_version":1,"models":{"m":{"messages":{"status":"supported"}}}})",
       true},
      {"without_models", R"({"object":"tarnwick.connect_capabilities","schema_version":1})", true},
      {"unknown_members_skipped",
       R"({"extra":[1],"object":"tarnwick.connect_capabilities","schema_version":1,"models":{"m":{"x":1,"messages":{"status":"unknown","y":2}}}})",
       true},
      {"not_an_object", R"(["tarnwick.connect_capabilities"])", false},
      {"no_marker", R"({"schema_version":1})", false},
      {"marker_in_other_case", R"({"object":"Tarnwick.connect_capabilities","schema_version":1})",
       false},
      {"marker_with_suffix", R"({"object":"tarnwick.connect_capabilities ","schema_version":1})",
       false},
      {"marker_not_text", R"({"object":1,"schema_version":1})", false},
      {"no_schema_version", R"({"object":"tarnwick.connect_capabilities"})", false},
      {"schema_version_2", R"({"object":"tarnwick.connect_capabilities","schema_version":2})",
       false},
      {"schema_version_1_0", R"({"object":"tarnwick.connect_capabilities","schema_version":1.0})",
       false},
      {"schema_version_minus_1",
       R"({"object":"tarnwick.connect_capabilities","schema_version":-1})", false},
      {"schema_version_text", R"({"object":"tarnwick.connect_capabilities","schema_version":"1"})",
       false},
      {"models_wrong_shape",
       R"({"object":"tarnwick.connect_capabilities","schema_version":1,"models":[]})", false},
      {"null_reason",
       R"({"object":"tarnwick.connect_capabilities","schema_version":1,"models":{"m":{"messages":{"status":"supported","reason":null}}}})",
       false},
      {"unknown_state",
       R"({"object":"tarnwick.connect_capabilities","schema_version":1,"models":{"m":{"messages":{"status":"maybe"}}}})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_capability_document(parse(c.document)).has_value(), c.valid);
  }
}

// The models come back ordered by id, so "a" comes first although the document lists "z" first.
TEST(ReadCapabilityDocument, ReadsTheRoutesOrderedById) {
  const auto report = read_capability_document(
      parse(R"({"object":"tarnwick.connect_capabilities","schema_version":1,"models":{)"
            R"("z":{"messages":{"status":"supported","reason":"ok"}},)"
            R"("a":{"claude_tool_search":{"status":"unsupported"}}}})"));
  ASSERT_TRUE(report.has_value());
  ASSERT_EQ(report->models.size(), 2u);
  EXPECT_EQ(report->models.begin()->first, "a");
  const records::RouteCapabilities& a = report->models.at("a");
  // Model "a" gives no "messages" entry, so that route reads as UNKNOWN with an empty reason.
  EXPECT_EQ(a.messages.status, records::State::UNKNOWN);
  EXPECT_EQ(a.claude_tool_search.status, records::State::UNSUPPORTED);
  EXPECT_EQ(a.claude_tool_search.reason, "");
  EXPECT_EQ(report->models.at("z").messages.reason, "ok");
  // The document has no note member, so note stays empty.
  EXPECT_FALSE(report->note.has_value());
}

}  // namespace
}  // namespace connector::models
