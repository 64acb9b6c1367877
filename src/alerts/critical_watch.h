#pragma once
// Which critical alerts are new, so that the operator can be told without looking at the window.
//
// The watch sees the selected server's stored ops outcome each time the window thread looks at
// the state. It evaluates nothing itself: the caller hands it the alert list of the moment, as
// the alerts card would show it, or a function that makes that list, which the watch calls only
// when an evaluation happens (once per stored outcome). Everything here is pure and
// single-threaded.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "alerts/alerts.h"

namespace korvane {

class CriticalWatch {
 public:
  // One look at the state. `srv` is the selected server; `stored` when the last refresh stored an
  // outcome (any stamp: only a change matters); `hasOutcome` whether a document or an ops error
  // is held for `srv` (a server switch clears both); `alerts` the rules' evaluation of what is
  // held now.
  //
  // Returns the critical alerts, in the order given, whose code and scope were not critical in
  // the previous evaluation for this server. An evaluation happens when a new outcome was stored
  // for the server that is still selected. The first evaluation after the first look and after
  // every change of `srv` only records what is critical: what the operator sees then is what
  // they just chose to look at.
  std::vector<OpsAlert> observe(std::int64_t srv, std::chrono::system_clock::time_point stored,
                                bool hasOutcome, std::span<const OpsAlert> alerts) {
    if (!admit(srv, stored, hasOutcome)) return {};
    return record(alerts);
  }
  // The same, with `evaluate()` giving the alerts; it is called only for an evaluation, so the
  // rules run once per stored outcome however often the state is looked at.
  template <class Evaluate>
    requires std::invocable<Evaluate&>
  std::vector<OpsAlert> observe(std::int64_t srv, std::chrono::system_clock::time_point stored,
                                bool hasOutcome, Evaluate&& evaluate) {
    if (!admit(srv, stored, hasOutcome)) return {};
    const std::vector<OpsAlert> alerts = evaluate();
    return record(alerts);
  }

 private:
  // Takes the look into account; true when it is an evaluation.
  bool admit(std::int64_t srv, std::chrono::system_clock::time_point stored, bool hasOutcome);
  // The evaluation of `alerts`: the newly critical ones.
  std::vector<OpsAlert> record(std::span<const OpsAlert> alerts);

  std::optional<std::int64_t> srv_;
  std::chrono::system_clock::time_point stored_{};
  bool baselineTaken_ = false;
  std::set<std::pair<std::string, std::string>> critical_;  // (code, scope)
};

// The text of the notification about `fresh` (not empty): the first one's "<scope> · <title>",
// with " 等 N 项" when there are N > 1, and its detail on the next line.
struct CriticalNotice {
  std::string summary;
  std::string body;
};
CriticalNotice criticalNotice(std::span<const OpsAlert> fresh);

}  // namespace korvane
