#include "state/servers.h"

#if !defined(KORVANE_SERVER_URL_0) || !defined(KORVANE_SERVER_URL_1) || !defined(KORVANE_SERVER_URL_2)
#error "the build passes KORVANE_SERVER_URL_0..2 as string literals"
#endif

namespace korvane {

static_assert(splitBaseURL(KORVANE_SERVER_URL_0) && splitBaseURL(KORVANE_SERVER_URL_1) &&
                  splitBaseURL(KORVANE_SERVER_URL_2),
              "a built-in base URL is not https://host[:port]");

// constinit: the table is ready before any other static initialiser could read it.
constinit const std::array<serverDef, 3> servers{{
    {"总控", KORVANE_SERVER_URL_0},
    {"nv2", KORVANE_SERVER_URL_1},
    {"nv", KORVANE_SERVER_URL_2},
}};

}  // namespace korvane
