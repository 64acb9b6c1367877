#pragma once
// What korvane-inspect prints: a decoded document as JSON under its wire keys, or an alert list.
#include <string>
#include <vector>

#include "alerts/alerts.h"
#include "api/records.h"
#include "common/json.h"

namespace korvane::inspect {

using JsonWriter = json::Writer;

// Every member under its wire key in wire order; absent optional members as null, counts as
// integers, flags as booleans, raw members as the JSON they hold, maps with their keys sorted.
void writeRecord(JsonWriter& json, const api::OpsData& ops);
void writeRecord(JsonWriter& json, const api::PaperState& paper);

// One alert a line: label, code, scope, title, detail, separated by tabs.
std::string alertLines(const std::vector<OpsAlert>& alerts);

}  // namespace korvane::inspect
