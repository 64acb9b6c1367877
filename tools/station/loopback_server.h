#pragma once
// A real HTTPS server on a free loopback port, run on its own thread for the life of the object.
// Used by the network tests and benchmarks: routes are added before start(), and every request's
// client port is recorded so a test can tell how many connections carried its fetches.
#include <httplib.h>
#include <zlib.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "certs.h"

namespace korvane::certs {

class LoopbackServer {
 public:
  // The server waits out an idle kept-alive connection before stop() returns, so the keep-alive
  // time is also what stopping may cost.
  explicit LoopbackServer(const Identity& identity, int keepAliveSeconds = 1)
      : server_(identity.cert.get(), identity.key.get()) {
    server_.set_keep_alive_max_count(1000);
    server_.set_tcp_nodelay(true);  // headers and body go out in separate writes
    server_.set_keep_alive_timeout(keepAliveSeconds);
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard guard(mutex_);
      clientPorts_.insert(request.remote_port);
      ++requests_;
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() { stop(); }

  httplib::Server& routes() { return server_; }

  // Binds a free port on 127.0.0.1 and serves on a thread. The listening socket exists when this
  // returns, so a client may connect at once. Returns false when the server cannot start.
  bool start(const std::string& host = "127.0.0.1") {
    if (!server_.is_valid()) return false;
    port_ = server_.bind_to_any_port(host);
    if (port_ <= 0) return false;
    host_ = host;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing until the loop runs, so wait for it: a server stopped right after
    // start() must not go on listening and leave stop() joining forever.
    while (!server_.is_running()) std::this_thread::yield();
    return true;
  }

  void stop() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "https://" + host_ + ":" + std::to_string(port_) + path;
  }

  // Distinct client ports seen so far: one per TCP connection that carried a request.
  std::size_t connections() const {
    std::lock_guard guard(mutex_);
    return clientPorts_.size();
  }
  std::size_t requests() const {
    std::lock_guard guard(mutex_);
    return requests_;
  }

 private:
  httplib::SSLServer server_;
  std::thread thread_;
  std::string host_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::set<int> clientPorts_;
  std::size_t requests_ = 0;
};

// Answers 200 with a JSON body, gzipped when the request accepts gzip. The compression is done
// here rather than left to the server library, which would pick brotli at its slowest setting
// (tens of milliseconds per document); the content type it does not compress keeps it out.
inline void sendJson(const httplib::Request& request, httplib::Response& response, const std::string& body) {
  const std::string type = "application/json; charset=utf-8";
  if (request.get_header_value("Accept-Encoding").find("gzip") == std::string::npos) {
    response.set_content(body, type);
    return;
  }
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string packed(deflateBound(&stream, body.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  int result = deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) {
    response.set_content(body, type);
    return;
  }
  response.set_header("Content-Encoding", "gzip");
  response.set_header("Vary", "Accept-Encoding");
  response.set_content(packed, type);
}

}  // namespace korvane::certs
