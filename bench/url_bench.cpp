// URL parser speed: every line of the shared kasztp.txt list, reported as ns per URL.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "url/url.hpp"

namespace {

const std::vector<std::string>& urls() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    std::ifstream file(VESKARO_URL_BENCH_DATA, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
      if (out.empty() && line.rfind("\xEF\xBB\xBF", 0) == 0)
        line.erase(0, 3);  // file's BOM
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (!line.empty())
        out.push_back(std::move(line));
    }
    return out;
  }();
  return lines;
}

// Reports the time per URL: an inverted rate counter shows seconds per item (e.g. "150ns").
void set_counters(benchmark::State& state, std::size_t per_iteration) {
  const auto total = static_cast<double>(state.iterations()) * static_cast<double>(per_iteration);
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  state.counters["per_url"] =
      benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParseKasztp(benchmark::State& state) {
  const std::vector<std::string>& list = urls();
  if (list.empty()) {
    state.SkipWithError("benchmark data not found: " VESKARO_URL_BENCH_DATA);
    return;
  }
  std::size_t bytes = 0;
  for (const std::string& u : list)
    bytes += u.size();
  std::size_t parsed = 0;
  for (auto _ : state) {
    for (const std::string& u : list) {
      std::optional<url::Url> result = url::parse(u);
      parsed += result.has_value();
      benchmark::DoNotOptimize(result);
    }
  }
  set_counters(state, list.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
  state.counters["parsed"] = static_cast<double>(parsed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParseKasztp)->Unit(benchmark::kMillisecond);

// The getters that is_internal_url uses on hot paths, on already parsed URLs.
void BM_SchemeAndHost(benchmark::State& state) {
  std::vector<url::Url> parsed;
  for (const std::string& u : urls()) {
    if (std::optional<url::Url> r = url::parse(u))
      parsed.push_back(std::move(*r));
  }
  if (parsed.empty()) {
    state.SkipWithError("benchmark data not found: " VESKARO_URL_BENCH_DATA);
    return;
  }
  for (auto _ : state) {
    std::size_t total = 0;
    for (const url::Url& u : parsed) {
      total += u.scheme().size();
      if (std::optional<std::string_view> host = u.serialized_host())
        total += host->size();
    }
    benchmark::DoNotOptimize(total);
  }
  set_counters(state, parsed.size());
}
BENCHMARK(BM_SchemeAndHost);

}  // namespace

BENCHMARK_MAIN();
