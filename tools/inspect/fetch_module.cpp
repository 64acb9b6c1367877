// korvane-inspect's URL fetcher as a loadable module: the dashboard's own feed client, so a URL is
// fetched exactly as the dashboard fetches it. Only its entry point is exported; everything it
// links stays private to it.
#include "api/client.h"
#include "url_fetch.h"

extern "C" __attribute__((visibility("default"))) korvane::inspect::GetBody korvane_inspect_get_body() {
  return static_cast<korvane::inspect::GetBody>(&korvane::api::getBody);
}
