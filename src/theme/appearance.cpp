#include "theme/appearance.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <shlobj.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/json.h"
#include "common/text.h"

namespace korvane::theme {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Reading

// The file is checked as a strict reader would check it, stricter than the lenient feed decoders:
// invalid UTF-8 anywhere fails it, no value may stand more than 512 levels below the top-level
// object (a deeper text is not an appearance file), and a number is valid JSON by its grammar
// alone, however large (1e400, thirty digits).
constexpr json::ReadRules appearanceRules{
    .maxDepth = 512 + 1, .scalarsNest = true, .validUtf8Only = true, .numbersFitDouble = false};

// What a member read as a field value gives: a whole number within 64 bits, or nothing (also for
// a value that is not a number at all).
std::optional<std::int64_t> integerValue(std::string_view value) {
  if (value.find_first_of(".eE") != std::string_view::npos) return std::nullopt;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  return number;
}

// ---------------------------------------------------------------------------------------------
// Where the file lives

std::optional<fs::path> configurationDirectory() {
#ifdef _WIN32
  PWSTR folder = nullptr;
  std::optional<fs::path> result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder)) &&
      folder != nullptr && folder[0] != L'\0') {
    result = fs::path(folder);
  }
  CoTaskMemFree(folder);
  return result;
#else
  const char* home = std::getenv("HOME");
  const bool haveHome = home != nullptr && home[0] != '\0';
#ifdef __APPLE__
  if (haveHome) return fs::path(home) / "Library" / "Application Support";
  return std::nullopt;
#else
  // A relative XDG_CONFIG_HOME is to be ignored, so it falls back to ~/.config like an unset one.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return fs::path(xdg);
  if (haveHome) return fs::path(home) / ".config";
  return std::nullopt;
#endif
#endif
}

// ---------------------------------------------------------------------------------------------
// Writing

// A write killed between creating its temporary file and renaming it leaves the temporary behind
// (`<name>.tmp-<suffix>`, beside the file); the next write that succeeds removes them.
void removeLeftTemporaries(const fs::path& path) {
  const std::string prefix = path.filename().string() + ".tmp-";
  const fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code ignored;
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        !it->is_symlink(ignored) && it->is_regular_file(ignored)) {
      fs::remove(it->path(), ignored);
    }
  }
}

#ifdef _WIN32

void writeReplacing(const fs::path& path, std::string_view bytes) {
  std::error_code ignored;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);
  fs::path temporary = path;
  temporary += L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64());
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                            nullptr) &&
                  written == bytes.size() && FlushFileBuffers(file);
  CloseHandle(file);
  if (!ok || !MoveFileExW(temporary.c_str(), path.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temporary.c_str());
    return;
  }
  removeLeftTemporaries(path);
}

#else

// mkdir -p with 0755 for every directory it makes (less the process's umask, as for any mkdir).
void makeDirectories(const fs::path& directory) {
  fs::path partial;
  for (const fs::path& part : directory) {
    partial /= part;
    if (part == "/" || part.empty()) continue;
    if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return;
  }
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Where a write to `path` lands: a symbolic link (or a chain of them) is written through, so a file
// kept elsewhere (under a dotfile manager, say) stays linked. A link that loops, or a chain too
// long to follow, is itself replaced.
fs::path writeTarget(const fs::path& path) {
  fs::path at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    std::error_code error;
    const fs::path target = fs::read_symlink(at, error);
    if (error) return path;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return path;
}

void writeReplacing(const fs::path& link, std::string_view bytes) {
  if (!link.parent_path().empty()) makeDirectories(link.parent_path());
  const fs::path path = writeTarget(link);
  const fs::path directory = path.parent_path();

  // mkstemp creates the file 0600 and exclusively, in the same directory so that rename is atomic.
  std::string name = path.string() + ".tmp-XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return;
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(name.c_str(), path.c_str()) != 0) {
    ::unlink(name.c_str());
    return;
  }
  // Make the rename itself durable; without this a power cut can bring back the old file.
  const int dirFd = ::open(directory.empty() ? "." : directory.c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  removeLeftTemporaries(path);
  // Also those of writes made before the file was linked.
  if (path != link) removeLeftTemporaries(link);
}

#endif

// The whole file, or nothing when it cannot be read or holds more than `limit` bytes: a file that
// large was not written by this program, and reading it whole could exhaust memory at start-up.
// Only a regular file (or a link to one) is read: a FIFO would block start-up until some writer
// came, a device could be endless or have side effects on open, a directory holds no text.
#ifdef _WIN32
std::optional<std::string> readFile(const fs::path& path, std::size_t limit) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text;
  char chunk[4096];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(file.gcount()));
    if (text.size() > limit) return std::nullopt;
  }
  if (file.bad()) return std::nullopt;
  return text;
}
#else
std::optional<std::string> readFile(const fs::path& path, std::size_t limit) {
  struct stat info {};
  // Checked before opening, since opening a device may act on it; and again on what was opened,
  // in case the path changed in between. O_NONBLOCK keeps that open from waiting for a writer.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    text.emplace();
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || text->size() + static_cast<std::size_t>(n) > limit) {
        text.reset();
        break;
      }
      if (n == 0) break;
      text->append(chunk, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return text;
}
#endif

}  // namespace

fs::path appearancePath() {
  if (const std::optional<fs::path> directory = configurationDirectory()) {
    return *directory / "qorm-korvane" / "appearance.json";
  }
  return "korvane-appearance.json";
}

std::string encodeAppearance(const appearancePrefs& prefs) {
  json::Writer json;
  json.beginObject();
  json.key("theme").integer(static_cast<std::int64_t>(prefs.Theme));
  json.key("background").integer(static_cast<std::int64_t>(prefs.Background));
  json.endObject();
  return json.take();
}

appearancePrefs decodeAppearance(std::string_view text) {
  std::int64_t theme = 0;
  std::int64_t background = 0;
  const bool valid = json::readObject(text, appearanceRules, [&](std::string_view name, std::string_view value) {
    if (equalsAsciiNoCase(name, "theme")) {
      theme = integerValue(value).value_or(0);
    } else if (equalsAsciiNoCase(name, "background")) {
      background = integerValue(value).value_or(0);
    }
  });
  if (!valid) return {};
  return {static_cast<ThemeChoice>(theme), static_cast<BackgroundChoice>(background)};
}

void loadAppearance() {
  appearancePrefs prefs{};
  if (const std::optional<std::string> text = readFile(appearancePath(), maxAppearanceBytes)) {
    prefs = decodeAppearance(*text);
  }
  detail::setCurrentBackground(prefs.Background);
  applyTheme(prefs.Theme);
}

void saveAppearance() {
  writeReplacing(appearancePath(), encodeAppearance({currentTheme(), currentBackground()}));
}

}  // namespace korvane::theme
