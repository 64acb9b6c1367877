// Cost of the stored pictures: each decode on its own (what the picture worker pays for each),
// and the four decoded one after another versus on four threads (decodePictures, as korvane-shot
// uses it). Run with --benchmark_repetitions to
// see the spread; the machine's core count bounds what the parallel form can gain.
#include <benchmark/benchmark.h>

#include <QImage>

#include <string>

#include "pictures/decode.h"
#include "pictures/pictures.h"

namespace {

using korvane::pictures::DecodeMode;
using korvane::pictures::StoredPicture;

void decodeOne(benchmark::State& state) {
  const auto picture = static_cast<StoredPicture>(state.range(0));
  const auto bytes = korvane::pictures::encodedPicture(picture);
  for (auto _ : state) {
    auto decoded = korvane::pictures::decodeBackground(bytes);
    benchmark::DoNotOptimize(decoded);
    if (!decoded.image) state.SkipWithError("decoding failed");
  }
  state.SetLabel(std::string("ABCD").substr(static_cast<std::size_t>(state.range(0)), 1));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(decodeOne)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void decodeAll(benchmark::State& state) {
  const auto mode = static_cast<DecodeMode>(state.range(0));
  for (auto _ : state) {
    korvane::pictures::decodePictures(mode);
    benchmark::DoNotOptimize(korvane::pictures::decodedPicture(StoredPicture::A));
  }
  state.SetLabel(mode == DecodeMode::Sequential ? "sequential" : "parallel");
}
BENCHMARK(decodeAll)
    ->Arg(static_cast<int>(DecodeMode::Sequential))
    ->Arg(static_cast<int>(DecodeMode::Parallel))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What a frame pays for a picture that is still decoding: its preview, decoded once.
void decodePreview(benchmark::State& state) {
  const auto bytes = korvane::pictures::encodedPreview(StoredPicture::A);
  for (auto _ : state) benchmark::DoNotOptimize(korvane::pictures::decodeBackground(bytes));
}
BENCHMARK(decodePreview)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
