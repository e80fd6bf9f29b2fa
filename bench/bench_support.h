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

}  // namespace connector::bench
