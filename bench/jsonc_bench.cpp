// An 8 MiB VS Code settings file with comments: parsed to a syntax tree, two settings edited, the
// tree rendered; and the same file read to a value.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "json/reader.h"
#include "jsonc/edit.h"
#include "jsonc/parser.h"

namespace {

using namespace connector;

// Settings-like JSON with comments: banner comments, commented-out settings, language blocks,
// string arrays, numbers, flags, block comments, trailing commas and some CJK text.
std::string settings_with_comments(std::size_t max_bytes) {
  std::string text =
      "// User settings\n{\n    \"workbench.colorTheme\": \"Default Dark Modern\",\n";
  std::string group;
  for (int n = 0;; ++n) {
    std::string i = std::to_string(n);
    group.clear();
    group += "    // ===== group " + i + " =====\n";
    group += "    \"editor.fontSize." + i + "\": " + std::to_string(12 + n % 8) + ",\n";
    group += "    \"editor.fontFamily." + i +
             "\": \"JetBrains Mono, Menlo, 'Courier New', monospace\",\n";
    group += "    // \"editor.minimap.enabled." + i + "\": false,\n";
    group += "    \"[python-" + i +
             "]\": {\n        \"editor.tabSize\": 4, /* pep 8 */\n"
             "        \"editor.rulers\": [79, 99,],\n    },\n";
    group += "    \"files.exclude." + i + "\": {\"**/.git\": true, \"**/node_modules\": true},\n";
    group +=
        "    \"terminal.env." + i +
        "\": [\"PATH=/usr/bin\", \"LANG=zh_CN.UTF-8\"], // \xE9\x80\x8F\xE6\x98\x8E\xE8\x89\xB2\n";
    group += "    \"editor.lineHeight." + i + "\": 1.5,\n";
    if (text.size() + group.size() + 200 > max_bytes) break;
    text += group;
  }
  text +=
      "    \"claudeCode.disableLoginPrompt\": false,\n    \"editor.accessibilitySupport\": "
      "\"on\"\n}\n";
  return text;
}

const jsonc::CstValue& environment() {
  static const jsonc::CstValue value = jsonc::json_value_to_cst_value(
      *json::parse(R"([{"name": "ANTHROPIC_BASE_URL", "value": "https://relay.example.com"},)"
                   R"( {"name": "ANTHROPIC_AUTH_TOKEN", "value": "sk-0000"}])"));
  return value;
}

void BM_ParseEditRender(benchmark::State& state) {
  const std::string text = settings_with_comments(8u << 20);
  bench::reset_peak_rss();
  for (auto _ : state) {
    auto tree = jsonc::parse_tree(text);
    jsonc::Node* root = jsonc::root_object(*tree);
    (void)jsonc::append_property(*tree, *root, "claudeCode.environmentVariables", environment());
    jsonc::Node* prompt = jsonc::find_property(*root, "claudeCode.disableLoginPrompt");
    (void)jsonc::replace_property_value(*tree, *prompt, jsonc::CstValue{true});
    std::string rendered = jsonc::render(*tree);
    benchmark::DoNotOptimize(rendered.data());
  }
  bench::report(state, text.size());
}
BENCHMARK(BM_ParseEditRender)->Unit(benchmark::kMillisecond);

void BM_ParseTree(benchmark::State& state) {
  const std::string text = settings_with_comments(8u << 20);
  for (auto _ : state) {
    auto tree = jsonc::parse_tree(text);
    benchmark::DoNotOptimize(&tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseTree)->Unit(benchmark::kMillisecond);

void BM_ParseValue(benchmark::State& state) {
  const std::string text = settings_with_comments(8u << 20);
  bench::reset_peak_rss();
  for (auto _ : state) {
    auto value = jsonc::parse_value(text);
    benchmark::DoNotOptimize(&value);
  }
  bench::report(state, text.size());
}
BENCHMARK(BM_ParseValue)->Unit(benchmark::kMillisecond);

}  // namespace
