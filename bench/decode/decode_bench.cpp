// Decoding throughput of the two documents. The paper document is generated at the size the feed
// client caps bodies at (8 MiB): a long equity curve and many positions, as a busy station's would
// be. The ops document is the healthy fixture, the size the station serves every 30 seconds.
//
// KORVANE_BENCH_PAPER=FILE runs the paper benchmarks on that file instead, so the same document
// can be timed with other decoders; `--write_paper=FILE` writes the generated one and exits
// (bench/perf.sh feeds it to korvane-inspect).
//
// BM_IndexOnly and BM_WalkOnly are the floor: the reader's structural pass alone, and that pass
// plus a bare walk that reads every number and skips everything else unchecked (strings,
// literals, keys), filling no record.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "api/decode.h"

#define KORVANE_STRINGIFY_TEXT(x) #x
#define KORVANE_STRINGIFY(x) KORVANE_STRINGIFY_TEXT(x)

namespace {

using namespace korvane::api;

constexpr std::size_t kPaperBytes = 8 << 20;

// Deterministic, realistic content: prices and equity with cents, Unix timestamps.
std::string makePaper(std::size_t target) {
  std::string out = R"({"account":{"equity":12982.33,"upnl":41.27,"realized":1795.64},"positions":[)";
  char buffer[512];
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(buffer, sizeof buffer,
                  R"(%s{"id":%d,"symbol":"%s","side":"%s","mode":"paper","entry":%.2f,"sl":%.2f,"tp":%.2f,)"
                  R"("lev":%d,"margin":%.2f,"upnl":%.2f})",
                  i ? "," : "", 1000 + i, i % 3 ? "BTCUSDT" : "ETHUSDT", i % 2 ? "long" : "short",
                  90000 + i * 1.37, 88000 + i * 1.21, 95000 + i * 1.53, 1 + i % 10, 500 + i * 0.77, (i % 17) * 3.19 - 20);
    out += buffer;
  }
  out += R"(],"stats":{"n_trades":87,"win_rate":0.5747},"engine":{"strategy_version":"lev-ladder-3.2",)"
         R"("next_levs":{"BTCUSDT":{"direction":"long","gate_reason":"funding above side limit","trend_pass":true,)"
         R"("funding_entry_pass":"no","quality_entry_pass":1,"funding_rate":0.00031,"funding_side_max":0.00025,)"
         R"("quality_gate":{"by_direction":{"long":{"n":52,"hit_rate":0.6154,"avg_edge_pct":0.42}}}}}},"equity_curve":[)";
  double equity = 10000;
  for (long t = 1700000000; out.size() + 40 < target; t += 60) {
    equity += static_cast<double>((t / 60 * 7919) % 2001 - 1000) / 100;
    std::snprintf(buffer, sizeof buffer, "%s[%ld,%.2f]", t == 1700000000 ? "" : ",", t, equity);
    out += buffer;
  }
  out += "]}";
  return out;
}

// The paper document every paper benchmark decodes, made or read once.
const std::string& paperDocument() {
  static const std::string text = [] {
    const char* file = std::getenv("KORVANE_BENCH_PAPER");
    if (file == nullptr || *file == '\0') return makePaper(kPaperBytes);
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (!in) {
      std::fprintf(stderr, "korvane_bench_decode: cannot read %s\n", file);
      std::exit(1);
    }
    return content.str();
  }();
  return text;
}

std::string readFixture(const char* name) {
  std::ifstream in(std::string(KORVANE_FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The body as the feed client holds it: spare capacity for the parser's padding.
std::string withPadding(std::string text) {
  text.reserve(text.size() + decodePadding());
  return text;
}

void BM_DecodePaper(benchmark::State& state) {
  const std::string body = withPadding(paperDocument());
  for (auto _ : state) {
    PaperState paper;
    auto err = decodePaper(body, paper);
    if (err) state.SkipWithError(err->text.c_str());
    benchmark::DoNotOptimize(paper);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["doc_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_DecodePaper)->Unit(benchmark::kMillisecond);

// Through the string_view entry point, which copies the body into a padded buffer first.
void BM_DecodePaperCopying(benchmark::State& state) {
  const std::string body = paperDocument();
  for (auto _ : state) {
    PaperState paper;
    auto err = decodePaper(std::string_view(body), paper);
    if (err) state.SkipWithError(err->text.c_str());
    benchmark::DoNotOptimize(paper);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodePaperCopying)->Unit(benchmark::kMillisecond);

void BM_WalkOnly(benchmark::State& state) {
  namespace ondemand = simdjson::ondemand;
  const std::string body = withPadding(paperDocument());
  ondemand::parser parser;
  auto sumNumbers = [](ondemand::value& container, auto& self, double& sum) -> void {
    ondemand::json_type type;
    if (container.type().get(type) != simdjson::SUCCESS) return;
    if (type == ondemand::json_type::number) {
      double number = 0;
      if (container.get_double().get(number) == simdjson::SUCCESS) sum += number;
    } else if (type == ondemand::json_type::array) {
      ondemand::array array;
      if (container.get_array().get(array) != simdjson::SUCCESS) return;
      for (auto item : array) {
        ondemand::value element;
        if (std::move(item).get(element) == simdjson::SUCCESS) self(element, self, sum);
      }
    } else if (type == ondemand::json_type::object) {
      ondemand::object object;
      if (container.get_object().get(object) != simdjson::SUCCESS) return;
      for (auto item : object) {
        ondemand::field field;
        if (std::move(item).get(field) == simdjson::SUCCESS) self(field.value(), self, sum);
      }
    }
  };
  for (auto _ : state) {
    double sum = 0;
    ondemand::document doc;
    ondemand::object top;
    if (parser.iterate(body).get(doc) != simdjson::SUCCESS || doc.get_object().get(top) != simdjson::SUCCESS) {
      state.SkipWithError("iterate failed");
      break;
    }
    for (auto item : top) {
      ondemand::field field;
      if (std::move(item).get(field) == simdjson::SUCCESS) sumNumbers(field.value(), sumNumbers, sum);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_WalkOnly)->Unit(benchmark::kMillisecond);

// The structural pass alone: what every walk of the document starts with.
void BM_IndexOnly(benchmark::State& state) {
  const std::string body = withPadding(paperDocument());
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    simdjson::ondemand::document doc;
    if (parser.iterate(body).get(doc) != simdjson::SUCCESS) state.SkipWithError("iterate failed");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_IndexOnly)->Unit(benchmark::kMillisecond);

void BM_DecodeOps(benchmark::State& state) {
  const std::string body = withPadding(readFixture("ops_healthy.json"));
  for (auto _ : state) {
    OpsData ops;
    auto err = decodeOps(body, ops);
    if (err) state.SkipWithError(err->text.c_str());
    benchmark::DoNotOptimize(ops);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["doc_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_DecodeOps);

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view writeFlag = "--write_paper=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(writeFlag)) {
    const std::string path(std::string_view(argv[1]).substr(writeFlag.size()));
    std::ofstream out(path, std::ios::binary);
    const std::string& text = paperDocument();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return out ? 0 : 1;
  }
  const char* file = std::getenv("KORVANE_BENCH_PAPER");
  benchmark::AddCustomContext("paper_document",
                              file != nullptr && *file != '\0' ? file : "generated, 8 MiB");
  // Structure indexing runs on the implementation picked at run time; the walk itself is compiled
  // inline for the build's target flags (the "builtin" one).
  benchmark::AddCustomContext("simdjson_active", simdjson::get_active_implementation()->name());
  // simdjson::builtin_implementation() would name the shared library's own build, not ours.
  benchmark::AddCustomContext("simdjson_builtin", KORVANE_STRINGIFY(SIMDJSON_BUILTIN_IMPLEMENTATION));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
