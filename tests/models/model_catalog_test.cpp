// Building the Codex model catalogue: whole catalogues against committed files, then the rules of
// single entries through the parsed result.
#include "models/model_catalog.h"

#include <gtest/gtest.h>

#include "json/reader.h"
#include "support/test_support.h"

namespace connector::models {
namespace {

// The same data directory is shared with the probe test, so both compare against the same
// committed files.
const std::filesystem::path CATALOG_DATA =
    std::filesystem::path(CONNECTOR_SOURCE_DIR) / "tests/models/catalog";

// A parse failure is recorded as a test failure, and a default Value is returned so the test can
// go on to its next check.
json::Value parse(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : json::Value();
}

// The ids file must be a JSON array of strings, and the ids are kept in file order.
std::vector<std::string> ids_in(const std::filesystem::path& file) {
  std::vector<std::string> ids;
  const json::Value list = parse(test::read_file(file));
  for (const json::Value& id : list.as_array()) {
    ids.push_back(id.as_string());
  }
  return ids;
}

// The built text is compared byte for byte with committed files. A default Value as the reply
// means the build has only its own table to go on.
TEST(BuildModelCatalog, WholeCatalogueMatchesCommittedText) {
  struct Case {
    const char* name;
    const char* reply;  // file name, or nullptr for a reply without models
    const char* ids;
    const char* expected;
  };
  const Case cases[] = {
      // A table model with a multi-agent effort, and a model nobody describes.
      {"table_and_unknown", nullptr, "table_and_unknown_ids.json",
       "table_and_unknown.expected.json"},
      // Relay objects under "data" and "models": context fields, levels, a default in capitals,
      // a summaries flag, keys the build owns, extra keys, a non-ASCII label.
      {"relay", "relay_reply.json", "relay_ids.json", "relay.expected.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json::Value reply =
        c.reply != nullptr ? parse(test::read_file(CATALOG_DATA / c.reply)) : json::Value();
    auto catalog = build_model_catalog(reply, ids_in(CATALOG_DATA / c.ids));
    ASSERT_TRUE(catalog.has_value()) << catalog.error();
    EXPECT_EQ(*catalog, test::read_file(CATALOG_DATA / c.expected));
  }
}

// The one entry built for `id` with the relay object `model` under "data" (none when empty).
json::Value entry_for(std::string_view id, std::string_view model = "") {
  // The relay object is wrapped as {"data":[model]}. The built text is parsed back and the first
  // element of "models" is returned, or a default Value if the build failed.
  const json::Value reply = model.empty()
                                ? json::Value()
                                : parse(std::string(R"({"data":[)") + std::string(model) + "]}");
  auto catalog = build_model_catalog(reply, {std::string(id)});
  EXPECT_TRUE(catalog.has_value()) << (catalog ? "" : catalog.error());
  return catalog ? parse(*catalog).get("models")->as_array().at(0) : json::Value();
}

// Returns the error text, or "built" when the build succeeds. A successful build therefore never
// equals any refusal message.
std::string failure_for(std::string_view id, std::string_view model) {
  auto catalog = build_model_catalog(parse(std::string(R"({"data":[)") + std::string(model) + "]}"),
                                     {std::string(id)});
  return catalog ? std::string("built") : catalog.error();
}

// gpt-5 comes only from the built-in table: default medium, four levels from minimal to high,
// summaries on, a window pair of 272000 and priority 0.
TEST(BuildModelCatalog, TableModelWithoutRelayData) {
  const json::Value entry = entry_for("gpt-5");
  EXPECT_EQ(*entry.get("default_reasoning_level"), json::Value("medium"));
  EXPECT_EQ(*entry.get("supported_reasoning_levels"),
            parse(R"([{"effort":"minimal","description":"minimal reasoning effort"},
                      {"effort":"low","description":"low reasoning effort"},
                      {"effort":"medium","description":"medium reasoning effort"},
                      {"effort":"high","description":"high reasoning effort"}])"));
  EXPECT_EQ(*entry.get("supports_reasoning_summaries"), json::Value(true));
  EXPECT_EQ(*entry.get("context_window"), json::Value(272000));
  EXPECT_EQ(*entry.get("max_context_window"), json::Value(272000));
  EXPECT_EQ(*entry.get("priority"), json::Value(0));
}

// A relay window alone also becomes the maximum. A maximum above the table window leaves the
// window at 272000, and one below it lowers the window to 100000. A null window is not copied.
TEST(BuildModelCatalog, RelayContextFieldsCompleteTheWindowPair) {
  struct Case {
    const char* name;
    const char* id;
    const char* model;
    json::Value window;
    json::Value maximum;
    const char* recorded;
  };
  const Case cases[] = {
      {"window_only", "relay-x", R"({"id":"relay-x","context_window":200000})", 200000, 200000,
       R"(["context_window","max_context_window"])"},
      {"maximum_above_table_window", "gpt-5.4", R"({"id":"gpt-5.4","max_context_window":500000})",
       272000, 500000, R"(["context_window","max_context_window"])"},
      {"maximum_below_table_window", "gpt-5.4", R"({"id":"gpt-5.4","max_context_window":100000})",
       100000, 100000, R"(["context_window","max_context_window"])"},
      {"null_window_not_copied", "gpt-5", R"({"id":"gpt-5","context_window":null})", 272000, 272000,
       "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = build_model_catalog(parse(std::string(R"({"data":[)") + c.model + "]}"), {c.id});
    ASSERT_TRUE(text.has_value()) << text.error();
    const json::Value catalog = parse(*text);
    const json::Value& entry = catalog.get("models")->as_array().at(0);
    EXPECT_EQ(*entry.get("context_window"), c.window);
    EXPECT_EQ(*entry.get("max_context_window"), c.maximum);
    // The metadata lists, per id, which context fields came from the relay. It sets the source to
    // "gateway" when that list is non-empty and to "bundled" when it is empty.
    const json::Value* metadata = catalog.get("_tarnwick_connect");
    EXPECT_EQ(*metadata->get("gateway_context_fields")->get(c.id), parse(c.recorded));
    EXPECT_EQ(*metadata->get("context_sources")->get(c.id),
              json::Value(std::string_view(c.recorded) == "[]" ? "bundled" : "gateway"));
  }
}

TEST(BuildModelCatalog, RelayFractionsAreWrittenWithTheirDecimalPoint) {
  auto text = build_model_catalog(
      parse(R"({"data":[{"id":"m","temperature":1.5e-7,"budget":1E5,"ratio":2.50,)"
            R"("huge":1e300,"tiny":2.5e-300,"small":0.001}]})"),
      {"m"});
  ASSERT_TRUE(text.has_value()) << text.error();
  // Numbers written as fractions keep a point or exponent. For example 1E5 becomes 100000.0, 2.50
  // becomes 2.5 and 1e300 becomes 1.0e+300, at six spaces of indentation.
  EXPECT_NE(text->find("\n      \"temperature\": 1.5e-7,\n      \"budget\": 100000.0,\n"
                       "      \"ratio\": 2.5,\n      \"huge\": 1.0e+300,\n"
                       "      \"tiny\": 2.5e-300,\n      \"small\": 0.001,\n"),
            std::string::npos)
      << *text;
}

TEST(BuildModelCatalog, RelayMatching) {
  // An "id" between spaces matches; an "id" that is a number hides a matching "slug".
  EXPECT_EQ(*entry_for("m", R"({"id":" m ","owned_by":"r"})").get("owned_by"), json::Value("r"));
  EXPECT_EQ(entry_for("m", R"({"id":1,"slug":"m","owned_by":"r"})").get("owned_by"), nullptr);
  // Under both arrays: "data" first, so "models" has the last word.
  auto text = build_model_catalog(
      parse(R"({"data":[{"id":"m","k":"data","a":1}],"models":[{"slug":"m","k":"models"}]})"),
      {"m"});
  ASSERT_TRUE(text.has_value());
  // The two objects are merged. "k" takes the value from "models", while "a", present only under
  // "data", is kept.
  const json::Value entry = parse(*text).get("models")->as_array().at(0);
  EXPECT_EQ(*entry.get("k"), json::Value("models"));
  EXPECT_EQ(*entry.get("a"), json::Value(1));
}

TEST(BuildModelCatalog, ReasoningLevelsAndDefault) {
  struct Case {
    const char* name;
    const char* id;
    const char* model;
    const char* levels;  // nullptr: not looked at
    json::Value default_level;
    bool summaries;
  };
  // An effort is written as text exactly as the number or string was spelled, spaces included, and
  // its description is "<effort> reasoning effort". A default is matched by case, so "HIGH" falls
  // to medium if offered, otherwise to the first level.
  const Case cases[] = {
      {"numbers_become_texts", "m",
       R"({"id":"m","supported_reasoning_levels":[{"effort":1},{"effort":2}]})",
       R"([{"effort":"1","description":"1 reasoning effort"},
           {"effort":"2","description":"2 reasoning effort"}])",
       "1", true},
      {"fractions_keep_their_point", "m",
       R"({"id":"m","supported_reasoning_levels":
          [{"effort":100000.0},{"effort":1.5e-7},{"effort":1.5e300}]})",
       R"([{"effort":"100000.0","description":"100000.0 reasoning effort"},
           {"effort":"1.5e-7","description":"1.5e-7 reasoning effort"},
           {"effort":"1.5e+300","description":"1.5e+300 reasoning effort"}])",
       "100000.0", true},
      {"spaces_kept", "m", R"({"id":"m","supported_reasoning_levels":[{"effort":" low "}]})",
       R"([{"effort":" low ","description":" low  reasoning effort"}])", " low ", true},
      {"capital_default_falls_to_medium", "m",
       R"({"id":"m","default_reasoning_level":"HIGH","supported_reasoning_levels":
          [{"effort":"low"},{"effort":"medium"},{"effort":"high"}]})",
       nullptr, "medium", true},
      {"capital_default_falls_to_first", "m",
       R"({"id":"m","default_reasoning_level":"HIGH","supported_reasoning_levels":
          [{"effort":"low"},{"effort":"high"}]})",
       nullptr, "low", true},
      {"matching_default_kept", "m",
       R"({"id":"m","default_reasoning_level":"high","supported_reasoning_levels":
          [{"effort":"low"},{"effort":"high"}]})",
       nullptr, "high", true},
      {"empty_levels_without_flag", "gpt-5", R"({"id":"gpt-5","supported_reasoning_levels":[]})",
       "[]", nullptr, false},
      {"false_flag_with_none_levels", "m",
       R"({"id":"m","supports_reasoning_summaries":false,
           "supported_reasoning_levels":[{"effort":"none"}]})",
       nullptr, "none", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json::Value entry = entry_for(c.id, c.model);
    if (c.levels != nullptr) {
      EXPECT_EQ(*entry.get("supported_reasoning_levels"), parse(c.levels));
    }
    EXPECT_EQ(*entry.get("default_reasoning_level"), c.default_level);
    EXPECT_EQ(*entry.get("supports_reasoning_summaries"), json::Value(c.summaries));
  }
}

TEST(BuildModelCatalog, RefusesMalformedRelayObjects) {
  const std::string effort = "模型的思考强度格式不正确，配置尚未写入。";
  const std::string flag = "模型的思考能力标记必须为布尔值，配置尚未写入。";
  const std::string description = "模型的思考强度说明必须为文本，配置尚未写入。";
  const std::string contradiction =
      "模型目录的思考档位与能力标记不一致，Codex 无法发送所选档位；请检查中转站模型目录，"
      "配置尚未写入。";
  const std::string context = "模型的上下文容量或压缩参数格式不正确，配置尚未写入。";
  const std::string above = "模型的上下文容量超过最大容量，配置尚未写入。";
  struct Case {
    const char* name;
    const char* id;
    const char* model;
    const std::string& message;
  };
  // An effort with a tab, a blank effort, a missing effort and a default that is not text are all
  // refused. A false flag contradicts both relay levels and gpt-5's table levels.
  const Case cases[] = {
      {"effort_with_tab", "m", R"({"id":"m","supported_reasoning_levels":[{"effort":"lo\tw"}]})",
       effort},
      {"blank_effort", "m", R"({"id":"m","supported_reasoning_levels":[{"effort":" "}]})", effort},
      {"level_without_effort", "m", R"({"id":"m","supported_reasoning_levels":[{}]})", effort},
      {"level_not_object", "m", R"({"id":"m","supported_reasoning_levels":["low"]})", effort},
      {"levels_not_array", "m", R"({"id":"m","supported_reasoning_levels":{}})", effort},
      {"default_boolean", "m", R"({"id":"m","default_reasoning_level":true})", effort},
      {"flag_as_text", "m", R"({"id":"m","supports_reasoning_summaries":"true"})", flag},
      {"description_number", "m",
       R"({"id":"m","supported_reasoning_levels":[{"effort":"low","description":5}]})",
       description},
      {"false_flag_with_levels", "m",
       R"({"id":"m","supports_reasoning_summaries":false,
           "supported_reasoning_levels":[{"effort":"low"}]})",
       contradiction},
      {"false_flag_on_table_model", "gpt-5",
       R"({"id":"gpt-5","supports_reasoning_summaries":false})", contradiction},
      {"fraction_window", "m", R"({"id":"m","context_window":128000.0})", context},
      {"zero_window", "m", R"({"id":"m","context_window":0})", context},
      {"negative_window", "m", R"({"id":"m","context_window":-1})", context},
      {"text_window", "m", R"({"id":"m","context_window":"128000"})", context},
      {"window_above_limit", "m", R"({"id":"m","context_window":92233720368547759})", context},
      {"percent_101", "m", R"({"id":"m","effective_context_window_percent":101})", context},
      {"percent_null", "m", R"({"id":"m","effective_context_window_percent":null})", context},
      {"window_above_maximum", "m",
       R"({"id":"m","context_window":300000,"max_context_window":200000})", above},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_for(c.id, c.model), c.message);
  }
  // The largest accepted sizes and percentage.
  const json::Value largest = entry_for(
      "m",
      R"({"id":"m","context_window":92233720368547758,"effective_context_window_percent":100})");
  EXPECT_EQ(*largest.get("max_context_window"), json::Value(92233720368547758ULL));
}

TEST(BuildModelCatalog, OwnedKeysAlwaysSetByTheBuild) {
  // slug, visibility, supported_in_api, priority, upgrade and id are set by the build whatever the
  // relay sends. upgrade becomes null.
  const json::Value entry = entry_for(
      "m", R"({"id":"m","slug":"x","visibility":"hide","supported_in_api":false,"priority":7,
               "upgrade":"y"})");
  EXPECT_EQ(*entry.get("slug"), json::Value("m"));
  EXPECT_EQ(*entry.get("visibility"), json::Value("list"));
  EXPECT_EQ(*entry.get("supported_in_api"), json::Value(true));
  EXPECT_EQ(*entry.get("priority"), json::Value(0));
  EXPECT_EQ(*entry.get("upgrade"), json::Value());
  EXPECT_EQ(*entry.get("id"), json::Value("m"));
}

TEST(BuildModelCatalog, FirstFailingIdEndsTheBuild) {
  // Ids are built in order. gpt-5 passes, and "a" fails on its zero window first, so the build
  // stops before "b"'s non-boolean flag is reached.
  auto catalog = build_model_catalog(
      parse(
          R"({"data":[{"id":"a","context_window":0},{"id":"b","supports_reasoning_summaries":1}]})"),
      {"gpt-5", "a", "b"});
  ASSERT_FALSE(catalog.has_value());
  EXPECT_EQ(catalog.error(), "模型的上下文容量或压缩参数格式不正确，配置尚未写入。");
}

}  // namespace
}  // namespace connector::models
