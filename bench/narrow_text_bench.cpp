// How long a listing spends turning stored names into text for the terminal: names that are not
// valid GB18030 are converted piece by piece, and must cost about what valid ones do.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cli/text.h"

namespace {

constexpr int kNames = 1000;

std::vector<std::string> Names(bool valid) {
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) {
    // "报告" in GB18030, then a number; an invalid name has a lead byte without its trail byte.
    std::string name = "\xB1\xA8\xB8\xE6";
    if (!valid) name.append("\x81");
    name.append("-").append(std::to_string(i)).append(".pdf");
    names.push_back(name);
  }
  return names;
}

void DisplayNames(benchmark::State& state, bool valid) {
  const std::vector<std::string> names = Names(valid);
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(tvx::cli::DisplayText(name));
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_DisplayValidNames(benchmark::State& state) { DisplayNames(state, true); }
void BM_DisplayInvalidNames(benchmark::State& state) { DisplayNames(state, false); }

}  // namespace

BENCHMARK(BM_DisplayValidNames);
BENCHMARK(BM_DisplayInvalidNames);
