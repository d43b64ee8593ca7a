// URL parser speed, reported as ns per URL and MB/s of input, on two sets of inputs: the
// real-world list bench/data/kasztp.txt (48,010 URLs, almost all plain https) and the inputs of
// tests/url/data/urltestdata.json (891 hostile and unusual cases, with their bases).
//
// Built with VESKARO_URL_BENCH_ADA (CMake: -DVESKARO_URL_BENCH_ADA_DIR=<dir holding ada.h and
// ada.cpp>), the same runs are made with ada's url_aggregator side by side, in the same process,
// and the ratio of the median times is printed at the end. Interleave the runs with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true (bench/README.md).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "url/url.hpp"

#ifdef VESKARO_URL_BENCH_ADA
#include "ada.h"
#endif

namespace {

// One parse: the input and, for relative references, the base to resolve it against.
struct Input {
  std::string text;
  std::optional<std::string> base;
};

std::vector<Input> read_list(const char* path) {
  std::vector<Input> out;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  while (std::getline(file, line)) {
    if (out.empty() && line.rfind("\xEF\xBB\xBF", 0) == 0)
      line.erase(0, 3);  // file's BOM
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!line.empty())
      out.push_back({std::move(line), std::nullopt});
  }
  return out;
}

// The "input" and "base" of every test object; comment strings are skipped.
std::vector<Input> read_test_inputs(const char* path) {
  std::vector<Input> out;
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (!doc.is_array())
    return out;
  for (const nlohmann::json& item : doc) {
    if (!item.is_object())
      continue;
    const auto input = item.find("input");
    if (input == item.end() || !input->is_string())
      continue;
    Input entry{input->get<std::string>(), std::nullopt};
    const auto base = item.find("base");
    if (base != item.end() && base->is_string())
      entry.base = base->get<std::string>();
    out.push_back(std::move(entry));
  }
  return out;
}

const std::vector<Input>& kasztp() {
  static const std::vector<Input> list = read_list(VESKARO_URL_BENCH_DATA);
  return list;
}

const std::vector<Input>& varied() {
  static const std::vector<Input> list = read_test_inputs(VESKARO_URL_BENCH_TESTDATA);
  return list;
}

// url::parse with the bases parsed beforehand.
struct OurParser {
  explicit OurParser(const std::vector<Input>& inputs) {
    for (const Input& in : inputs)
      bases.push_back(in.base ? url::parse(*in.base) : std::nullopt);
  }
  // Bytes of the serialization, so that nothing can be optimised away; 0 on failure.
  std::size_t parse(std::size_t i, const Input& in) const {
    const std::optional<url::Url> result = url::parse(in.text, bases[i] ? &*bases[i] : nullptr);
    return result ? result->href().size() : 0;
  }
  std::vector<std::optional<url::Url>> bases;
};

#ifdef VESKARO_URL_BENCH_ADA
struct AdaParser {
  explicit AdaParser(const std::vector<Input>& inputs) {
    for (const Input& in : inputs) {
      if (!in.base) {
        bases.emplace_back();
        continue;
      }
      const auto parsed = ada::parse<ada::url_aggregator>(*in.base);
      if (parsed)
        bases.emplace_back(*parsed);
      else
        bases.emplace_back();
    }
  }
  std::size_t parse(std::size_t i, const Input& in) const {
    const auto result = ada::parse<ada::url_aggregator>(in.text, bases[i] ? &*bases[i] : nullptr);
    return result ? result->get_href().size() : 0;
  }
  std::vector<std::optional<ada::url_aggregator>> bases;
};
#endif

template <typename Parser>
void run(benchmark::State& state, const std::vector<Input>& inputs, const char* source) {
  if (inputs.empty()) {
    state.SkipWithError((std::string("benchmark data not found: ") + source).c_str());
    return;
  }
  const Parser parser(inputs);
  std::size_t bytes = 0;
  for (const Input& in : inputs)
    bytes += in.text.size();
  std::size_t parsed = 0;
  std::size_t output = 0;
  for (auto _ : state) {
    parsed = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::size_t size = parser.parse(i, inputs[i]);
      parsed += size != 0;
      output += size;
    }
    benchmark::DoNotOptimize(output);
  }
  // An inverted rate counter shows seconds per item (e.g. "90ns").
  const double total = static_cast<double>(state.iterations()) * static_cast<double>(inputs.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
  state.counters["per_url"] =
      benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["parsed"] = static_cast<double>(parsed);
}

// The getters that is_internal_url uses on hot paths, on already parsed URLs.
void BM_SchemeAndHost(benchmark::State& state) {
  std::vector<url::Url> parsed;
  for (const Input& in : kasztp()) {
    if (std::optional<url::Url> r = url::parse(in.text))
      parsed.push_back(std::move(*r));
  }
  if (parsed.empty()) {
    state.SkipWithError("benchmark data not found: " VESKARO_URL_BENCH_DATA);
    return;
  }
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): timed-loop idiom
    std::size_t total = 0;
    for (const url::Url& u : parsed) {
      total += u.scheme().size();
      if (std::optional<std::string_view> host = u.serialized_host())
        total += host->size();
    }
    benchmark::DoNotOptimize(total);
  }
  const double total = static_cast<double>(state.iterations()) * static_cast<double>(parsed.size());
  state.counters["per_url"] =
      benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Remembers the per-URL time of each parse run (the median when there are repetitions) and
// prints, per input set, how long ours takes relative to ada.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that the output can be piped and parsed.
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const auto counter = run.counters.find("per_url");
      if ((single || median) && counter != run.counters.end() && !run.error_occurred)
        per_url_[run.run_name.function_name] = counter->second.value;
    }
  }
  void print_ratios() const {
    for (const char* set : {"Parse/kasztp", "Parse/urltestdata"}) {
      const auto ours = per_url_.find(std::string(set) + "/ours");
      const auto ada = per_url_.find(std::string(set) + "/ada");
      if (ours == per_url_.end() || ada == per_url_.end())
        continue;
      std::printf("%s: ours %.1f ns/URL, ada %.1f ns/URL, ours/ada time %.3f\n", set,
                  ours->second * 1e9, ada->second * 1e9, ours->second / ada->second);
    }
  }

 private:
  std::map<std::string, double> per_url_;
};

void register_benchmarks() {
  benchmark::RegisterBenchmark("Parse/kasztp/ours", [](benchmark::State& s) {
    run<OurParser>(s, kasztp(), VESKARO_URL_BENCH_DATA);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Parse/urltestdata/ours", [](benchmark::State& s) {
    run<OurParser>(s, varied(), VESKARO_URL_BENCH_TESTDATA);
  })->Unit(benchmark::kMicrosecond);
#ifdef VESKARO_URL_BENCH_ADA
  benchmark::RegisterBenchmark("Parse/kasztp/ada", [](benchmark::State& s) {
    run<AdaParser>(s, kasztp(), VESKARO_URL_BENCH_DATA);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Parse/urltestdata/ada", [](benchmark::State& s) {
    run<AdaParser>(s, varied(), VESKARO_URL_BENCH_TESTDATA);
  })->Unit(benchmark::kMicrosecond);
#endif
  benchmark::RegisterBenchmark("SchemeAndHost", BM_SchemeAndHost);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  register_benchmarks();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
