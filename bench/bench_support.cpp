#include "bench_support.h"

#include <fstream>
#include <string>

namespace connector::bench {

std::size_t peak_rss_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

void reset_peak_rss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

void report(benchmark::State& state, std::size_t input_bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input_bytes));
  std::size_t peak = peak_rss_bytes();
  state.counters["input_MiB"] = static_cast<double>(input_bytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["peak_over_input"] = static_cast<double>(peak) / static_cast<double>(input_bytes);
}

}  // namespace connector::bench
