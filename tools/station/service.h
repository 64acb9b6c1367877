#pragma once
// What the station serves and how it misbehaves on request: the two document routes of one
// server, the control routes, and the settings they share.
#include <httplib.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "simulation.h"

namespace korvane::station {

inline constexpr const char* documentPaths[2] = {"/data/ops.json", "/api/paper/state"};
inline constexpr const char* documentNames[2] = {"ops", "paper"};
inline constexpr int defaultSlowSeconds = 5;

enum class Fault { Ok, Http500, Http404, Slow, Hang, Truncated, Malformed, Oversized, Redirect };

const char* faultName(Fault fault);
bool parseFault(const std::string& name, Fault& fault);

struct Behaviour {
  Fault fault = Fault::Ok;
  int slowSeconds = defaultSlowSeconds;
};

// What the control port has set, shared by all servers' handler threads.
class Controls {
 public:
  Behaviour behaviour(int server, int document);
  // Counts a request for the document and says how to answer it.
  Behaviour arrived(int server, int document);
  Gate gate(int server);
  void setFault(int server, int document, Behaviour behaviour);
  void setGate(int server, Gate gate);
  void reset();
  // Releases every waiting request at once (slow and hanging); later ones no longer wait.
  void shutDown();

  // Holds a hanging request until its fault is lifted, the station stops, or ten minutes pass.
  void hang(int server, int document);
  // Waits `seconds` unless the station stops first.
  void delay(int seconds);
  // Waits until `count` requests hang at once; false if that does not happen within `bound`.
  bool waitUntilHanging(int count, std::chrono::milliseconds bound);

  // One line per server: its gate, each document's fault and how many requests each document
  // has had.
  std::string describe();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<std::array<Behaviour, 2>, 3> behaviours_{};
  std::array<Gate, 3> gates_{};
  std::array<std::array<long, 2>, 3> requests_{};  // per server and document, since start
  int hanging_ = 0;
  bool stopping_ = false;
};

// GET routes for server `server`'s two documents, answering as `controls` says.
void addDocumentRoutes(httplib::Server& http, int server, Controls& controls);

// The control routes (see korvane-station --help).
void addControlRoutes(httplib::Server& http, Controls& controls);

}  // namespace korvane::station
