#pragma once
// A real CONNECT proxy for the tests: Debian's squid, started on a free loopback port with a
// throw-away configuration and directory. Its own hosts file maps the test names (feed.test,
// denied.test) to 127.0.0.1, so a request for feed.test can only reach the loopback server
// through the proxy, and nothing on the machine changes. Its DNS server is 127.0.0.1, where none
// listens: the proxy never looks anything up beyond loopback. It refuses CONNECT to denied.test
// (403) and to 127.0.0.1 and localhost, so a loopback request that succeeds went direct.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace korvane::testing {

class SquidProxy {
 public:
  static constexpr const char* program = "/usr/sbin/squid";

  SquidProxy() {
    if (!std::filesystem::exists(program)) {
      problem_ = std::string(program) + " is not installed (scripts/setup.sh installs squid)";
      return;
    }
    port_ = freeLoopbackPort();
    dir_ = std::filesystem::temp_directory_path() /
           ("korvane-squid-" + std::to_string(::getpid()) + "-" + std::to_string(port_));
    std::filesystem::create_directories(dir_);
    // Started as root, squid runs as its own user, which writes the log and pid file here.
    ::chmod(dir_.c_str(), 0777);
    std::ofstream(dir_ / "hosts") << "127.0.0.1 feed.test denied.test\n";
    std::ofstream(dir_ / "squid.conf")
        << "http_port 127.0.0.1:" << port_ << "\n"
        << "pid_filename " << (dir_ / "squid.pid").string() << "\n"
        << "cache_log " << (dir_ / "cache.log").string() << "\n"
        << "access_log none\n"
        << "cache deny all\n"
        << "hosts_file " << (dir_ / "hosts").string() << "\n"
        << "dns_nameservers 127.0.0.1\n"
        << "pinger_enable off\n"
        << "visible_hostname korvane-test-proxy\n"
        << "shutdown_lifetime 0 seconds\n"
        << "coredump_dir " << dir_.string() << "\n"
        << "acl refused dstdomain denied.test 127.0.0.1 localhost\n"
        << "http_access deny refused\n"
        << "http_access allow localhost\n"
        << "http_access deny all\n";
    std::string config = (dir_ / "squid.conf").string();
    const char* argv[] = {program, "-N", "-f", config.c_str(), nullptr};
    if (posix_spawn(&pid_, program, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = 0;
      problem_ = "cannot start squid";
      return;
    }
    // Ready when its port accepts a connection; squid writes no other signal of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!accepts(port_)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        problem_ = "squid exited at start: " + tail(dir_ / "cache.log");
        return;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        problem_ = "squid did not listen within 20 s: " + tail(dir_ / "cache.log");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  SquidProxy(const SquidProxy&) = delete;
  SquidProxy& operator=(const SquidProxy&) = delete;
  ~SquidProxy() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // Empty when the proxy runs; else why it does not.
  const std::string& problem() const { return problem_; }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // A port on 127.0.0.1 that nothing listens on (free when this returns).
  static int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
  }

 private:
  static bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return connected;
  }

  static std::string tail(const std::filesystem::path& log) {
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
      if (!line.empty()) last = line;
    return last;
  }

  std::filesystem::path dir_;
  std::string problem_;
  int port_ = 0;
  pid_t pid_ = 0;
};

}  // namespace korvane::testing
