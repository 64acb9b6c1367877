# korvane_add_test(<target> SOURCES <files...> LIBS <libs...> LABELS <labels...>
#                  [ENVIRONMENT <VAR=value...>] [TIMEOUT <s>] [RESOURCE_LOCK <name>]
#                  [FIXTURES])
#
# One GoogleTest program, its tests discovered into CTest with the given labels. The labels say
# what a test needs, so scripts pick tests by kind instead of by name:
#   unit     no network, no window (Qt's offscreen platform at most)
#   https    real TLS servers on loopback
#   gui      lays out or paints with the toolkit, offscreen
#   threads  exercises the refresh cycle's threads (run under ThreadSanitizer too)
# Each label also gets a build target, korvane_tests_<label>, that builds its programs.
# FIXTURES gives the program KORVANE_FIXTURES_DIR, the directory of the document fixtures.
# RESOURCE_LOCK keeps the program's tests from running beside any other test holding the same
# name (an empty name locks nothing).
include(GoogleTest)

function(korvane_add_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "FIXTURES" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;LABELS;ENVIRONMENT")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBS})
  if(arg_FIXTURES)
    target_compile_definitions(${target} PRIVATE
      KORVANE_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  # The properties are set by a file CTest reads after the discovered tests, not passed through
  # gtest_discover_tests, whose script splits list values (two labels, two variables) apart.
  # Anything that touches Qt draws offscreen: no display is needed to test.
  set(environment QT_QPA_PLATFORM=offscreen ${arg_ENVIRONMENT})
  set(properties "LABELS [==[${arg_LABELS}]==] ENVIRONMENT [==[${environment}]==]")
  if(arg_TIMEOUT)
    string(APPEND properties " TIMEOUT ${arg_TIMEOUT}")
  endif()
  if(arg_RESOURCE_LOCK)
    string(APPEND properties " RESOURCE_LOCK ${arg_RESOURCE_LOCK}")
  endif()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
  file(WRITE "${file}" "if(${target}_TESTS)\n"
                       "  set_tests_properties(\${${target}_TESTS} PROPERTIES ${properties})\n"
                       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
  foreach(label IN LISTS arg_LABELS)
    if(NOT TARGET korvane_tests_${label})
      add_custom_target(korvane_tests_${label})
    endif()
    add_dependencies(korvane_tests_${label} ${target})
  endforeach()
endfunction()
