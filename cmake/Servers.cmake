# The three built-in servers' base URLs are deployment settings. The defaults point at the bundled
# station simulator on loopback, so a fresh build runs against it; a deployment sets the real URLs:
#   cmake -DKORVANE_SERVER_URL_0=https://ctl.example.net -DKORVANE_SERVER_URL_1=... -DKORVANE_SERVER_URL_2=...
# The packaging scripts take the same three values from the environment and check them with this
# file before they build anything:
#   cmake -DKORVANE_CHECK_URLS=ON -DKORVANE_SERVER_URL_0=... -P cmake/Servers.cmake
# and a deployment's tag (KORVANE_DEPLOYMENT, named in the installers' file names) likewise.

# A base URL is the scheme and host (with an optional port) only: no user-info, path, query or
# trailing slash, because the document paths are appended to it verbatim.
function(korvane_check_server_url name url)
  if(NOT url MATCHES "^https://(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.-]+)(:[0-9]+)?$")
    message(FATAL_ERROR "${name}='${url}' is not a base URL of the form https://host[:port] "
                        "(https only, no user-info, no path, no trailing slash)")
  endif()
  if(CMAKE_MATCH_2)
    string(SUBSTRING "${CMAKE_MATCH_2}" 1 -1 port)
    if(port GREATER 65535 OR port EQUAL 0)
      message(FATAL_ERROR "${name}='${url}' has an invalid port")
    endif()
  endif()
endfunction()

# A deployment's tag goes into the installers' names and the Debian package's version
# (<version>+<tag>): letters, digits and dots, as a Debian version allows after its '+'.
function(korvane_check_deployment tag)
  if(NOT tag STREQUAL "" AND NOT tag MATCHES "^[A-Za-z0-9][A-Za-z0-9.]*$")
    message(FATAL_ERROR "KORVANE_DEPLOYMENT='${tag}' is not a tag of letters, digits and dots")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(i 0 1 2)
    if(DEFINED KORVANE_SERVER_URL_${i})
      korvane_check_server_url(KORVANE_SERVER_URL_${i} "${KORVANE_SERVER_URL_${i}}")
    endif()
  endforeach()
  korvane_check_deployment("${KORVANE_DEPLOYMENT}")
  return()
endif()

set(KORVANE_SERVER_URL_0 "https://127.0.0.1:7443" CACHE STRING "Base URL of server 0 (总控)")
set(KORVANE_SERVER_URL_1 "https://127.0.0.2:7443" CACHE STRING "Base URL of server 1 (nv2)")
set(KORVANE_SERVER_URL_2 "https://127.0.0.3:7443" CACHE STRING "Base URL of server 2 (nv)")
set(KORVANE_DEPLOYMENT "" CACHE STRING "Tag of the deployment the servers belong to, for file names (none: the simulator)")
foreach(i 0 1 2)
  korvane_check_server_url(KORVANE_SERVER_URL_${i} "${KORVANE_SERVER_URL_${i}}")
endforeach()
korvane_check_deployment("${KORVANE_DEPLOYMENT}")
