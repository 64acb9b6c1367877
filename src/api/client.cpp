#include "api/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "api/decode.h"
#include "common/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace korvane::api {
namespace {

constexpr long requestTimeoutMs = 10'000;  // connect, TLS, redirects, headers and body together
constexpr long maxRedirects = 10;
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

// What one transfer's callbacks know.
struct Transfer {
  CURL* easy = nullptr;
  std::string* body = nullptr;
  bool capped = false;       // the body reached maxBodyBytes and the rest was refused
  bool rejected = false;     // the final status was not 200: aborted after its headers
  bool sawLocation = false;  // the response being received carries a Location header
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
    transfer.sawLocation = false;
  } else if (startsWithAsciiNoCase(line, "location:")) {
    transfer.sawLocation = true;
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    bool informational = status >= 100 && status < 200;
    // Only the redirect codes are followed. libcurl would follow a Location on any 3xx (300, 304,
    // 305, ...), and read the body of one without it as the document.
    bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    bool followed = redirect && transfer.sawLocation;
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
  std::string& body = *transfer.body;
  std::size_t n = size * count;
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

class Client {
 public:
  // Created on first use and never destroyed: a fetch thread still running while the process
  // exits must not find libcurl torn down under it.
  static Client& shared() {
    static Client* client = new Client();
    return *client;
  }

  std::optional<Error> get(const std::string& url, std::string& body) {
    body.clear();
    std::unique_ptr<Handle> handle = checkOut();
    if (!handle) return Error("Get \"" + withoutUserInfo(url) + "\": cannot create a transfer handle");
    Transfer transfer;
    transfer.easy = handle->easy;
    transfer.body = &body;
    handle->errorBuffer[0] = '\0';
    curl_easy_setopt(handle->easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle->easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle->easy, CURLOPT_WRITEDATA, &transfer);
    CURLcode result = curl_easy_perform(handle->easy);

    std::optional<Error> err;
    if (transfer.rejected) {
      err = Error("HTTP " + std::to_string(transfer.status));
    } else if (result == CURLE_WRITE_ERROR && transfer.capped) {
      // Cut at the cap: not an error of its own; the decoder judges what arrived.
    } else if (result != CURLE_OK) {
      err = transportError(*handle, url, result);
    } else {
      long status = 0;
      curl_easy_getinfo(handle->easy, CURLINFO_RESPONSE_CODE, &status);
      if (status != 200) err = Error("HTTP " + std::to_string(status));
    }
    checkIn(std::move(handle));
    if (err) {
      body.clear();
    } else if (body.capacity() < body.size() + decodePadding()) {
      body.reserve(body.size() + decodePadding());
    }
    return err;
  }

 private:
  Client() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
#ifndef _WIN32
    // libcurl does not read OpenSSL's own variables; honour them as other OpenSSL clients on
    // this system do. Each replaces only its own default (file or directory), as in OpenSSL.
    // On Windows the client trusts the system store alone, as every Windows program does: those
    // variables are an OpenSSL convention, and the Schannel build never reads a CA file.
    if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') caFile_ = file;
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') caDir_ = dir;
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
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, requestTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // every encoding this libcurl decodes
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    // Schannel checks revocation by default and fails a chain whose certificates name no
    // revocation service (private CAs, the station simulator's) as "unable to check". Best
    // effort still refuses a certificate known to be revoked, as Windows browsers do.
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
    if (!caFile_.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile_.c_str());
    if (!caDir_.empty()) curl_easy_setopt(easy, CURLOPT_CAPATH, caDir_.c_str());
    // A proxy's CONNECT answer would otherwise reach the header callback as a response of its own.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    if (share_ != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    // No cookie options: the handle never stores or sends cookies. Proxies come from the
    // environment (https_proxy, HTTPS_PROXY, all_proxy, no_proxy, ...), read by libcurl itself.
  }

  static Error transportError(const Handle& handle, const std::string& url, CURLcode result) {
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
    return Error("Get \"" + named + "\": " + detail);
  }

  std::string caFile_;
  std::string caDir_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<Handle>> idle_;
};

template <class Record, class Decode>
std::optional<Error> getAndDecode(const std::string& url, Record& target, Decode decode) {
  std::string body;
  if (std::optional<Error> err = getBody(url, body)) return err;
  if (std::optional<Error> err = decode(std::as_const(body), target)) {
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
  return Client::shared().get(url, body);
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
