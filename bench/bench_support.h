// Shared pieces of the benchmarks: generated settings-like inputs and peak memory.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace connector::bench {

// Peak resident set size of this process so far, in bytes (VmHWM).
std::size_t peak_rss_bytes();

// Resets the peak resident set size counter where the kernel allows it.
void reset_peak_rss();

// Reports throughput and peak memory against `input_bytes` on the benchmark's counters.
void report(benchmark::State& state, std::size_t input_bytes);

// A Codex config.toml of at least `target_bytes`: banner comments, project trust tables, server
// tables with arrays, inline tables and dotted keys, profiles, multi-line strings, CJK text.
std::string config_like_document(std::size_t target_bytes);

// VS Code user settings of at most `max_bytes` with comments: banners, commented-out settings,
// language blocks, arrays, block comments, trailing commas, CJK text.
std::string settings_with_comments(std::size_t max_bytes);

}  // namespace connector::bench
