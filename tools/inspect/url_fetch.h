#pragma once
// Fetching a URL source. On Linux the feed client and libcurl live in a module loaded on the first
// fetch: linked into the program, libcurl and the thirty-odd libraries it needs (TLS, Kerberos,
// LDAP, SSH, ...) were loaded and relocated at every start, about 14 ms of a run that reads a file
// and never fetches anything.
#include <optional>
#include <string>

#include "api/error.h"

namespace korvane::inspect {

// The module's one entry point: a function, named by kGetBodyEntry, that returns api::getBody
// (the form that also tells whether the body was cut at the cap).
using GetBody = std::optional<api::Error> (*)(const std::string& url, std::string& body, bool& capped);
using GetBodyEntry = GetBody (*)();
inline constexpr const char* kGetBodyEntry = "korvane_inspect_get_body";

// api::getBody through the module. When the module cannot be loaded, returns false and says why
// in `loadError`; otherwise `result` and `capped` are what api::getBody gave.
bool fetchBody(const std::string& url, std::string& body, bool& capped, std::optional<api::Error>& result,
               std::string& loadError);

}  // namespace korvane::inspect
