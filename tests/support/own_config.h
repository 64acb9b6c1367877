#pragma once
// CTest runs each test in a process of its own, several at once, and the tests of one program
// share the configuration directory CMake gives them. A test whose clicks write the appearance
// file and then read it back would see another process's writes there. OwnConfigDir moves this
// process into a directory of its own below that one for its lifetime (a fixture's first member).
// Windows keeps the file in the roaming AppData folder, which no variable redirects: there it
// does nothing.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace korvane::testing {

class OwnConfigDir {
 public:
  OwnConfigDir() {
#ifndef _WIN32
    const char* shared = std::getenv("XDG_CONFIG_HOME");
    if (shared == nullptr || *shared == '\0') return;
    saved_ = shared;
    dir_ = std::filesystem::path(saved_) / ("process-" + std::to_string(::getpid()));
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
#endif
  }
  ~OwnConfigDir() {
#ifndef _WIN32
    if (dir_.empty()) return;
    ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
#endif
  }
  OwnConfigDir(const OwnConfigDir&) = delete;
  OwnConfigDir& operator=(const OwnConfigDir&) = delete;

 private:
  std::string saved_;
  std::filesystem::path dir_;
};

}  // namespace korvane::testing
