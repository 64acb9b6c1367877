#pragma once
// Which critical alerts are new, so that the operator can be told without looking at the window.
//
// The window thread keeps one watch per server and shows it that server's stored ops outcome each
// time it looks at the state. A watch evaluates nothing itself: the caller hands it the alert list
// of the moment, as the alerts card would show it, or a function that makes that list, which the
// watch calls only when an evaluation happens (once per stored outcome). Everything here is pure
// and single-threaded.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "alerts/alerts.h"

namespace korvane {

// One server's detector, fed by every ops outcome stored for that server, whichever fetch stored
// it (a refresh while it is selected, the watch while it is not), so a transition is seen once,
// by the first outcome that shows it. A server switch changes nothing here.
class CriticalWatch {
 public:
  // One look at the server. `version` counts the outcomes stored for it (0: none yet; only a
  // change matters); `alerts` the rules' evaluation of its latest outcome.
  //
  // Returns the critical alerts, in the order given, whose code and scope were not critical in
  // the previous evaluation. An evaluation happens when a new outcome was stored. The first one
  // only records what is critical: it is the baseline taken at start-up.
  std::vector<OpsAlert> observe(std::uint64_t version, std::span<const OpsAlert> alerts) {
    if (!admit(version)) return {};
    return record(alerts);
  }
  // The same, with `evaluate()` giving the alerts; it is called only for an evaluation, so the
  // rules run once per stored outcome however often the server is looked at.
  template <class Evaluate>
    requires std::invocable<Evaluate&>
  std::vector<OpsAlert> observe(std::uint64_t version, Evaluate&& evaluate) {
    if (!admit(version)) return {};
    const std::vector<OpsAlert> alerts = evaluate();
    return record(alerts);
  }

 private:
  // Takes the look into account; true when it is an evaluation.
  bool admit(std::uint64_t version);
  // The evaluation of `alerts`: the newly critical ones.
  std::vector<OpsAlert> record(std::span<const OpsAlert> alerts);

  std::uint64_t version_ = 0;
  bool baselineTaken_ = false;
  std::set<std::pair<std::string, std::string>> critical_;  // (code, scope)
};

// The text of the notification about `fresh` (not empty): the first one's "<scope> · <title>",
// with " 等 N 项" when there are N > 1, and its detail on the next line. `server` is the server
// the first one belongs to, which a click on the notification selects.
struct CriticalNotice {
  std::string summary;
  std::string body;
  std::int64_t server = 0;
};
CriticalNotice criticalNotice(std::span<const OpsAlert> fresh);

// What turned critical on one server at one look.
struct ServerNews {
  std::int64_t server = 0;
  std::string_view label;  // empty for the selected server, whose alerts the window shows
  std::vector<OpsAlert> fresh;
};
// One notification for the news of several servers, given in server order: the first alert of
// the first server with any is named, after its server's label when it has one, and N counts the
// alerts of all servers.
CriticalNotice criticalNotice(std::span<const ServerNews> news);

}  // namespace korvane
