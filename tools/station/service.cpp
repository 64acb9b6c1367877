/*
 * Answers requests for two JSON documents on each of three servers, and lets control routes make
 * those answers go wrong on purpose. Controls is the state both sides share: control handlers
 * write a fault or gate into it, and serveDocument reads the fault through arrived() before it
 * shapes the answer. One mutex guards that state, and one condition variable serves requests held
 * in hang() or delay() as well as callers of waitUntilHanging(). The route handlers keep a
 * reference to Controls, so it must outlive the servers they are added to.
 */
#include "service.h"

#include <cstdlib>
#include <memory>

#include "loopback_server.h"

namespace korvane::station {
namespace {

// Bounds one wait in Controls::hang, not the whole request: serveDocument looks at the fault again
// afterwards and waits anew if it is still Hang.
constexpr auto longestHang = std::chrono::minutes(10);
constexpr std::size_t oversizedBytes = 9 * 1024 * 1024;

constexpr std::array<std::pair<Fault, const char*>, 9> faultNames = {{
    {Fault::Ok, "ok"},
    {Fault::Http500, "http500"},
    {Fault::Http404, "http404"},
    {Fault::Slow, "slow"},
    {Fault::Hang, "hang"},
    {Fault::Truncated, "truncated"},
    {Fault::Malformed, "malformed"},
    {Fault::Oversized, "oversized"},
    {Fault::Redirect, "redirect"},
}};

}  // namespace

const char* faultName(Fault fault) {
  for (auto [f, name] : faultNames)
    if (f == fault) return name;
  return "ok";
}

// Matches the whole name, case included. On failure `fault` keeps the value the caller gave it.
bool parseFault(const std::string& name, Fault& fault) {
  for (auto [f, text] : faultNames) {
    if (name == text) {
      fault = f;
      return true;
    }
  }
  return false;
}

Behaviour Controls::behaviour(int server, int document) {
  std::lock_guard guard(mutex_);
  return behaviours_[server][document];
}

Gate Controls::gate(int server) {
  std::lock_guard guard(mutex_);
  return gates_[server];
}

// Counts the request and reads its fault under one lock, so describe() never shows a count from
// between the two steps.
Behaviour Controls::arrived(int server, int document) {
  std::lock_guard guard(mutex_);
  ++requests_[server][document];
  return behaviours_[server][document];
}

void Controls::setFault(int server, int document, Behaviour behaviour) {
  std::lock_guard guard(mutex_);
  behaviours_[server][document] = behaviour;
  changed_.notify_all();
}

void Controls::setGate(int server, Gate gate) {
  std::lock_guard guard(mutex_);
  gates_[server] = gate;
}

// Faults and gates go back to their defaults, while the request counts carry on. The notification
// releases requests held in hang().
void Controls::reset() {
  std::lock_guard guard(mutex_);
  for (auto& server : behaviours_) server = {};
  gates_ = {};
  changed_.notify_all();
}

void Controls::shutDown() {
  std::lock_guard guard(mutex_);
  stopping_ = true;
  changed_.notify_all();
}

// The first notification is for waitUntilHanging(), which watches hanging_. The wait gives up the
// mutex, so setFault() can get in, and it ends only for this document's own fault: changing the
// other document wakes the thread, but the predicate sends it back to waiting.
void Controls::hang(int server, int document) {
  std::unique_lock lock(mutex_);
  ++hanging_;
  changed_.notify_all();
  changed_.wait_for(lock, longestHang,
                    [&] { return stopping_ || behaviours_[server][document].fault != Fault::Hang; });
  --hanging_;
}

// Only shutDown() cuts the delay short; a request already waiting here sits out its seconds even
// if the fault is changed meanwhile.
void Controls::delay(int seconds) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return stopping_; });
}

bool Controls::waitUntilHanging(int count, std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return hanging_ >= count; });
}

// Reads the arrays directly because gate() and behaviour() would lock the mutex already held here.
std::string Controls::describe() {
  std::lock_guard guard(mutex_);
  std::string text;
  for (int s = 0; s < 3; ++s) {
    text += "server " + std::to_string(s) + ": gate " + gateName(gates_[s]);
    for (int d = 0; d < 2; ++d) {
      text += std::string(", ") + documentNames[d] + " " + faultName(behaviours_[s][d].fault);
      if (behaviours_[s][d].fault == Fault::Slow) text += " " + std::to_string(behaviours_[s][d].slowSeconds) + "s";
    }
    text += "; requests";
    for (int d = 0; d < 2; ++d) text += std::string(" ") + documentNames[d] + " " + std::to_string(requests_[s][d]);
    text += "\n";
  }
  if (hanging_ > 0) text += std::to_string(hanging_) + " request(s) hanging\n";
  return text;
}

namespace {

double wallClock() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string document(int server, int which, Controls& controls) {
  double now = wallClock();
  return which == 0 ? opsDocument(server, now) : paperDocument(server, now, controls.gate(server));
}

void serveDocument(int server, int which, Controls& controls, const httplib::Request& request,
                   httplib::Response& response) {
  Behaviour behaviour = controls.arrived(server, which);
  switch (behaviour.fault) {
    case Fault::Ok:
      break;
    case Fault::Http500:
      response.status = 500;
      response.set_content("internal server error\n", "text/plain");
      return;
    case Fault::Http404:
      response.status = 404;
      response.set_content("not found\n", "text/plain");
      return;
    case Fault::Slow:
      controls.delay(behaviour.slowSeconds);
      break;
    case Fault::Hang:
      controls.hang(server, which);
      // Lifted: answer as the station now stands.
      return serveDocument(server, which, controls, request, response);
    case Fault::Truncated: {
      // The provider runs after this handler has returned, so the lambda shares ownership of the
      // body. For 1000 bytes, the length announced is 1000, the call at offset 0 writes 500, and
      // the next call, at offset 500, returns false.
      auto body = std::make_shared<std::string>(document(server, which, controls));
      response.set_content_provider(body->size(), "application/json",
                                    [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // Half the announced length, then the connection closes.
                                      if (offset > 0) return false;
                                      return sink.write(body->data(), body->size() / 2);
                                    });
      return;
    }
    case Fault::Malformed:
      response.set_content(R"({"t": 1700000000, "local": {"host": "broken", "disk_pct": 41.5,, "engine": {)",
                           "application/json");
      return;
    case Fault::Oversized: {
      // The padding comes first, so the part a capped client keeps is never a whole document.
      std::string body = "{\"padding\":\"";
      body.append(oversizedBytes, 'x');
      body += "\",";
      // Dropping the document's opening brace splices its members in after the padding, so the
      // result stays valid JSON: {"a":1} becomes {"padding":"xx…","a":1}.
      body += document(server, which, controls).substr(1);
      certs::sendJson(request, response, body);
      return;
    }
    case Fault::Redirect:
      response.set_redirect(request.path, 302);
      return;
  }
  // Ok and Slow end here. The document is built after any delay, so its time is that of the
  // answer, not of the request's arrival.
  certs::sendJson(request, response, document(server, which, controls));
}

}  // namespace

void addDocumentRoutes(httplib::Server& http, int server, Controls& controls) {
  for (int d = 0; d < 2; ++d) {
    http.Get(documentPaths[d], [server, d, &controls](const httplib::Request& request, httplib::Response& response) {
      serveDocument(server, d, controls, request, response);
    });
  }
}

namespace {

// Controls indexes its arrays unchecked, so this is what keeps a server number from the URL in
// range: "2" gives 2, while "3", "10" and "" are refused.
bool parseIndex(const std::string& text, int& index) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '2') return false;
  index = text[0] - '0';
  return true;
}

}  // namespace

void addControlRoutes(httplib::Server& control, Controls& controls) {
  auto faultRoute = [&controls](const httplib::Request& request, httplib::Response& response) {
    int server = 0;
    Fault fault = Fault::Ok;
    if (!parseIndex(request.matches[1], server) || !parseFault(request.matches[2], fault)) {
      response.status = 400;
      response.set_content("unknown server or fault; see korvane-station --help\n", "text/plain");
      return;
    }
    Behaviour behaviour{fault, defaultSlowSeconds};
    if (request.has_param("seconds")) {
      const std::string text = request.get_param_value("seconds");
      char* end = nullptr;
      long seconds = std::strtol(text.c_str(), &end, 10);
      // A trailing character, as in "5x", leaves `end` short of the terminator. A number too big
      // for long is clamped by strtol and then fails the upper limit.
      if (text.empty() || *end != '\0' || seconds < 0 || seconds > 3600) {
        response.status = 400;
        response.set_content("seconds must be a whole number from 0 to 3600\n", "text/plain");
        return;
      }
      behaviour.slowSeconds = static_cast<int>(seconds);
    }
    std::string doc = request.has_param("doc") ? request.get_param_value("doc") : "";
    // The last check before anything is stored, so a refused request changes no fault. An empty
    // doc means both documents.
    if (!doc.empty() && doc != "ops" && doc != "paper") {
      response.status = 400;
      response.set_content("doc must be ops or paper\n", "text/plain");
      return;
    }
    for (int d = 0; d < 2; ++d)
      if (doc.empty() || doc == documentNames[d]) controls.setFault(server, d, behaviour);
    response.set_content(controls.describe(), "text/plain");
  };
  auto gateRoute = [&controls](const httplib::Request& request, httplib::Response& response) {
    int server = 0;
    Gate gate = Gate::Cycle;
    if (!parseIndex(request.matches[1], server) || !parseGate(request.matches[2], gate)) {
      response.status = 400;
      response.set_content("unknown server or gate state; see korvane-station --help\n", "text/plain");
      return;
    }
    controls.setGate(server, gate);
    response.set_content(controls.describe(), "text/plain");
  };
  auto resetRoute = [&controls](const httplib::Request&, httplib::Response& response) {
    controls.reset();
    response.set_content(controls.describe(), "text/plain");
  };
  auto showRoute = [&controls](const httplib::Request&, httplib::Response& response) {
    response.set_content(controls.describe(), "text/plain");
  };
  // Each [^/]+ captures one path segment, which the handlers read as matches[1] and matches[2].
  for (auto method : {&httplib::Server::Get, &httplib::Server::Post}) {
    (control.*method)(R"(/servers/([^/]+)/fault/([^/]+))", faultRoute);
    (control.*method)(R"(/servers/([^/]+)/gate/([^/]+))", gateRoute);
    (control.*method)("/reset", resetRoute);
  }
  control.Get("/", showRoute);
}


}  // namespace korvane::station
