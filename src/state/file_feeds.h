#pragma once
// Feeds that answer every fetch the same way, whatever the server: documents read from files, or
// an error. They feed a State without a network: korvane-shot's pictures made from files, the
// benchmarks and the tests that drive the cards through a State.
#include <string>

#include "api/client.h"
#include "state/state.h"

namespace korvane {

// A document from a file, decoded as the feed client decodes a body: "cannot read PATH" when the
// file cannot be read, "JSON 解析失败: " and the decoder's text when it does not decode.
api::Fetched<api::OpsData> readOpsFile(const std::string& path);
api::Fetched<api::PaperState> readPaperFile(const std::string& path);

class FixedFeeds final : public Feeds {
 public:
  FixedFeeds(api::Fetched<api::OpsData> ops, api::Fetched<api::PaperState> paper)
      : ops_(std::move(ops)), paper_(std::move(paper)) {}

  // Both documents read from their files once, now.
  static FixedFeeds fromFiles(const std::string& opsPath, const std::string& paperPath) {
    return {readOpsFile(opsPath), readPaperFile(paperPath)};
  }
  // Every fetch fails with `error`, as when the network is down.
  static FixedFeeds failing(const std::string& error) {
    return {{nullptr, api::Error(error)}, {nullptr, api::Error(error)}};
  }

  api::Fetched<api::OpsData> fetchOps(std::string_view) override { return ops_; }
  api::Fetched<api::PaperState> fetchPaper(std::string_view) override { return paper_; }

  const api::Fetched<api::OpsData>& ops() const { return ops_; }
  const api::Fetched<api::PaperState>& paper() const { return paper_; }

 private:
  api::Fetched<api::OpsData> ops_;
  api::Fetched<api::PaperState> paper_;
};

}  // namespace korvane
