# The three built-in servers' base URLs are deployment settings. The defaults point at the bundled
# station simulator on loopback, so a fresh build runs against it; a deployment sets the real URLs:
#   cmake -DKORVANE_SERVER_URL_0=https://ctl.example.net -DKORVANE_SERVER_URL_1=... -DKORVANE_SERVER_URL_2=...
set(KORVANE_SERVER_URL_0 "https://127.0.0.1:7443" CACHE STRING "Base URL of server 0 (总控)")
set(KORVANE_SERVER_URL_1 "https://127.0.0.2:7443" CACHE STRING "Base URL of server 1 (nv2)")
set(KORVANE_SERVER_URL_2 "https://127.0.0.3:7443" CACHE STRING "Base URL of server 2 (nv)")

# A base URL is the scheme and host (with an optional port) only: no user-info, path, query or
# trailing slash, because the document paths are appended to it verbatim.
foreach(i 0 1 2)
  set(url "${KORVANE_SERVER_URL_${i}}")
  if(NOT url MATCHES "^https://(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.-]+)(:[0-9]+)?$")
    message(FATAL_ERROR "KORVANE_SERVER_URL_${i}='${url}' is not a base URL of the form https://host[:port] "
                        "(https only, no user-info, no path, no trailing slash)")
  endif()
  if(CMAKE_MATCH_2)
    string(SUBSTRING "${CMAKE_MATCH_2}" 1 -1 port)
    if(port GREATER 65535 OR port EQUAL 0)
      message(FATAL_ERROR "KORVANE_SERVER_URL_${i}='${url}' has an invalid port")
    endif()
  endif()
endforeach()
