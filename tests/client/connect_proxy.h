/*
 * Runs one background thread that accepts connections in turn and hands each to a tunnel, which
 * reads the request head, records its first line and dials the IPv4 address named there. The
 * constructor learns the port before it starts the thread, so a test can call port() at once; 0
 * means setup failed and nothing is serving. The polls also watch a wake pipe, which is how the
 * destructor ends them. The mutex guards the recorded lines, which the thread appends while a test
 * may be reading them.
 */
#pragma once
// A minimal HTTP CONNECT proxy on a loopback port: it answers each CONNECT with 200, then relays
// bytes both ways until either side closes. One tunnel at a time is all the proxy test needs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvane::testing {

class ConnectProxy {
 public:
  ConnectProxy() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::pipe(wake_) != 0 || listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;
  ~ConnectProxy() {
    if (thread_.joinable()) {
      // The byte is never read back, so the pipe stays readable: the relay loop ends on it, then
      // the accept loop sees the same byte and ends too. Descriptors close after the join because
      // the thread uses them until then.
      char byte = 0;
      (void)!::write(wake_[1], &byte, 1);
      thread_.join();
    }
    for (int fd : {listener_, wake_[0], wake_[1]})
      if (fd >= 0) ::close(fd);
  }

  int port() const { return port_; }

  // The request lines of the CONNECTs received, e.g. "CONNECT 127.0.0.1:4431 HTTP/1.1".
  std::vector<std::string> requests() const {
    std::lock_guard guard(mutex_);
    return requests_;
  }

 private:
  // Waits for `fd` to be readable; false when the proxy is being shut down.
  bool waitReadable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    return ::poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) == 0;
  }

  void serve() {
    while (waitReadable(listener_)) {
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      tunnel(client);
      ::close(client);
    }
  }

  void tunnel(int client) {
    std::string head;
    char buffer[16384];
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (!waitReadable(client)) return;
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    std::string line = head.substr(0, head.find("\r\n"));
    {
      // Recorded before parsing and dialling, so a tunnel that is then refused still shows in
      // requests().
      std::lock_guard guard(mutex_);
      requests_.push_back(line);
    }
    char host[256] = {};
    int port = 0;
    if (std::sscanf(line.c_str(), "CONNECT %255[^:]:%d", host, &port) != 2) return;
    int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    if (upstream < 0 || ::inet_pton(AF_INET, host, &target.sin_addr) != 1 ||
        ::connect(upstream, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
      const char refusal[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
      (void)!::send(client, refusal, sizeof refusal - 1, MSG_NOSIGNAL);
      if (upstream >= 0) ::close(upstream);
      return;
    }
    const char established[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    (void)!::send(client, established, sizeof established - 1, MSG_NOSIGNAL);
    pollfd fds[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (::poll(fds, 3, -1) > 0 && (fds[2].revents & POLLIN) == 0) {
      bool open = true;
      for (int side = 0; side < 2 && open; ++side) {
        // Any event counts, not just POLLIN, so a hang-up or error reaches recv, whose 0 or -1
        // then ends the tunnel.
        if (fds[side].revents == 0) continue;
        ssize_t n = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
        open = n > 0 && ::send(fds[1 - side].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) == n;
      }
      if (!open) break;
    }
    ::close(upstream);
  }

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace korvane::testing
