// Reading and rendering back an 8 MiB config.toml with many tables and comments.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "toml/parser.h"
#include "toml/render.h"

namespace {

using namespace connector;

void BM_ParseAndRender(benchmark::State& state) {
  const std::string text = bench::config_like_document(8u << 20);
  bench::reset_peak_rss();
  for (auto _ : state) {
    auto doc = toml::parse_document(text);
    std::string rendered = toml::render_document(*doc);
    benchmark::DoNotOptimize(rendered.data());
  }
  bench::report(state, text.size());
}
// The first run in a process also pays for faulting in fresh memory, which on some machines costs
// more than the parse; the warm-up keeps that out of the throughput figure.
BENCHMARK(BM_ParseAndRender)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

void BM_Parse(benchmark::State& state) {
  const std::string text = bench::config_like_document(8u << 20);
  for (auto _ : state) {
    auto doc = toml::parse_document(text);
    benchmark::DoNotOptimize(&doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

void BM_Render(benchmark::State& state) {
  const std::string text = bench::config_like_document(8u << 20);
  auto doc = toml::parse_document(text);
  for (auto _ : state) {
    std::string rendered = toml::render_document(*doc);
    benchmark::DoNotOptimize(rendered.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

}  // namespace
