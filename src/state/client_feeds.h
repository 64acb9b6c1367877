#pragma once
// The feeds of the running program: the shared HTTPS client. Kept out of state.h so that code
// which never constructs it (the state itself, its tests) does not need the client library: the
// compiler would otherwise devirtualise the feed calls into these bodies.
#include "api/client.h"
#include "state/state.h"

namespace korvane {

struct ClientFeeds final : Feeds {
  api::Fetched<api::OpsData> fetchOps(std::string_view base) override { return api::fetchOps(base); }
  api::Fetched<api::PaperState> fetchPaper(std::string_view base) override {
    return api::fetchPaper(base);
  }
};

}  // namespace korvane
