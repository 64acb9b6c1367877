#include "api/client.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

#include "api/decode.h"
#include "api/proxy.h"
#include "common/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace korvane::api {
namespace {

constexpr long requestTimeoutMs = 10'000;  // connect, TLS, redirects, headers and body together
constexpr long maxRedirects = 10;  // in a row; the eleventh fails
constexpr std::size_t maxIdleHandles = 4;  // two fetches at once, with room to spare

// One easy handle with the error buffer libcurl writes into. Its connection cache lives as long
// as the handle, so a handle going back to the pool keeps its connection alive for the next fetch.
struct Handle {
  CURL* easy = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
};

// What one transfer (one hop of a request) and its callbacks know.
struct Transfer {
  CURL* easy = nullptr;
  std::string* body = nullptr;
  bool capped = false;      // the body reached maxBodyBytes and the rest was refused
  bool rejected = false;    // the final status was not 200: aborted after its headers
  bool redirected = false;  // a redirect to follow: its body is read and dropped
  std::string location;     // the Location header of the response being received
  long status = 0;
};

// The system's text for an OS error code: errno values on POSIX; Winsock codes on Windows, whose
// C runtime's strerror knows none of them ("Unknown error").
std::string systemErrorText(long code) {
#ifdef _WIN32
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = length > 0 && text != nullptr ? std::string(text, length)
                                                     : "system error " + std::to_string(code);
  LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ' ||
                             result.back() == '.'))
    result.pop_back();
  return result;
#else
  return std::strerror(static_cast<int>(code));
#endif
}

// Headers arrive one line at a time, for every response of a redirect chain. The empty line ends
// one response's headers: that is where a final status other than 200 is known and the transfer
// is cut off before any of its body is read.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  if (startsWithAsciiNoCase(line, "HTTP/")) {
    transfer.location.clear();
    transfer.redirected = false;
  } else if (startsWithAsciiNoCase(line, "location:")) {
    transfer.location = trimSpace(line.substr(9));
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    bool informational = status >= 100 && status < 200;
    // Only these codes with a Location are redirects, which get() follows; any other 3xx (300,
    // 304, 305, ...) is final, Location or not, as is a redirect code without one.
    bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    bool followed = redirect && !transfer.location.empty();
    transfer.redirected = followed;
    if (status != 200 && !informational && !followed) {
      transfer.rejected = true;
      transfer.status = status;
      return 0;  // anything but n aborts the transfer
    }
  }
  return n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  // A redirect's own body is read to the end, so that its connection stays usable, and dropped.
  if (transfer.redirected) return n;
  std::string& body = *transfer.body;
  if (body.empty() && body.capacity() < decodePadding() + 1) {
    // Content-Length is the size on the wire, before decompression: a hint, nothing more.
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    std::size_t expected = announced > 0 ? static_cast<std::size_t>(announced) : n;
    body.reserve(std::min(expected, maxBodyBytes) + decodePadding());
  }
  std::size_t room = maxBodyBytes - body.size();
  if (n > room) {
    // Refusing the rest stops the transfer here, so a compressed bomb never expands past the cap.
    body.append(data, room);
    transfer.capped = true;
    return 0;
  }
  body.append(data, n);
  return n;
}

// The URL as the user may read it: any user-info (name and password) removed from the authority.
std::string withoutUserInfo(std::string_view url) {
  std::size_t scheme = url.find("://");
  std::size_t authority = scheme == std::string_view::npos ? 0 : scheme + 3;
  std::size_t end = url.find_first_of("/?#", authority);
  if (end == std::string_view::npos) end = url.size();
  std::size_t at = url.substr(authority, end - authority).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string cleaned(url.substr(0, authority));
  cleaned += url.substr(authority + at + 1);
  return cleaned;
}

// `location` (a Location header, perhaps relative) against the URL that answered with it.
std::optional<std::string> resolveLocation(const std::string& base, const std::string& location) {
  CURLU* parts = curl_url();
  if (parts == nullptr) return std::nullopt;
  std::optional<std::string> resolved;
  char* text = nullptr;
  // As libcurl resolves a Location itself; any scheme is read here, and refused by the next hop.
  if (curl_url_set(parts, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(parts, CURLUPART_URL, location.c_str(),
                   CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    resolved = text;
  }
  curl_free(text);
  curl_url_cleanup(parts);
  return resolved;
}

long millisecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// "Connection refused" → "connection refused" after another colon; "CONNECT tunnel ..." stays.
std::string lowerInitial(std::string text) {
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') text[0] = asciiLower(text[0]);
  return text;
}

// libcurl's "... after N milliseconds ..." counts from the start of the hop that timed out; the
// limit covers the whole request, so the text gives the whole request's time instead.
std::string withWholeTime(std::string detail, long elapsedMs) {
  const std::string_view after = " after ";
  const std::string_view unit = " milliseconds";
  std::size_t at = detail.find(after);
  if (at == std::string::npos) return detail;
  std::size_t digits = at + after.size();
  std::size_t end = digits;
  while (end < detail.size() && detail[end] >= '0' && detail[end] <= '9') ++end;
  if (end == digits || detail.compare(end, unit.size(), unit) != 0) return detail;
  return detail.replace(digits, end - digits, std::to_string(elapsedMs));
}

#ifndef _WIN32
bool isReadableFile(const char* path) {
  std::error_code failed;
  return std::filesystem::is_regular_file(path, failed) && std::ifstream(path, std::ios::binary).good();
}
#endif

class Client {
 public:
  // Created on first use and never destroyed: a fetch thread still running while the process
  // exits must not find libcurl torn down under it.
  static Client& shared() {
    static Client* client = new Client();
    return *client;
  }

  // Redirects are followed here rather than by libcurl, hop by hop: each hop gets its own proxy
  // decision (libcurl would keep the first hop's CURLOPT_PROXY for another host), an https request
  // is never continued over plain http, and the one time limit and its text cover the whole chain.
  std::optional<Error> get(const std::string& url, std::string& body, bool& capped) {
    body.clear();
    capped = false;
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<Handle> handle = checkOut();
    if (!handle) return Error("Get \"" + withoutUserInfo(url) + "\": cannot create a transfer handle");
    CURL* easy = handle->easy;
    const ProxyEnvironment proxies = ProxyEnvironment::fromProcess();
    applyTrust(easy);

    std::optional<Error> err;
    std::string current = url;
    for (long redirects = 0;; ++redirects) {
      const long elapsed = millisecondsSince(start);
      if (elapsed >= requestTimeoutMs) {
        err = Error("Get \"" + withoutUserInfo(current) + "\": Operation timed out after " +
                    std::to_string(elapsed) + " milliseconds");
        break;
      }
      const std::optional<Proxy> proxy = proxyFor(proxies, current);
      Transfer transfer;
      transfer.easy = easy;
      transfer.body = &body;
      handle->errorBuffer[0] = '\0';
      curl_easy_setopt(easy, CURLOPT_URL, current.c_str());
      // Always set, "" for none: libcurl then reads no proxy variable of its own.
      curl_easy_setopt(easy, CURLOPT_PROXY, proxy ? proxy->url.c_str() : "");
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, requestTimeoutMs - elapsed);
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
      const CURLcode result = curl_easy_perform(easy);

      if (transfer.rejected) {
        err = Error("HTTP " + std::to_string(transfer.status));
      } else if (result == CURLE_WRITE_ERROR && transfer.capped) {
        capped = true;  // not an error of its own; the decoder judges what arrived
      } else if (result != CURLE_OK) {
        err = transportError(*handle, current, result, proxy, millisecondsSince(start));
      } else if (transfer.redirected) {
        std::optional<std::string> target = resolveLocation(current, transfer.location);
        if (!target) {
          err = Error("Get \"" + withoutUserInfo(current) + "\": unreadable redirect location \"" +
                      withoutUserInfo(transfer.location) + "\"");
        } else if (redirects == maxRedirects) {
          // In libcurl's words, as when it followed redirects itself.
          err = Error("Get \"" + withoutUserInfo(current) + "\": Maximum (" + std::to_string(maxRedirects) +
                      ") redirects followed");
        } else if (startsWithAsciiNoCase(current, "https:") && startsWithAsciiNoCase(*target, "http:")) {
          // The document would be read unencrypted, from a server nobody verified.
          err = Error("Get \"" + withoutUserInfo(current) + "\": refused redirect to \"" + withoutUserInfo(*target) +
                      "\": https may not continue over plain http");
        } else {
          current = std::move(*target);
          continue;
        }
      } else {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) err = Error("HTTP " + std::to_string(status));
      }
      break;
    }
    checkIn(std::move(handle));
    if (err) {
      body.clear();
      capped = false;
    } else if (body.capacity() < body.size() + decodePadding()) {
      body.reserve(body.size() + decodePadding());
    }
    return err;
  }

 private:
  Client() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
#ifdef __GLIBC__
    // A body near the cap and the decoder's buffers for it are megabytes, allocated by the
    // short-lived fetch threads. Once glibc has freed one large mapped block it raises its mmap
    // threshold (up to 32 MiB), and the next ones come from the fetch threads' arenas, where freed
    // memory stays resident: steps of tens of MiB after each large document. A fixed threshold
    // keeps every block of 1 MiB or more in a mapping of its own, returned to the system when it
    // is freed (bench/client/fetch_memory.cpp: 20 refreshes of 6 to 9 MiB documents grew the
    // process by 44 MiB before, 2 MiB with this; a malloc_trim after each refresh left 18 MiB and
    // at most two arenas 34 MiB). Small blocks are unaffected. Process-wide, set once.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
#ifndef _WIN32
    // The locations this libcurl was built with, which SSL_CERT_FILE and SSL_CERT_DIR replace.
    if (CURL* probe = curl_easy_init(); probe != nullptr) {
      char* file = nullptr;
      char* dir = nullptr;
      if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &file) == CURLE_OK && file != nullptr) defaultCaFile_ = file;
      if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &dir) == CURLE_OK && dir != nullptr) defaultCaDir_ = dir;
      curl_easy_cleanup(probe);
    }
#endif
    share_ = curl_share_init();
    if (share_ != nullptr) {
      curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Client::lock);
      curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Client::unlock);
      curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
      // Connections are not shared: libcurl does not support one connection cache used by
      // concurrent threads. Each pooled handle keeps its own instead.
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Client*>(user)->locks_[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Client*>(user)->locks_[static_cast<std::size_t>(data)].unlock();
  }

  std::unique_ptr<Handle> checkOut() {
    {
      std::lock_guard guard(poolMutex_);
      if (!idle_.empty()) {
        // Most recently used first: its connection is the most likely still to be open.
        std::unique_ptr<Handle> handle = std::move(idle_.back());
        idle_.pop_back();
        return handle;
      }
    }
    auto handle = std::make_unique<Handle>();
    handle->easy = curl_easy_init();
    if (handle->easy == nullptr) return nullptr;
    configure(*handle);
    return handle;
  }

  void checkIn(std::unique_ptr<Handle> handle) {
    curl_easy_setopt(handle->easy, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(handle->easy, CURLOPT_WRITEDATA, nullptr);
    std::lock_guard guard(poolMutex_);
    if (idle_.size() < maxIdleHandles) idle_.push_back(std::move(handle));
  }

  void configure(Handle& handle) const {
    CURL* easy = handle.easy;
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, handle.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // threads: no SIGALRM for name resolution
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // get() follows, hop by hop
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every encoding this libcurl decodes
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    // Schannel checks revocation by default and fails a chain whose certificates name no
    // revocation service (private CAs, the station simulator's) as "unable to check". Best
    // effort still refuses a certificate known to be revoked, as Windows browsers do.
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
    // The proxy is decided per hop in get(); an empty exemption list keeps libcurl from reading
    // no_proxy itself, which it would do even with CURLOPT_PROXY set.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    // A proxy's CONNECT answer would otherwise reach the header callback as a response of its own.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    if (share_ != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    // No cookie options: the handle never stores or sends cookies.
  }

  // libcurl does not read OpenSSL's own variables; honour them as OpenSSL's default locations do.
  // SSL_CERT_FILE replaces the default file and SSL_CERT_DIR the default directory; a file that
  // cannot be read is skipped, as OpenSSL skips it, and the directory still serves. Read for every
  // request, as the proxy variables are. On Windows the client trusts the system store alone, as
  // every Windows program does: the Schannel build never reads a CA file.
  void applyTrust([[maybe_unused]] CURL* easy) const {
#ifndef _WIN32
    std::string file = defaultCaFile_;
    std::string dir = defaultCaDir_;
    if (const char* named = std::getenv("SSL_CERT_FILE"); named != nullptr && *named != '\0')
      file = isReadableFile(named) ? named : "";
    if (const char* named = std::getenv("SSL_CERT_DIR"); named != nullptr && *named != '\0') dir = named;
    curl_easy_setopt(easy, CURLOPT_CAINFO, file.empty() ? nullptr : file.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, dir.empty() ? nullptr : dir.c_str());
#endif
  }

  static Error transportError(const Handle& handle, const std::string& url, CURLcode result,
                              const std::optional<Proxy>& proxy, long elapsedMs) {
    const char* effective = nullptr;
    curl_easy_getinfo(handle.easy, CURLINFO_EFFECTIVE_URL, &effective);
    std::string named = withoutUserInfo(effective != nullptr && *effective != '\0' ? effective : url);
    std::string detail = handle.errorBuffer[0] != '\0' ? handle.errorBuffer : curl_easy_strerror(result);
    // For a failed connect libcurl's text restates host and port, which the URL already names,
    // and ends in a generic phrase; the system's reason ("Connection refused") says more.
    long osError = 0;
    curl_easy_getinfo(handle.easy, CURLINFO_OS_ERRNO, &osError);
    if (result == CURLE_COULDNT_CONNECT && osError != 0) detail = systemErrorText(osError);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    if (result == CURLE_OPERATION_TIMEDOUT) detail = withWholeTime(std::move(detail), elapsedMs);
    if (proxy) {
      // Through a proxy the client connects to the proxy alone, so a refused connection is the
      // proxy's; a CONNECT answered with anything but 2xx (403, 407, the proxy's 502 or 503 for
      // a station it cannot reach) is the proxy's word too. Both name it, or the operator is sent
      // to the station.
      long connectCode = 0;
      curl_easy_getinfo(handle.easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
      if (result == CURLE_COULDNT_CONNECT || result == CURLE_PROXY || connectCode >= 300)
        detail = "proxy " + proxy->name + ": " + lowerInitial(std::move(detail));
    }
    return Error("Get \"" + named + "\": " + detail);
  }

  std::string defaultCaFile_;
  std::string defaultCaDir_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<Handle>> idle_;
};

template <class Record, class Decode>
std::optional<Error> getAndDecode(const std::string& url, Record& target, Decode decode) {
  std::string body;
  bool capped = false;
  if (std::optional<Error> err = Client::shared().get(url, body, capped)) return err;
  if (std::optional<Error> err = decode(std::as_const(body), target)) {
    if (capped) return Error(std::string("JSON 解析失败: ") + oversizeText);
    return Error("JSON 解析失败: " + err->text);
  }
  return std::nullopt;
}

template <class Record>
Fetched<Record> fetchDocument(std::string_view base, std::string_view path) {
  std::string url(base);
  url += path;
  auto doc = std::make_shared<Record>();
  if (std::optional<Error> err = getJSON(url, *doc)) return {nullptr, std::move(err)};
  return {std::move(doc), std::nullopt};
}

}  // namespace

std::optional<Error> getBody(const std::string& url, std::string& body) {
  bool capped = false;
  return Client::shared().get(url, body, capped);
}

std::optional<Error> getBody(const std::string& url, std::string& body, bool& capped) {
  return Client::shared().get(url, body, capped);
}

std::optional<Error> getJSON(const std::string& url, OpsData& target) {
  return getAndDecode(url, target, [](const std::string& json, OpsData& out) { return decodeOps(json, out); });
}

std::optional<Error> getJSON(const std::string& url, PaperState& target) {
  return getAndDecode(url, target, [](const std::string& json, PaperState& out) { return decodePaper(json, out); });
}

Fetched<OpsData> fetchOps(std::string_view base) { return fetchDocument<OpsData>(base, "/data/ops.json"); }

Fetched<PaperState> fetchPaper(std::string_view base) {
  return fetchDocument<PaperState>(base, "/api/paper/state");
}

}  // namespace korvane::api
