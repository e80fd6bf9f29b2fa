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

const jsonc::CstValue& environment() {
  // As a function-local static, the parse and conversion run only on the first call, which falls
  // inside the first timed iteration. Later iterations reuse the same value.
  static const jsonc::CstValue value = jsonc::json_value_to_cst_value(
      *json::parse(R"([{"name": "ANTHROPIC_BASE_URL", "value": "https://relay.example.com"},)"
                   R"( {"name": "ANTHROPIC_AUTH_TOKEN", "value": "sk-0000"}])"));
  return value;
}

void BM_ParseEditRender(benchmark::State& state) {
  // The generator always ends with "claudeCode.disableLoginPrompt", so the lookup in the loop
  // finds that property.
  const std::string text = bench::settings_with_comments(8u << 20);
  bench::reset_peak_rss();
  for (auto _ : state) {
    auto tree = jsonc::parse_tree(text);
    // The tree is reparsed on every iteration, so each edit starts from the unedited text.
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
  const std::string text = bench::settings_with_comments(8u << 20);
  for (auto _ : state) {
    auto tree = jsonc::parse_tree(text);
    benchmark::DoNotOptimize(&tree);
  }
  // This benchmark records only throughput, with no peak memory.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseTree)->Unit(benchmark::kMillisecond);

void BM_ParseValue(benchmark::State& state) {
  const std::string text = bench::settings_with_comments(8u << 20);
  bench::reset_peak_rss();
  for (auto _ : state) {
    // This reads the same commented text straight to a value rather than to a tree, and the result
    // is reported against the same input size for comparison.
    auto value = jsonc::parse_value(text);
    benchmark::DoNotOptimize(&value);
  }
  bench::report(state, text.size());
}
BENCHMARK(BM_ParseValue)->Unit(benchmark::kMillisecond);

}  // namespace
