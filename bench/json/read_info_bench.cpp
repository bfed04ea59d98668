// read_info against simdjson's DOM parse on the same realistic answer, side by side in one run;
// prints the ratio of their medians at the end. Run it from a Release build:
//   cmake -S . -B build/json-release -G Ninja -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/json-release --target read_info_bench && build/json-release/bench/json/read_info_bench

#include "answer_fixture.h"

#include "ytdlp/answer_reader.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string& fixture() {
  static const std::string answer = kestrel_bay::bench::answer_fixture();
  return answer;
}

void read_info(benchmark::State& state) {
  for (auto _ : state) {
    auto info = kestrel_bay::ytdlp::read_info(fixture());
    if (!info || info->formats.size() != 100) state.SkipWithError("the fixture did not read");
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().size()));
}

void simdjson_dom(benchmark::State& state) {
  const simdjson::padded_string padded(fixture());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    auto document = parser.parse(padded);
    if (document.error()) state.SkipWithError("simdjson refused the fixture");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().size()));
}

BENCHMARK(read_info)->Repetitions(7);
BENCHMARK(simdjson_dom)->Repetitions(7);

// Keeps each benchmark's median throughput as it is reported.
class MedianKeeper : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> bytes_per_second;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.aggregate_name == "median")
        bytes_per_second[run.run_name.function_name] = run.counters.at("bytes_per_second");
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of the two take turns, so that a busy moment of the machine hits both alike.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  std::printf("fixture: %zu bytes, simdjson implementation: %s\n", fixture().size(),
              simdjson::get_active_implementation()->name().c_str());
  MedianKeeper reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ours = reporter.bytes_per_second.find("read_info");
  const auto theirs = reporter.bytes_per_second.find("simdjson_dom");
  if (ours != reporter.bytes_per_second.end() && theirs != reporter.bytes_per_second.end()) {
    std::printf("read_info %.0f MB/s, simdjson DOM %.0f MB/s, ratio %.2f\n", ours->second / 1e6, theirs->second / 1e6,
                ours->second / theirs->second);
  }
  benchmark::Shutdown();
}
