# The Windows build cross-compiled on Debian (scripts/windows.sh): the libraries Debian ships only
# for Linux come from the source packages that scripts/windows/deps.sh prepared.
#   KORVANE_SIMDJSON_DIR  simdjson's single-file amalgamation (simdjson.cpp, simdjson.h)
#   GoogleTest            built from Debian's googletest sources, like any other part of the tree
# Qt and curl are found as CMake packages under the prefixes listed in KORVANE_WIN_PREFIX (see
# cmake/mingw-w64.cmake).
set(KORVANE_SIMDJSON_DIR "" CACHE PATH "Directory holding simdjson.cpp and simdjson.h")
if(NOT EXISTS "${KORVANE_SIMDJSON_DIR}/simdjson.cpp")
  message(FATAL_ERROR "KORVANE_SIMDJSON_DIR='${KORVANE_SIMDJSON_DIR}' has no simdjson.cpp; run scripts/windows.sh")
endif()
add_library(korvane_simdjson STATIC ${KORVANE_SIMDJSON_DIR}/simdjson.cpp)
target_include_directories(korvane_simdjson SYSTEM PUBLIC ${KORVANE_SIMDJSON_DIR})
target_compile_options(korvane_simdjson PRIVATE -w)
add_library(simdjson::simdjson ALIAS korvane_simdjson)

if(KORVANE_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# Qt is static here, so its plugins are linked into each program. The defaults bring the windows
# platform and the image formats; the tests and korvane-shot paint on the offscreen platform too.
function(korvane_import_offscreen_platform dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      qt_import_plugins(${target} INCLUDE Qt6::QOffscreenIntegrationPlugin)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    korvane_import_offscreen_platform(${subdir})
  endforeach()
endfunction()
