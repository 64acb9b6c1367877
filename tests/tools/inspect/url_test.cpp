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

#include <openssl/x509.h>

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

// A CA directory as OpenSSL reads one: the certificate under its subject hash.
std::filesystem::path hashedCaDir() {
  std::filesystem::path dir = testing::pki().dir / "certs";
  std::filesystem::create_directories(dir);
  char name[32];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(testing::pki().ca.cert.get()));
  std::ofstream(dir / name) << testing::pki().ca.certPem();
  return dir;
}

TEST(InspectUrl, FetchesLikeTheDashboard) {
  certs::LoopbackServer server(testing::pki().server);
  server.routes().Get("/data/ops.json", [](const httplib::Request& request, httplib::Response& response) {
    certs::sendJson(request, response, station::opsDocument(2, 1'797'000'000));
  });
  // Valid JSON one byte over the client's cap.
  server.routes().Get("/big.json", [](const httplib::Request&, httplib::Response& response) {
    std::string document = "{\"pad\":\"" + std::string(8'388'608 - 9, 'a') + "\"}";
    response.set_content(document, "application/json");
  });
  ASSERT_TRUE(server.start());

  const std::string ops = server.url("/data/ops.json");
  struct Case {
    std::string environment;  // prefix run through env(1)
    std::string arguments;
    int status;
    std::string out;  // expected within standard output
    std::string err;  // expected standard error, whole
  };
  const Case cases[] = {
      {"", "--alerts --now 1797000000 ops " + ops, 0, "engine-halted\t本机", ""},
      {"", "ops " + server.url(""), 0, "\"host\":\"nv-tk-1\"", ""},  // a base URL gets the path
      {"", "ops " + server.url("/missing"), 1, "", "HTTP 404\n"},
      {"", "ops " + server.url("/big.json"), 1, "", "JSON 解析失败: document exceeds the 8 MiB limit (8388608 bytes)\n"},
      {"", "ops https://127.0.0.1:1/data/ops.json", 1, "", "Get \"https://127.0.0.1:1/data/ops.json\": Connection refused\n"},
      // SSL_CERT_DIR is honoured like SSL_CERT_FILE; with neither, only the system's roots count.
      {"env -u SSL_CERT_FILE SSL_CERT_DIR=" + hashedCaDir().string(), "ops " + ops, 0, "\"host\":\"nv-tk-1\"", ""},
      {"env -u SSL_CERT_FILE", "ops " + ops, 1, "",
       "Get \"" + ops + "\": SSL certificate problem: unable to get local issuer certificate\n"},
  };
  const std::filesystem::path dir = testing::pki().dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string command = c.environment + " " + KORVANE_INSPECT + " " + c.arguments + " >" + (dir / "out").string() + " 2>" +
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
