#include "url_fetch.h"

#ifdef _WIN32
#include "api/client.h"
#else
#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#endif

namespace korvane::inspect {

#ifdef _WIN32

// Windows links curl statically into the program: there is no loader cost to save.
bool fetchBody(const std::string& url, std::string& body, bool& capped, std::optional<api::Error>& result,
               std::string&) {
  result = api::getBody(url, body, capped);
  return true;
}

#else

namespace {

// The module is found relative to the program itself, so the build tree and an installed package
// (where it sits under the library directory) work alike. It stays loaded: the client it holds
// is never torn down.
GetBody loadGetBody(std::string& error) {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) {
    error = "cannot find the program's own location: " + failed.message();
    return nullptr;
  }
  const std::filesystem::path module = program.parent_path() / KORVANE_INSPECT_FETCH_MODULE;
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = ::dlerror();
    return nullptr;
  }
  auto* entry = reinterpret_cast<GetBodyEntry>(::dlsym(handle, kGetBodyEntry));
  if (entry == nullptr) {
    error = ::dlerror();
    return nullptr;
  }
  return entry();
}

}  // namespace

bool fetchBody(const std::string& url, std::string& body, bool& capped, std::optional<api::Error>& result,
               std::string& loadError) {
  const GetBody getBody = loadGetBody(loadError);
  if (getBody == nullptr) return false;
  result = getBody(url, body, capped);
  return true;
}

#endif

}  // namespace korvane::inspect
