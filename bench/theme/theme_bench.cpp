// Cost of reading the appearance file's text, which start-up pays once before the window opens.
#include <benchmark/benchmark.h>

#include <string>

#include "theme/appearance.h"

namespace {

void readAppearanceText(benchmark::State& state) {
  const std::string text = R"({"theme":2,"background":4})";
  for (auto _ : state) benchmark::DoNotOptimize(korvane::theme::decodeAppearance(text));
}
BENCHMARK(readAppearanceText);

}  // namespace

BENCHMARK_MAIN();
