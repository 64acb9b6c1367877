// korvane-station: plays the trading station for the demo and the tests. It serves the two
// documents of the three built-in servers over HTTPS, each on its own address, with a local CA
// it makes itself, and takes orders on a loopback control port to misbehave on purpose.
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "certs.h"
#include "service.h"
#include "state/servers.h"

namespace korvane::station {
namespace {

// The server library lets a second process bind the same address (SO_REUSEPORT), and the kernel
// then splits connections between the two: a dashboard would meet two different local CAs and
// fail TLS at random. Binding exclusively makes a second station fail at start instead.
void listenExclusively(httplib::Server& server) {
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

// The server table's texts, for printf.
std::string label(int s) { return std::string(korvane::servers[static_cast<std::size_t>(s)].label); }
std::string url(int s) { return std::string(korvane::servers[static_cast<std::size_t>(s)].baseURL); }

// Each built-in server's character, in the order of the server table.
constexpr const char* characters[3] = {"healthy", "warnings", "critical"};

constexpr int defaultControlPort = 7444;

void printHelp() {
  std::printf(
      "Usage: korvane-station [--state-dir DIR] [--control-port PORT]\n"
      "\n"
      "Plays the trading station for the Korvane dashboard: serves /data/ops.json and\n"
      "/api/paper/state over HTTPS for the three built-in servers, each on the address of its\n"
      "base URL (set when the program was built):\n"
      "  0 %-4s %s  (healthy)\n"
      "  1 %-4s %s  (warnings)\n"
      "  2 %-4s %s  (critical conditions)\n"
      "The data follow the wall clock and change slowly. The BTCUSDT entry gate cycles through\n"
      "ENTRY READY, WAIT and FILTERED every %.0f seconds. Answers are compressed when the request\n"
      "asks for it (Accept-Encoding).\n"
      "\n"
      "TLS: on first start a local CA and a server certificate for the servers' hosts are made\n"
      "and kept in the state directory (reused on restart; the server certificate is reissued\n"
      "when the hosts change). Point clients at the CA:\n"
      "  SSL_CERT_FILE=<state dir>/ca.pem korvane\n"
      "\n"
      "Options:\n"
      "  --state-dir DIR      where ca.pem, ca-key.pem, server.pem and server-key.pem live\n"
      "                       (default $XDG_STATE_HOME/korvane-station, else\n"
      "                       ~/.local/state/korvane-station)\n"
      "  --control-port PORT  plain-HTTP control port on 127.0.0.1 (default %d)\n"
      "  --help               this text\n"
      "\n"
      "Control (plain HTTP on 127.0.0.1, GET or POST; N is the server index 0, 1 or 2):\n"
      "  /servers/N/fault/NAME[?doc=ops|paper][&seconds=S]\n"
      "      make server N misbehave, for both documents or only the one named by doc:\n"
      "        ok         back to normal\n"
      "        http500    answer 500 Internal Server Error\n"
      "        http404    answer 404 Not Found\n"
      "        slow       answer normally after S seconds (default %d)\n"
      "        hang       accept the request and send nothing until the fault is changed\n"
      "        truncated  announce the whole body, send half of it, close the connection\n"
      "        malformed  answer 200 with broken JSON\n"
      "        oversized  answer 200 with valid JSON of 9 MiB (beyond the client's 8 MiB)\n"
      "        redirect   redirect to itself, forever\n"
      "  /servers/N/gate/STATE\n"
      "      pin server N's BTCUSDT entry gate: ready (ENTRY READY), wait (WAIT), filtered\n"
      "      (FILTERED), or cycle (follow the clock again)\n"
      "  /reset    every server back to ok and cycle\n"
      "  /         the current settings, and how many requests each document has had\n"
      "Example: curl -d '' 'http://127.0.0.1:%d/servers/1/fault/http500?doc=paper'\n",
      label(0).c_str(), url(0).c_str(), label(1).c_str(), url(1).c_str(), label(2).c_str(), url(2).c_str(), gateCycleSeconds,
      defaultControlPort, defaultSlowSeconds, defaultControlPort);
}

struct Endpoint {
  std::string host;  // as bound and as named in the certificate; IPv6 without brackets
  int port = 443;
};

std::string defaultStateDir() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
    return std::string(state) + "/korvane-station";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::string(home) + "/.local/state/korvane-station";
  return "korvane-station-state";
}

// Loads the CA and server certificate from `dir`, making whatever is missing. A CA that exists
// but cannot be read is an error, never silently replaced: clients may already trust it.
std::optional<certs::Identity> prepareTls(const std::string& dir, const std::vector<std::string>& hosts,
                                          std::string& caPath) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "korvane-station: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return std::nullopt;
  }
  ::chmod(dir.c_str(), 0700);
  caPath = dir + "/ca.pem";
  std::string caKeyPath = dir + "/ca-key.pem";
  std::string serverPath = dir + "/server.pem";
  std::string serverKeyPath = dir + "/server-key.pem";

  certs::Identity ca;
  if (std::filesystem::exists(caPath) || std::filesystem::exists(caKeyPath)) {
    certs::Issued loaded = certs::loadIdentity(caPath, caKeyPath);
    if (!loaded.identity) {
      std::fprintf(stderr, "korvane-station: the CA in %s is unusable (%s); remove ca.pem and ca-key.pem to make a new one\n",
                   dir.c_str(), loaded.error.c_str());
      return std::nullopt;
    }
    ca = std::move(*loaded.identity);
  } else {
    certs::Issued made = certs::makeAuthority("Korvane station local CA");
    if (!made.identity) {
      std::fprintf(stderr, "korvane-station: %s\n", made.error.c_str());
      return std::nullopt;
    }
    ca = std::move(*made.identity);
    if (std::string failure = certs::saveIdentity(ca, caPath, caKeyPath); !failure.empty()) {
      std::fprintf(stderr, "korvane-station: %s\n", failure.c_str());
      return std::nullopt;
    }
  }

  certs::Issued server = certs::loadIdentity(serverPath, serverKeyPath);
  bool usable = server.identity && certs::covers(*server.identity, hosts) &&
                X509_verify(server.identity->cert.get(), ca.key.get()) == 1;
  if (usable) return std::move(server.identity);
  server = certs::issueServer(ca, hosts);
  if (!server.identity) {
    std::fprintf(stderr, "korvane-station: %s\n", server.error.c_str());
    return std::nullopt;
  }
  if (std::string failure = certs::saveIdentity(*server.identity, serverPath, serverKeyPath); !failure.empty()) {
    std::fprintf(stderr, "korvane-station: %s\n", failure.c_str());
    return std::nullopt;
  }
  return std::move(server.identity);
}

int run(int argc, char** argv) {
  std::string stateDir = defaultStateDir();
  int controlPort = defaultControlPort;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      printHelp();
      return 0;
    }
    if ((arg == "--state-dir" || arg == "--control-port") && i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "--state-dir") {
        stateDir = value;
      } else {
        char* end = nullptr;
        long port = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || port <= 0 || port > 65535) {
          std::fprintf(stderr, "korvane-station: --control-port wants a port number, not '%s'\n", value.c_str());
          return 2;
        }
        controlPort = static_cast<int>(port);
      }
      continue;
    }
    std::fprintf(stderr, "korvane-station: unknown or incomplete argument '%s' (see --help)\n", arg.c_str());
    return 2;
  }

  std::vector<Endpoint> endpoints;
  std::vector<std::string> hosts;
  for (int s = 0; s < 3; ++s) {
    // The table is checked when it is compiled, so every built-in URL splits.
    std::optional<baseURLParts> parts = splitBaseURL(korvane::servers[static_cast<std::size_t>(s)].baseURL);
    Endpoint endpoint{std::string(parts->host), parts->port};
    for (const Endpoint& other : endpoints) {
      if (other.host == endpoint.host && other.port == endpoint.port) {
        std::fprintf(stderr, "korvane-station: servers share the address %s:%d; each needs its own\n",
                     endpoint.host.c_str(), endpoint.port);
        return 1;
      }
    }
    if (std::find(hosts.begin(), hosts.end(), endpoint.host) == hosts.end()) hosts.push_back(endpoint.host);
    endpoints.push_back(endpoint);
  }

  std::string caPath;
  std::optional<certs::Identity> identity = prepareTls(stateDir, hosts, caPath);
  if (!identity) return 1;

  // Signals are taken by one thread with sigwait, so every other thread runs with them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  Controls controls;
  std::vector<std::unique_ptr<httplib::Server>> servers;
  for (int s = 0; s < 3; ++s) {
    auto server = std::make_unique<httplib::SSLServer>(identity->cert.get(), identity->key.get());
    // Keep connections open across the dashboard's 30-second refreshes.
    server->set_keep_alive_timeout(65);
    server->set_keep_alive_max_count(10000);
    server->set_tcp_nodelay(true);  // headers and body go out in separate writes
    addDocumentRoutes(*server, s, controls);
    listenExclusively(*server);
    if (!server->bind_to_port(endpoints[s].host, endpoints[s].port)) {
      std::fprintf(stderr, "korvane-station: cannot listen on %s:%d for server %d: %s (is another station running?)\n", endpoints[s].host.c_str(),
                   endpoints[s].port, s, std::strerror(errno));
      return 1;
    }
    servers.push_back(std::move(server));
  }
  auto control = std::make_unique<httplib::Server>();
  addControlRoutes(*control, controls);
  listenExclusively(*control);
  if (!control->bind_to_port("127.0.0.1", controlPort)) {
    std::fprintf(stderr, "korvane-station: cannot listen on 127.0.0.1:%d for control: %s\n", controlPort,
                 std::strerror(errno));
    return 1;
  }

  std::printf("korvane-station: state directory %s\n", stateDir.c_str());
  std::printf("  clients trust the station with SSL_CERT_FILE=%s\n", caPath.c_str());
  for (int s = 0; s < 3; ++s) std::printf("  server %d %-4s %s  (%s)\n", s, label(s).c_str(), url(s).c_str(), characters[s]);
  std::printf("  control  http://127.0.0.1:%d  (korvane-station --help explains it)\n", controlPort);
  std::fflush(stdout);

  std::vector<std::thread> threads;
  for (auto& server : servers) threads.emplace_back([&server] { server->listen_after_bind(); });
  threads.emplace_back([&control] { control->listen_after_bind(); });

  int signal = 0;
  sigwait(&stopSignals, &signal);
  std::printf("korvane-station: stopping (%s)\n", signal == SIGINT ? "interrupt" : "terminate");
  std::fflush(stdout);
  // Waiting for the servers to wind down would mean waiting out every kept-alive connection
  // (over a minute); nothing here needs an orderly end, so the process ends at once.
  controls.shutDown();
  std::_Exit(0);
}

}  // namespace
}  // namespace korvane::station

int main(int argc, char** argv) { return korvane::station::run(argc, argv); }
