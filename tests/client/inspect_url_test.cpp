// korvane-inspect given a URL fetches through the feed client: the real binary against a real
// HTTPS server on loopback, trusting the test CA through the inherited SSL_CERT_FILE.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "loopback_server.h"
#include "network_fixture.h"
#include "simulation.h"

namespace korvane {
namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(InspectUrl, FetchesLikeTheDashboard) {
  certs::LoopbackServer server(testing::pki().server);
  server.routes().Get("/data/ops.json", [](const httplib::Request& request, httplib::Response& response) {
    certs::sendJson(request, response, station::opsDocument(2, 1'797'000'000));
  });
  ASSERT_TRUE(server.start());

  struct Case {
    std::string arguments;
    int status;
    std::string out;  // expected within standard output
    std::string err;  // expected standard error, whole
  };
  const Case cases[] = {
      {"--alerts --now 1797000000 ops " + server.url("/data/ops.json"), 0, "engine-halted\t本机", ""},
      {"ops " + server.url("/missing"), 1, "", "HTTP 404\n"},
      {"ops https://127.0.0.1:1/data/ops.json", 1, "", "Get \"https://127.0.0.1:1/data/ops.json\": Connection refused\n"},
  };
  const std::filesystem::path dir = testing::pki().dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string command = std::string(KORVANE_INSPECT) + " " + c.arguments + " >" + (dir / "out").string() + " 2>" +
                          (dir / "err").string();
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_NE(slurp(dir / "out").find(c.out), std::string::npos) << slurp(dir / "out");
    EXPECT_EQ(slurp(dir / "err"), c.err);
  }
}

}  // namespace
}  // namespace korvane
