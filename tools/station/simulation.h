#pragma once
// The station's made-up data: the two documents of each of the three built-in servers, as
// functions of the wall clock. Server 0 is healthy, server 1 shows warnings, server 2 critical
// conditions. Values drift slowly (minutes), so a dashboard refreshing every 30 s sees movement
// without noise; the same time always gives the same documents.
#include <string>

namespace korvane::station {

// The "BTCUSDT" entry gate of the paper document's next level. Cycle follows the clock (a couple
// of minutes per round); the others pin one state.
enum class Gate { Cycle, Ready, Wait, Filtered };

// Seconds one full round of the gate cycle takes; each state holds for a third of it.
inline constexpr double gateCycleSeconds = 150;

// The state the gate shows at `unixSeconds` under `gate` (never Cycle).
Gate gateAt(Gate gate, double unixSeconds);

// "cycle", "ready", "wait", "filtered"; parseGate returns false for anything else.
const char* gateName(Gate gate);
bool parseGate(const std::string& name, Gate& gate);

// The documents served at "/data/ops.json" and "/api/paper/state" by server `index` (0..2).
std::string opsDocument(int index, double unixSeconds);
std::string paperDocument(int index, double unixSeconds, Gate gate);

}  // namespace korvane::station
