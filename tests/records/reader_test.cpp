// The page's arguments and the relay's capability report are read by these rules; every refusal
// text reaches the page inside the shell's message, so the texts are pinned word for word.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/reader.h"
#include "records/reader.h"

namespace connector::records {
namespace {

// On a parse failure this records a test failure showing the text, then returns a
// default-constructed value so the reader under test still runs.
json::Value parse_json(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json::Value();
}

// The tail of every unknown-client message, with names listed in ALL_CLIENTS order.
constexpr std::string_view CLIENT_LIST =
    "one of `claude`, `codex`, `claude-desktop`, `claude-vscode`, `codex-desktop`";

struct RefusalCase {
  const char* name;
  std::string_view input;
  std::string message;
};

// The object form matches keys by name, in any order. The array form is positional: client,
// apiKey, baseUrl.
TEST(DiscoveryInputReader, ReadsObjectAndArrayForms) {
  auto object = read_discovery_input(
      parse_json(R"({"baseUrl":" https://relay.test ","client":"claude-vscode","apiKey":"sk-1"})"));
  ASSERT_TRUE(object.has_value()) << object.error();
  EXPECT_EQ(object->client, Client::CLAUDE_VSCODE);
  EXPECT_EQ(object->api_key, "sk-1");
  EXPECT_EQ(object->base_url, " https://relay.test ");  // texts are taken exactly as they arrive

  // Inside the array, the client may also use its single-key-object form.
  auto array = read_discovery_input(parse_json(R"([{"codex":null},"k","u"])"));
  ASSERT_TRUE(array.has_value()) << array.error();
  EXPECT_EQ(array->client, Client::CODEX);
  EXPECT_EQ(array->api_key, "k");
  EXPECT_EQ(array->base_url, "u");
}

// The cases pin the order in which checks run. Keys are checked in object order, and the first
// unknown key or bad value ends the read. A missing key is reported only after every present key
// has read cleanly, and missing keys are reported in table order: client, apiKey, baseUrl. So
// {"baseUrl":true} reports the boolean, not the missing client. Likewise, ["claude",1,"u","v"]
// reports the integer before the excess length.
TEST(DiscoveryInputReader, RefusesWithTheReadersWording) {
  const RefusalCase cases[] = {
      {"extra_key", R"({"client":"claude","apiKey":"k","baseUrl":"u","x":1})",
       "unknown field `x`, expected one of `client`, `apiKey`, `baseUrl`"},
      {"key_in_other_case", R"({"Client":"claude"})",
       "unknown field `Client`, expected one of `client`, `apiKey`, `baseUrl`"},
      {"first_failing_key_in_object_order", R"({"apiKey":5,"x":1})",
       "invalid type: integer `5`, expected a string"},
      {"unknown_key_before_bad_value", R"({"x":1,"apiKey":5})",
       "unknown field `x`, expected one of `client`, `apiKey`, `baseUrl`"},
      {"missing_key_in_table_order", R"({"baseUrl":"u"})", "missing field `client`"},
      {"missing_middle_key", R"({"client":"codex","baseUrl":"u"})", "missing field `apiKey`"},
      {"bad_value_before_missing_key", R"({"baseUrl":true})",
       "invalid type: boolean `true`, expected a string"},
      {"null_text", R"({"client":"codex","apiKey":null,"baseUrl":"u"})",
       "invalid type: null, expected a string"},
      {"client_not_a_name", R"({"client":"Claude","apiKey":"k","baseUrl":"u"})",
       "unknown variant `Claude`, expected " + std::string(CLIENT_LIST)},
      {"short_array", R"(["claude","k"])",
       "invalid length 2, expected struct DiscoveryInput with 3 elements"},
      {"empty_array", "[]", "invalid length 0, expected struct DiscoveryInput with 3 elements"},
      {"long_array", R"(["claude","k","u","v"])",
       "invalid length 4, expected fewer elements in array"},
      {"bad_element_before_length", R"(["claude",1,"u","v"])",
       "invalid type: integer `1`, expected a string"},
      {"string", R"("a\"b\\c")",
       R"(invalid type: string "a\"b\\c", expected struct DiscoveryInput)"},
      {"null", "null", "invalid type: null, expected struct DiscoveryInput"},
      {"negative_integer", "-3", "invalid type: integer `-3`, expected struct DiscoveryInput"},
      {"floating_point", "1.5",
       "invalid type: floating point `1.5`, expected struct DiscoveryInput"},
      {"whole_floating_point", "2e0",
       "invalid type: floating point `2.0`, expected struct DiscoveryInput"},
      {"large_floating_point", "1e21",
       "invalid type: floating point `1000000000000000000000.0`, expected struct DiscoveryInput"},
      {"small_floating_point", "-1e-7",
       "invalid type: floating point `-0.0000001`, expected struct DiscoveryInput"},
      {"boolean", "false", "invalid type: boolean `false`, expected struct DiscoveryInput"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_discovery_input(parse_json(c.input));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.message);
  }
}

// Fields that are left out take defaults: tool search AUTO, artifact mode and web search PRESERVE,
// and no Claude role models.
TEST(SelectionInputReader, FillsDefaults) {
  auto object = read_selection_input(
      parse_json(R"({"discoveryId":"1-1","selectedModels":["b","a"],"defaultModel":"a"})"));
  ASSERT_TRUE(object.has_value()) << object.error();
  EXPECT_EQ(object->discovery_id, "1-1");
  EXPECT_EQ(object->selected_models, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(object->default_model, "a");
  EXPECT_EQ(object->tool_search, ToolSearchMode::AUTO);
  EXPECT_TRUE(object->options.claude_models.empty());
  EXPECT_EQ(object->options.artifact_mode, ArtifactMode::PRESERVE);
  EXPECT_EQ(object->options.web_search, WebSearchMode::PRESERVE);

  // The array form can stop after three elements; the remaining two fields then take the same
  // defaults.
  auto array = read_selection_input(parse_json(R"(["1-1",["a"],"a"])"));
  ASSERT_TRUE(array.has_value()) << array.error();
  EXPECT_EQ(array->tool_search, ToolSearchMode::AUTO);
  EXPECT_EQ(array->options.web_search, WebSearchMode::PRESERVE);

  // An options object that is present but empty still gets the default for each of its fields.
  auto empty_options = read_selection_input(
      parse_json(R"({"discoveryId":"d","selectedModels":[],"defaultModel":"","options":{}})"));
  ASSERT_TRUE(empty_options.has_value()) << empty_options.error();
  EXPECT_EQ(empty_options->options.artifact_mode, ArtifactMode::PRESERVE);
}

// Enumerations may be a bare string or a single-key object whose value is null. Key order in the
// object does not matter.
TEST(SelectionInputReader, ReadsEveryFieldInBothShapes) {
  auto object = read_selection_input(parse_json(R"({
    "options": {"webSearch": {"live": null}, "claudeModels": {"sonnet": "m2", "haiku": "m1"},
                "artifactMode": "enabled"},
    "toolSearch": {"enabled": null},
    "discoveryId": "d", "selectedModels": ["m1", "m2"], "defaultModel": "m2"})"));
  ASSERT_TRUE(object.has_value()) << object.error();
  EXPECT_EQ(object->tool_search, ToolSearchMode::ENABLED);
  EXPECT_EQ(object->options.artifact_mode, ArtifactMode::ENABLED);
  EXPECT_EQ(object->options.web_search, WebSearchMode::LIVE);
  ASSERT_EQ(object->options.claude_models.size(), 2u);
  EXPECT_EQ(object->options.claude_models.begin()->first, "haiku");  // held sorted by role
  EXPECT_EQ(object->options.claude_models.at("sonnet"), "m2");

  // The full array form has five elements. The options element may itself be an array in the order
  // claudeModels, artifactMode, webSearch.
  auto array = read_selection_input(
      parse_json(R"(["d",["m"],"m","disabled",[{"opus":"m"},"disabled","cached"]])"));
  ASSERT_TRUE(array.has_value()) << array.error();
  EXPECT_EQ(array->tool_search, ToolSearchMode::DISABLED);
  EXPECT_EQ(array->options.claude_models.at("opus"), "m");
  EXPECT_EQ(array->options.artifact_mode, ArtifactMode::DISABLED);
  EXPECT_EQ(array->options.web_search, WebSearchMode::CACHED);
}

// A toolSearch that is present must be a valid value; null is refused, not treated as the default.
// Because keys are read in object order, a bad toolSearch is reported even when required keys are
// missing.
TEST(SelectionInputReader, RefusesWithTheReadersWording) {
  const RefusalCase cases[] = {
      {"tool_search_null",
       R"({"discoveryId":"d","selectedModels":[],"defaultModel":"m","toolSearch":null})",
       "invalid type: null, expected string or map"},
      {"tool_search_capitalised", R"({"toolSearch":"Enabled"})",
       "unknown variant `Enabled`, expected one of `auto`, `disabled`, `enabled`"},
      {"tool_search_number", R"({"toolSearch":1})",
       "invalid type: integer `1`, expected string or map"},
      {"tool_search_array", R"({"toolSearch":["auto"]})",
       "invalid type: sequence, expected string or map"},
      {"tool_search_empty_map", R"({"toolSearch":{}})",
       "invalid value: map, expected map with a single key"},
      {"tool_search_two_keys", R"({"toolSearch":{"auto":null,"enabled":null}})",
       "invalid value: map, expected map with a single key"},
      {"tool_search_unit_with_value", R"({"toolSearch":{"enabled":true}})",
       "invalid type: boolean `true`, expected unit"},
      {"tool_search_unknown_key", R"({"toolSearch":{"on":null}})",
       "unknown variant `on`, expected one of `auto`, `disabled`, `enabled`"},
      {"unknown_key", R"({"discoveryId":"d","model":"m"})",
       "unknown field `model`, expected one of `discoveryId`, `selectedModels`, `defaultModel`, "
       "`toolSearch`, `options`"},
      {"missing_default_model", R"({"discoveryId":"d","selectedModels":[]})",
       "missing field `defaultModel`"},
      {"models_not_a_list", R"({"selectedModels":"m"})",
       R"(invalid type: string "m", expected a sequence)"},
      {"model_not_a_text", R"({"selectedModels":["m",2]})",
       "invalid type: integer `2`, expected a string"},
      {"options_null", R"({"options":null})", "invalid type: null, expected struct SetupOptions"},
      {"options_text", R"({"options":"x"})",
       R"(invalid type: string "x", expected struct SetupOptions)"},
      {"options_unknown_key", R"({"options":{"theme":1}})",
       "unknown field `theme`, expected one of `claudeModels`, `artifactMode`, `webSearch`"},
      {"options_long_array", R"({"options":[{},"preserve","live",1]})",
       "invalid length 4, expected fewer elements in array"},
      {"claude_models_list", R"({"options":{"claudeModels":[]}})",
       "invalid type: sequence, expected a map"},
      {"claude_model_not_text", R"({"options":{"claudeModels":{"opus":null}}})",
       "invalid type: null, expected a string"},
      {"artifact_mode_unknown", R"({"options":{"artifactMode":"on"}})",
       "unknown variant `on`, expected one of `preserve`, `disabled`, `enabled`"},
      {"web_search_unknown", R"({"options":{"webSearch":"off"}})",
       "unknown variant `off`, expected one of `preserve`, `disabled`, `cached`, `live`"},
      {"short_array", R"(["d",["m"]])",
       "invalid length 2, expected struct SelectionInput with 5 elements"},
      {"long_array", R"(["d",["m"],"m","auto",{},null])",
       "invalid length 6, expected fewer elements in array"},
      {"map_value", "{\"discoveryId\":{}}", "invalid type: map, expected a string"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_selection_input(parse_json(c.input));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.message);
  }
}

// Unknown keys are skipped at every level, including object, schema_version, since and extra. A
// capability may be an object with status and reason, or a [status, reason] array. A capability
// that is missing reads as unknown with an empty reason.
TEST(CapabilityReader, ReadsTheRelaysDocumentSkippingUnknownKeys) {
  auto read = read_model_capabilities(parse_json(R"({
    "object": "tarnwick.connect_capabilities", "schema_version": 1,
    "models": {
      "b": {"messages": {"status": "supported"}},
      "a": {"messages": {"status": {"unsupported": null}, "reason": "no route", "since": 3},
            "claude_tool_search": ["supported", "ok"], "extra": [1, 2]}
    }
  })"));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_FALSE(read->note.has_value());
  ASSERT_EQ(read->models.size(), 2u);
  EXPECT_EQ(read->models.begin()->first, "a");  // held in model id order

  const RouteCapabilities& b = read->models.at("b");
  EXPECT_EQ(b.messages.status, State::SUPPORTED);
  EXPECT_EQ(b.messages.reason, "");
  EXPECT_EQ(b.claude_tool_search.status, State::UNKNOWN);
  EXPECT_EQ(b.claude_tool_search.reason, "");

  const RouteCapabilities& a = read->models.at("a");
  EXPECT_EQ(a.messages.status, State::UNSUPPORTED);
  EXPECT_EQ(a.messages.reason, "no route");
  EXPECT_EQ(a.claude_tool_search.status, State::SUPPORTED);
  EXPECT_EQ(a.claude_tool_search.reason, "ok");

  // The models key is optional; without it the map is empty.
  auto without_models = read_model_capabilities(parse_json(R"({"schema_version":1})"));
  ASSERT_TRUE(without_models.has_value());
  EXPECT_TRUE(without_models->models.empty());
}

// A single bad value anywhere refuses the whole document; no partial result is kept. Null is
// refused wherever a struct or string is expected, not read as absent.
TEST(CapabilityReader, RefusesTheWholeDocument) {
  const RefusalCase cases[] = {
      {"null_reason_deep_inside",
       R"({"models":{"a":{"messages":{"status":"supported","reason":null}}}})",
       "invalid type: null, expected a string"},
      {"null_route", R"({"models":{"a":null}})",
       "invalid type: null, expected struct RouteCapabilities"},
      {"null_capability", R"({"models":{"a":{"claude_tool_search":null}}})",
       "invalid type: null, expected struct Capability"},
      {"models_list", R"({"models":[]})", "invalid type: sequence, expected a map"},
      {"status_unknown_name", R"({"models":{"a":{"messages":{"status":"maybe"}}}})",
       "unknown variant `maybe`, expected one of `supported`, `unsupported`, `unknown`"},
      {"capability_long_array", R"({"models":{"a":{"messages":["supported","",1]}}})",
       "invalid length 3, expected fewer elements in array"},
      {"document_text", R"("caps")",
       R"(invalid type: string "caps", expected struct ModelCapabilities)"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_model_capabilities(parse_json(c.input));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.message);
  }
}

TEST(ValueDescription, EscapesControlCharactersInTexts) {
  auto read = read_discovery_input(parse_json(R"("tab\tnew\nnul\u0000bell\u0007c1\u0085中")"));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(),
            "invalid type: string \"tab\\tnew\\nnul\\0bell\\u{7}c1\\u{85}中\", expected struct "
            "DiscoveryInput");
}

}  // namespace
}  // namespace connector::records
