#pragma once
// The built-in server table. The order is the order of the server buttons and the index kept as
// the selected server. The base URLs are build settings (KORVANE_SERVER_URL_0..2), checked when the
// build is configured: https, host and optional port only, no path, no trailing slash, so the feed
// paths can be appended as they stand.
#include <array>
#include <string_view>

namespace korvane {

struct serverDef {
  std::string_view label;
  std::string_view baseURL;
};

extern const std::array<serverDef, 3> servers;

}  // namespace korvane
