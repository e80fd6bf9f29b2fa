// Reading and re-printing an 8 MiB settings-like document.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "json/reader.h"
#include "json/writer.h"

namespace {

using namespace connector;

// Settings-like: nested objects of short keys, string arrays, numbers, flags and some CJK text.
std::string settings_like_document(std::size_t target_bytes) {
  // Builds a value tree and prints it, so the benchmark input is produced by the same writer that
  // the benchmark later measures.
  json::Object root;
  root.set("$schema", "https://example.invalid/settings.schema.json");
  root.set("model", "relay-model-large");
  std::size_t approx = 0;
  // Each section is estimated at 420 printed bytes. The loop ends once the estimate reaches the
  // target, so the actual text size only approximates target_bytes.
  for (int section = 0; approx < target_bytes; ++section) {
    json::Object entry;
    entry.set("command", "node /usr/local/lib/tools/server-" + std::to_string(section) + ".js");
    entry.set("args", json::Array{"--port", std::to_string(3000 + section), "--verbose"});
    json::Object env;
    for (int k = 0; k < 6; ++k)
      env.set("VARIABLE_NAME_" + std::to_string(k), "值-" + std::to_string(section * 7 + k));
    entry.set("env", std::move(env));
    entry.set("timeout", 30000 + section);
    entry.set("ratio", 0.25 * section);
    // Sections 0, 3, 6 and so on get false, and the others get true.
    entry.set("enabled", section % 3 != 0);
    entry.set("note", nullptr);
    root.set("server-" + std::to_string(section), std::move(entry));
    approx += 420;
  }
  return json::to_indented(json::Value(std::move(root)), "  ");
}

void BM_ReadAndPrint(benchmark::State& state) {
  // 8u << 20 is 8 MiB. The text is built once outside the timed loop.
  const std::string text = settings_like_document(8u << 20);
  // Resetting after generation keeps the generator's temporary tree out of the peak, while the
  // input string stays resident and is counted.
  bench::reset_peak_rss();
  for (auto _ : state) {
    auto value = json::parse(text);
    std::string printed = json::to_indented(*value, "  ", text.size());
    benchmark::DoNotOptimize(printed.data());
  }
  bench::report(state, text.size());
}
BENCHMARK(BM_ReadAndPrint)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
  const std::string text = settings_like_document(8u << 20);
  for (auto _ : state) {
    auto value = json::parse(text);
    benchmark::DoNotOptimize(&value);
  }
  // This benchmark records only throughput, with no peak memory, because it neither resets nor
  // reports.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

// One key repeated over and over: reading stays linear in the number of copies.
void BM_ReadRepeatedKey(benchmark::State& state) {
  std::string text = "{";
  // Each copy adds 6 bytes, so N copies give 1 + 6N + 6 bytes in total. For example, N = 100000
  // gives 600007 bytes, and every member shares the key "a".
  for (std::int64_t i = 0; i < state.range(0); ++i) text += "\"a\":1,";
  text += "\"a\":2}";
  for (auto _ : state) {
    auto value = json::parse(text);
    benchmark::DoNotOptimize(&value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// The two arguments differ by a factor of two, so the run time should roughly double between them.
BENCHMARK(BM_ReadRepeatedKey)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
