// What fetching documents near the 8 MiB cap leaves behind: resident memory over many refreshes,
// each fetching both documents on two short-lived threads as the dashboard's refresh does, from a
// real HTTPS server on loopback. The documents are the station's, swollen with a member the
// decoder skips to between 6 and 8 MiB (a different size each time, as a growing document would
// be), and every fifth refresh one is past the cap and is cut. Not a test: it prints figures.
//
//   korvane_fetch_memory [REFRESHES] [--compare]
//
// Prints resident memory before the first refresh, the highest seen after a refresh, and after
// the last. --compare runs the same in child processes, once as the client is and once with each
// of the other allocator settings that could bound it, applied on top of the client's own (to
// weigh them, build the client without its setting). The figures include the documents the
// server holds, the same in every row: compare the growth from "before".
#include <malloc.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "api/client.h"
#include "certs.h"
#include "loopback_server.h"
#include "simulation.h"

namespace korvane {
namespace {

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The station's document with one more member of `bytes` bytes, before its closing brace.
std::string swollen(std::string document, std::size_t bytes) {
  const std::size_t close = document.rfind('}');
  std::string member = ",\"padding\":\"";
  member.append(bytes, 'x');
  member += "\"";
  document.insert(close, member);
  return document;
}

std::atomic<unsigned> served{0};

std::size_t sizeFor(unsigned request) {
  // 6 to 8 MiB in uneven steps; every fifth past the cap.
  if (request % 5 == 4) return 9u << 20;
  return (6u << 20) + (request * 2654435761u) % (2u << 20);
}

struct Figures {
  long before = 0, highest = 0, last = 0;
};

Figures run(const std::string& base, int refreshes) {
  Figures figures;
  std::shared_ptr<const api::OpsData> ops;
  std::shared_ptr<const api::PaperState> paper;
  // One small refresh first: libcurl, TLS and the decoder's first allocations are not the
  // figure asked about.
  (void)api::fetchOps(base + "/small");
  figures.before = residentKiB();
  for (int i = 0; i < refreshes; ++i) {
    api::Fetched<api::OpsData> newOps;
    api::Fetched<api::PaperState> newPaper;
    std::thread opsTask([&] { newOps = api::fetchOps(base); });
    std::thread paperTask([&] { newPaper = api::fetchPaper(base); });
    opsTask.join();
    paperTask.join();
    // A failed fetch keeps the previous document, as the state does.
    if (newOps.doc) ops = newOps.doc;
    if (newPaper.doc) paper = newPaper.doc;
    figures.last = residentKiB();
    figures.highest = std::max(figures.highest, figures.last);
  }
  return figures;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  using namespace korvane;
  int refreshes = 40;
  bool compare = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--compare") == 0) {
      compare = true;
    } else {
      refreshes = std::max(1, std::atoi(argv[i]));
    }
  }

  certs::Issued ca = certs::makeAuthority("Korvane memory bench CA");
  if (!ca.identity) return 1;
  certs::Issued issued = certs::issueServer(*ca.identity, {"127.0.0.1"});
  if (!issued.identity) return 1;
  const auto caFile = std::filesystem::temp_directory_path() /
                      ("korvane-fetch-memory-" + std::to_string(::getpid()) + ".pem");
  std::ofstream(caFile) << ca.identity->certPem();
  ::setenv("SSL_CERT_FILE", caFile.c_str(), 1);

  // The server's documents are made once, before any figure is taken; it runs in this process,
  // so its own memory is in the figures too, the same in every run.
  std::array<std::string, 16> opsDocuments, paperDocuments;
  for (unsigned i = 0; i < opsDocuments.size(); ++i) {
    opsDocuments[i] = swollen(station::opsDocument(1, 1'797'000'000), sizeFor(i));
    paperDocuments[i] =
        swollen(station::paperDocument(1, 1'797'000'000, station::Gate::Cycle), sizeFor(i + 3));
  }
  certs::LoopbackServer server(*issued.identity, 4);
  server.routes().Get("/small/data/ops.json", [](const httplib::Request& request, httplib::Response& response) {
    certs::sendJson(request, response, station::opsDocument(1, 1'797'000'000));
  });
  server.routes().Get("/data/ops.json", [&](const httplib::Request& request, httplib::Response& response) {
    certs::sendJson(request, response, opsDocuments[served++ % opsDocuments.size()]);
  });
  server.routes().Get("/api/paper/state", [&](const httplib::Request& request, httplib::Response& response) {
    certs::sendJson(request, response, paperDocuments[served++ % paperDocuments.size()]);
  });
  if (!server.start()) return 1;
  const std::string base = server.url("");

  if (!compare) {
    const Figures f = run(base, refreshes);
    std::printf("%d refreshes: resident %ld MiB before, highest %ld MiB, %ld MiB after the last\n",
                refreshes, f.before / 1024, f.highest / 1024, f.last / 1024);
  } else {
    // Each setting in a process of its own, since the allocator's state is what is measured.
    const struct {
      const char* name;
      void (*apply)();
      bool trimEachRefresh;
    } settings[] = {
        {"as the client sets it", [] {}, false},
        {"mmap threshold 1 MiB (fixed)", [] { ::mallopt(M_MMAP_THRESHOLD, 1 << 20); }, false},
        {"arenas at most 2", [] { ::mallopt(M_ARENA_MAX, 2); }, false},
        {"malloc_trim after each refresh", [] {}, true},
    };
    for (const auto& setting : settings) {
      std::fflush(stdout);
      const pid_t child = ::fork();
      if (child == 0) {
        setting.apply();
        Figures f;
        if (setting.trimEachRefresh) {
          f.before = residentKiB();
          for (int i = 0; i < refreshes; ++i) {
            const Figures one = run(base, 1);
            ::malloc_trim(0);
            f.last = residentKiB();
            f.highest = std::max({f.highest, one.highest, f.last});
          }
        } else {
          f = run(base, refreshes);
        }
        std::printf("%-34s before %4ld MiB  highest %4ld MiB  after %4ld MiB\n", setting.name,
                    f.before / 1024, f.highest / 1024, f.last / 1024);
        std::fflush(stdout);
        std::_Exit(0);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
    }
  }
  std::filesystem::remove(caFile);
  std::fflush(stdout);
  // The server's kept-alive connections would hold its shutdown for the keep-alive time.
  std::_Exit(0);
}
