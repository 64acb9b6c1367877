// The feed client against a real HTTPS server on loopback. The main figure: two documents that
// each take the server 1 s to produce, fetched on two threads through the shared client as a
// refresh does, should take about 1 s together, not 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "api/client.h"
#include "certs.h"
#include "loopback_server.h"
#include "simulation.h"

namespace korvane {
namespace {

struct Bench {
  certs::Identity ca;
  std::unique_ptr<certs::LoopbackServer> server;
  std::filesystem::path caFile;
};

Bench* bench = nullptr;

bool setUp() {
  bench = new Bench();
  certs::Issued ca = certs::makeAuthority("Korvane bench CA");
  if (!ca.identity) return false;
  bench->ca = std::move(*ca.identity);
  certs::Issued server = certs::issueServer(bench->ca, {"127.0.0.1"});
  if (!server.identity) return false;
  bench->caFile = std::filesystem::temp_directory_path() / "korvane-client-bench-ca.pem";
  std::ofstream(bench->caFile) << bench->ca.certPem();
  // Read once, when the first fetch creates the shared client.
  ::setenv("SSL_CERT_FILE", bench->caFile.c_str(), 1);

  bench->server = std::make_unique<certs::LoopbackServer>(*server.identity, 30);
  auto& routes = bench->server->routes();
  // The server's own work takes a second; the wait stands for it, it is not the client's.
  routes.Get("/slow/data/ops.json", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    response.set_content(station::opsDocument(0, 1'797'000'000), "application/json");
  });
  routes.Get("/slow/api/paper/state", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    response.set_content(station::paperDocument(0, 1'797'000'000, station::Gate::Cycle), "application/json");
  });
  routes.Get("/fast/data/ops.json", [](const httplib::Request& request, httplib::Response& response) {
    certs::sendJson(request, response, station::opsDocument(1, 1'797'000'000));
  });
  routes.Get("/fast/api/paper/state", [](const httplib::Request& request, httplib::Response& response) {
    certs::sendJson(request, response, station::paperDocument(1, 1'797'000'000, station::Gate::Cycle));
  });
  return bench->server->start();
}

// Both documents of a refresh on two threads, as the dashboard's refresh runs them.
void fetchBothInParallel(benchmark::State& state, const std::string& base) {
  for (auto _ : state) {
    api::Fetched<api::PaperState> paper;
    std::thread other([&] { paper = api::fetchPaper(base); });
    api::Fetched<api::OpsData> ops = api::fetchOps(base);
    other.join();
    if (ops.err || paper.err) {
      state.SkipWithError((ops.err ? ops.err->text : paper.err->text).c_str());
      return;
    }
    benchmark::DoNotOptimize(ops.doc);
    benchmark::DoNotOptimize(paper.doc);
  }
}

void BM_TwoSlowDocumentsInParallel(benchmark::State& state) {
  fetchBothInParallel(state, bench->server->url("/slow"));
}
BENCHMARK(BM_TwoSlowDocumentsInParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same two documents one after the other, for contrast.
void BM_TwoSlowDocumentsInSequence(benchmark::State& state) {
  std::string base = bench->server->url("/slow");
  for (auto _ : state) {
    api::Fetched<api::OpsData> ops = api::fetchOps(base);
    api::Fetched<api::PaperState> paper = api::fetchPaper(base);
    if (ops.err || paper.err) {
      state.SkipWithError("fetch failed");
      return;
    }
  }
}
BENCHMARK(BM_TwoSlowDocumentsInSequence)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A whole refresh's fetching when the server answers at once: TLS, transfer and decoding of both
// station documents over kept-alive connections.
void BM_RefreshFetchWarm(benchmark::State& state) {
  fetchBothInParallel(state, bench->server->url("/fast"));
}
BENCHMARK(BM_RefreshFetchWarm)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!korvane::setUp()) {
    std::fprintf(stderr, "client bench: cannot start the loopback HTTPS server\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(korvane::bench->caFile);
  // The server's kept-alive connections would hold its shutdown for the keep-alive time.
  std::_Exit(0);
}
