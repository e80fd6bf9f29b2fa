// Merging a built catalogue with the earlier catalogue file and Codex's model cache.
#include <gtest/gtest.h>

#include "json/reader.h"
#include "json/writer.h"
#include "models/model_catalog.h"

namespace connector::models {
namespace {

// Parses text into a JSON value. A parse failure is reported and an empty value is returned, so
// the test carries on.
json::Value parse(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : json::Value();
}

// Builds the catalogue for one model id. A non-empty relay_model is one JSON object placed in a
// {"data":[...]} reply; an empty one passes an empty value, so no relay reply is used. A failed
// build gives an empty string.
std::string built(std::string_view id, std::string_view relay_model = "") {
  const json::Value reply =
      relay_model.empty() ? json::Value()
                          : parse(std::string(R"({"data":[)") + std::string(relay_model) + "]}");
  auto catalog = build_model_catalog(reply, {std::string(id)});
  EXPECT_TRUE(catalog.has_value());
  return catalog.value_or("");
}

// An earlier catalogue file with one entry of context values `fields` (a JSON object's members)
// and, unless `generated` is empty, the values the last merge recorded for it.
std::string earlier_file(std::string_view id, std::string_view fields,
                         std::string_view generated = "") {
  // For id m and fields "context_window":1 this gives
  // {"models":[{"slug":"m","display_name":"old","context_window":1}]}. The name "old" lets the
  // loop check that the merge does not carry it over.
  std::string text = R"({"models":[{"slug":")" + std::string(id) + R"(","display_name":"old",)" +
                     std::string(fields) + "}]";
  if (!generated.empty()) {
    text += R"(,"_tarnwick_connect":{"generated_context":{")" + std::string(id) + R"(":{)" +
            std::string(generated) + "}}}";
  }
  return text + "}";
}

// A catalogue built for `id` whose one entry then holds `window` and `maximum` (null for none):
// the shapes a hand-edited or older catalogue may have, with no field supplied by the relay.
std::string built_with_sizes(std::string_view id, json::Value window, json::Value maximum) {
  // The built entry is the first in models. set replaces both sizes there, and an empty Value is
  // written as JSON null.
  json::Value catalog = parse(built(id));
  json::Object& entry = catalog.if_object()->find("models")->as_array().at(0).as_object();
  entry.set("context_window", std::move(window));
  entry.set("max_context_window", std::move(maximum));
  return json::to_compact(catalog);
}

// Mirrors the model cache: one entry with the slug and the given fields.
std::string cache_file(std::string_view id, std::string_view fields) {
  return R"({"models":[{"slug":")" + std::string(id) + R"(",)" + std::string(fields) + "}]}";
}

// The four context values as compact JSON: [window, maximum, compaction limit, percentage].
std::string context_of(const json::Value& object) {
  // A missing field shows as the string "absent", which keeps it apart from a null one: an entry
  // holding only context_window 5 gives [5,"absent","absent","absent"].
  json::Array values;
  for (std::string_view field : {"context_window", "max_context_window", "auto_compact_token_limit",
                                 "effective_context_window_percent"}) {
    const json::Value* value = object.get(field);
    values.push_back(value != nullptr ? *value : json::Value("absent"));
  }
  return json::to_compact(json::Value(std::move(values)));
}

// The values the built catalogue gives gpt-5. As the last merge's record, they make earlier values
// equal to them count as unedited.
const char* const GPT5_MADE =
    R"("context_window":272000,"max_context_window":272000,"auto_compact_token_limit":null,)"
    R"("effective_context_window_percent":95)";

// Each case merges a built catalogue with an optional earlier file and an optional cache. It then
// checks either the error message or the entry's four values plus the record the merge writes for
// them.
TEST(MergeModelCatalog, ContextValuesByPrecedence) {
  // Used whenever no source is left that gives the model a window size.
  const std::string no_window =
      "模型 mystery 未提供上下文容量。请让中转站在模型目录中提供 context_window，或取消勾选该模型后"
      "重试；尚未修改客户端配置。";
  const std::string context_format = "模型的上下文容量或压缩参数格式不正确，配置尚未写入。";
  const std::string above_maximum = "模型的上下文容量超过最大容量，配置尚未写入。";
  // A relay entry with a window but no maximum; in the merged entry the maximum comes out equal to
  // the window.
  const std::string relay_x = R"({"id":"mystery","context_window":200000})";
  struct Case {
    const char* name;
    std::string new_catalog;
    std::optional<std::string> earlier;
    std::optional<std::string> cache;
    std::string entry;      // expected context values, or the expected message
    std::string generated;  // expected "generated_context" values
  };
  // The cases show the order of sources. A relay value beats everything. An earlier value that
  // differs from the last merge's record, or that has no recorded counterpart, is kept as the
  // user's edit; otherwise the table value is used. The cache fills in only for a model with no
  // table entry and neither size set. The record holds the relay, table or cache values, never the
  // kept edits, and a percentage nobody set comes out as 95.
  const Case cases[] = {
      {"table_values_alone",
       built("gpt-5"),
       {},
       {},
       "[272000,272000,null,95]",
       "[272000,272000,null,95]"},
      {"no_window_anywhere", built("mystery"), {}, {}, no_window, ""},
      {"cache_fill",
       built("mystery"),
       {},
       cache_file("mystery", R"("context_window":200000,"max_context_window":200000)"),
       "[200000,200000,null,95]",
       "[200000,200000,null,95]"},
      {"cache_fill_takes_every_cached_field",
       built("mystery"),
       {},
       cache_file("mystery", R"("max_context_window":64000,"auto_compact_token_limit":50000,)"
                             R"("effective_context_window_percent":90)"),
       "[null,64000,50000,90]",
       "[null,64000,50000,90]"},
      {"cache_with_zero_percent_ignored",
       built("mystery"),
       {},
       cache_file("mystery", R"("context_window":200000,"effective_context_window_percent":0)"),
       no_window,
       ""},
      {"cache_window_above_maximum_ignored",
       built("mystery"),
       {},
       cache_file("mystery", R"("context_window":300000,"max_context_window":200000)"),
       no_window,
       ""},
      {"cache_not_json", built("mystery"), {}, "{", no_window, ""},
      // One leading byte-order mark is the file's mark; a second one is content.
      {"cache_with_a_byte_order_mark",
       built("mystery"),
       {},
       "\xEF\xBB\xBF" +
           cache_file("mystery", R"("context_window":200000,"max_context_window":200000)"),
       "[200000,200000,null,95]",
       "[200000,200000,null,95]"},
      {"cache_with_two_byte_order_marks",
       built("mystery"),
       {},
       "\xEF\xBB\xBF\xEF\xBB\xBF" +
           cache_file("mystery", R"("context_window":200000,"max_context_window":200000)"),
       no_window,
       ""},
      {"cache_not_used_for_table_model",
       built("gpt-5"),
       {},
       cache_file("gpt-5", R"("context_window":1000,"max_context_window":1000)"),
       "[272000,272000,null,95]",
       "[272000,272000,null,95]"},
      // Either size alone is a window size the cache must not replace.
      {"cache_not_used_for_a_window_alone",
       built_with_sizes("mystery", 100000, json::Value()),
       {},
       cache_file("mystery", R"("context_window":50000,"max_context_window":50000)"),
       "[100000,null,null,95]",
       "[100000,null,null,95]"},
      {"cache_not_used_for_a_maximum_alone",
       built_with_sizes("mystery", json::Value(), 100000),
       {},
       cache_file("mystery", R"("context_window":50000,"max_context_window":50000)"),
       "[null,100000,null,95]",
       "[null,100000,null,95]"},
      {"user_edit_kept",
       built("gpt-5"),
       earlier_file("gpt-5",
                    R"("context_window":200000,"max_context_window":272000,)"
                    R"("auto_compact_token_limit":null,"effective_context_window_percent":95)",
                    GPT5_MADE),
       {},
       "[200000,272000,null,95]",
       "[272000,272000,null,95]"},
      {"unedited_field_takes_new_table_value",
       built("gpt-5"),
       earlier_file("gpt-5",
                    R"("context_window":200000,"max_context_window":128000,)"
                    R"("auto_compact_token_limit":null,"effective_context_window_percent":95)",
                    R"("context_window":128000,"max_context_window":128000,)"
                    R"("auto_compact_token_limit":null,"effective_context_window_percent":95)"),
       {},
       "[200000,272000,null,95]",
       "[272000,272000,null,95]"},
      {"edit_of_a_field_the_last_merge_lacked",
       built("gpt-5"),
       earlier_file("gpt-5",
                    R"("context_window":272000,"max_context_window":272000,)"
                    R"("auto_compact_token_limit":100000)",
                    R"("context_window":272000,"max_context_window":272000)"),
       {},
       "[272000,272000,100000,95]",
       "[272000,272000,null,95]"},
      {"legacy_defaults_not_carried",
       built("gpt-5"),
       earlier_file("gpt-5",
                    R"("context_window":32768,"max_context_window":32768,)"
                    R"("auto_compact_token_limit":null,"effective_context_window_percent":95)"),
       {},
       "[272000,272000,null,95]",
       "[272000,272000,null,95]"},
      {"legacy_file_with_other_values_carried",
       built("gpt-5"),
       earlier_file("gpt-5", R"("context_window":32768,"max_context_window":65536)"),
       {},
       "[32768,65536,null,95]",
       "[272000,272000,null,95]"},
      // 32768.0 is not the legacy default, so the value is a user edit, and a fraction.
      {"legacy_fraction_is_an_edit",
       built("gpt-5"),
       earlier_file("gpt-5",
                    R"("context_window":32768.0,"max_context_window":32768,)"
                    R"("auto_compact_token_limit":null,"effective_context_window_percent":95)"),
       {},
       context_format,
       ""},
      {"relay_value_never_overridden", built("mystery", relay_x),
       earlier_file("mystery",
                    R"("context_window":100000,"max_context_window":100000,)"
                    R"("effective_context_window_percent":80)",
                    R"("context_window":1,"max_context_window":1)"),
       cache_file("mystery", R"("context_window":50000,"max_context_window":50000)"),
       "[200000,200000,null,80]", "[200000,200000,null,95]"},
      {"edit_above_new_maximum",
       built("gpt-5"),
       earlier_file("gpt-5", R"("context_window":300000,"max_context_window":272000)", GPT5_MADE),
       {},
       above_maximum,
       ""},
      {"edit_removing_every_window",
       built("mystery"),
       earlier_file("mystery", R"("context_window":null,"max_context_window":null)",
                    R"("context_window":null,"max_context_window":null)"),
       {},
       no_window,
       ""},
      {"earlier_not_an_object",
       built("gpt-5"),
       "[1]",
       {},
       "[272000,272000,null,95]",
       "[272000,272000,null,95]"},
      {"earlier_with_a_byte_order_mark",
       built("gpt-5"),
       "\xEF\xBB\xBF" + earlier_file("gpt-5",
                                     R"("context_window":200000,"max_context_window":272000,)"
                                     R"("auto_compact_token_limit":null,)"
                                     R"("effective_context_window_percent":95)",
                                     GPT5_MADE),
       {},
       "[200000,272000,null,95]",
       "[272000,272000,null,95]"},
      {"earlier_with_two_byte_order_marks",
       built("gpt-5"),
       "\xEF\xBB\xBF\xEF\xBB\xBF" + earlier_file("gpt-5", GPT5_MADE, GPT5_MADE),
       {},
       "现有模型目录不是有效 JSON，配置尚未写入。",
       ""},
      {"earlier_not_json",
       built("gpt-5"),
       "{",
       {},
       "现有模型目录不是有效 JSON，配置尚未写入。",
       ""},
  };
  // A cache is dropped whole when it is not JSON, has a second byte-order mark, a zero percentage
  // or a window above its maximum. An earlier file that is not JSON is an error, while one that is
  // not an object is ignored. Without a record, earlier values equal to the legacy defaults 32768,
  // 32768, null and 95 are dropped, and other values are kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case's {} for either file reaches the merge as std::nullopt, meaning that file is absent.
    auto merged = merge_model_catalog(c.new_catalog, c.earlier, c.cache);
    if (!merged) {
      EXPECT_EQ(merged.error(), c.entry);
      continue;
    }
    const json::Value catalog = parse(*merged);
    const json::Value& entry = catalog.get("models")->as_array().at(0);
    EXPECT_EQ(context_of(entry), c.entry);
    const json::Value* metadata = catalog.get("_tarnwick_connect");
    const json::Value* generated = metadata->get("generated_context");
    ASSERT_NE(generated, nullptr);
    // generated_context has one member per model. With one model, its first member's value is that
    // model's record.
    EXPECT_EQ(context_of(generated->as_object().at_index(0).second), c.generated);
    EXPECT_EQ(*metadata->get("schema_version"), json::Value(2));
    // The earlier file's display_name "old" never reaches the merged entry.
    EXPECT_NE(*entry.get("display_name"), json::Value("old"));
  }
}

TEST(MergeModelCatalog, KeepsTheBuiltTextAndAddsTheMetadataLast) {
  const std::string catalog = built("gpt-5");
  auto merged = merge_model_catalog(catalog, std::nullopt, std::nullopt);
  ASSERT_TRUE(merged.has_value());
  // The output is pretty-printed in two-space steps. The merge adds schema_version and
  // generated_context after the members the built metadata object already holds.
  const std::string tail =
      "    },\n"
      "    \"schema_version\": 2,\n"
      "    \"generated_context\": {\n"
      "      \"gpt-5\": {\n"
      "        \"context_window\": 272000,\n"
      "        \"max_context_window\": 272000,\n"
      "        \"auto_compact_token_limit\": null,\n"
      "        \"effective_context_window_percent\": 95\n"
      "      }\n"
      "    }\n"
      "  }\n"
      "}";
  ASSERT_TRUE(merged->ends_with(tail)) << *merged;
  // Everything before the metadata's closing is the built text unchanged.
  const std::string built_head = catalog.substr(0, catalog.size() - std::string("\n  }\n}").size());
  EXPECT_EQ(merged->substr(0, built_head.size()), built_head);
}

TEST(MergeModelCatalog, RefusesBrokenNewCatalogues) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;
  };
  // Each of these is refused on the new catalogue alone, with no earlier file or cache. A models
  // value that is an object counts as missing, and a slug that is not text counts as no name.
  const Case cases[] = {
      {"not_json", "{", "模型目录不是有效 JSON，配置尚未写入。"},
      {"no_models", R"({"_tarnwick_connect":{}})", "模型目录缺少 models，配置尚未写入。"},
      {"models_not_array", R"({"models":{}})", "模型目录缺少 models，配置尚未写入。"},
      {"entry_without_slug", R"({"models":[{"context_window":1}]})", "模型目录缺少模型名。"},
      {"slug_not_text", R"({"models":[{"slug":5,"context_window":1}]})", "模型目录缺少模型名。"},
      {"no_window_left", R"({"models":[{"slug":"m","effective_context_window_percent":95}]})",
       "模型 m 未提供上下文容量。请让中转站在模型目录中提供 context_window，或取消勾选该模型后重"
       "试；尚未修改客户端配置。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto merged = merge_model_catalog(c.text, std::nullopt, std::nullopt);
    ASSERT_FALSE(merged.has_value());
    EXPECT_EQ(merged.error(), c.message);
  }
}

}  // namespace
}  // namespace connector::models
