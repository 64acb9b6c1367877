// What only the Windows build does, checked in a Windows process: trust through the system
// certificate store, the feeds and the state over real HTTPS, the appearance file in the roaming
// application-data folder, local time, and the icon resource of the dashboard's executable.
//
// The HTTPS side is korvane-station running as a native process of the same machine (its three
// servers on 127.0.0.1-3:7443, its control port on 127.0.0.1:7444); scripts/windows.sh starts it
// and passes its CA in KORVANE_TEST_CA. Run in a throwaway wine prefix: the CA goes into the
// current user's Root store, as an administrator would add it with certutil.
#include <windows.h>
#include <wincrypt.h>
#include <shlobj.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alerts/alerts.h"
#include "api/client.h"
#include "state/client_feeds.h"
#include "state/servers.h"
#include "state/state.h"
#include "theme/appearance.h"
#include "theme/theme.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Switches one document of one station server to a fault ("ok" switches it back), through the
// station's plain-HTTP control port.
void setFault(int server, const char* document, const char* fault) {
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  const std::string url = "http://127.0.0.1:7444/servers/" + std::to_string(server) + "/fault/" +
                          fault + "?doc=" + document;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 5000L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION,
                   +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
  const CURLcode result = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  ASSERT_EQ(result, CURLE_OK) << url;
  ASSERT_EQ(status, 200) << url;
}

// The station's CA in the current user's Root store, before the first fetch.
class StationTrust : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* caPath = std::getenv("KORVANE_TEST_CA");
    ASSERT_NE(caPath, nullptr) << "KORVANE_TEST_CA names the station's ca.pem";
    const std::string pem = readFile(caPath);
    ASSERT_FALSE(pem.empty()) << caPath;
    DWORD size = 0;
    ASSERT_TRUE(CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()),
                                     CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr));
    std::vector<BYTE> der(size);
    ASSERT_TRUE(CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()),
                                     CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr));
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                    CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    ASSERT_NE(root, nullptr);
    PCCERT_CONTEXT added = nullptr;
    const BOOL ok = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size,
                                                     CERT_STORE_ADD_REPLACE_EXISTING, &added);
    PCCERT_CONTEXT found = ok ? CertFindCertificateInStore(root, X509_ASN_ENCODING, 0,
                                                           CERT_FIND_EXISTING, added, nullptr)
                              : nullptr;
    EXPECT_TRUE(ok) << "CertAddEncodedCertificateToStore: " << GetLastError();
    EXPECT_NE(found, nullptr) << "the CA is not in the current user's Root store";
    if (found != nullptr) CertFreeCertificateContext(found);
    if (added != nullptr) CertFreeCertificateContext(added);
    CertCloseStore(root, 0);
  }
};

// ---------------------------------------------------------------------------------------------
// Feeds and state over HTTPS

bool hasCritical(const std::vector<OpsAlert>& alerts) {
  for (const OpsAlert& alert : alerts)
    if (alert.Severity == AlertSeverity::Critical) return true;
  return false;
}

TEST(WindowsFeeds, EveryServerServesBothDocumentsAndTheirAlertsGrade) {
  const auto now = std::chrono::system_clock::now();
  // The station plays a healthy 总控, nv2 with warnings and nv with critical faults.
  const std::array<bool, 3> critical = {false, false, true};
  for (std::size_t i = 0; i < servers.size(); ++i) {
    SCOPED_TRACE(servers[i].label);
    const auto ops = api::fetchOps(servers[i].baseURL);
    ASSERT_FALSE(ops.err) << ops.err->text;
    ASSERT_NE(ops.doc, nullptr);
    const auto paper = api::fetchPaper(servers[i].baseURL);
    ASSERT_FALSE(paper.err) << paper.err->text;
    ASSERT_NE(paper.doc, nullptr);
    EXPECT_FALSE(paper.doc->EquityCurve.empty());
    const auto alerts = evaluateOpsAlerts(ops.doc.get(), "", now);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(hasCritical(alerts), critical[i]);
  }
}

struct FaultCase {
  const char* fault;
  const char* errorStart;  // what the error text starts with
};

TEST(WindowsFeeds, FaultsEndAsTheDashboardsErrorTexts) {
  const std::string base(servers[1].baseURL);
  const FaultCase cases[] = {
      {"http500", "HTTP 500"},
      {"http404", "HTTP 404"},
      {"malformed", "JSON 解析失败: "},
      {"oversized", "JSON 解析失败: "},
      {"redirect", "Get \""},  // a redirect loop: stopped after the tenth
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.fault);
    setFault(1, "ops", c.fault);
    const auto ops = api::fetchOps(base);
    ASSERT_TRUE(ops.err);
    EXPECT_EQ(ops.err->text.rfind(c.errorStart, 0), 0u) << ops.err->text;
    EXPECT_EQ(ops.doc, nullptr);
  }
  setFault(1, "ops", "ok");
  EXPECT_FALSE(api::fetchOps(base).err);
}

TEST(WindowsFeeds, RefusedConnectionNamesTheSystemsReason) {
  // Nothing listens on port 9 of loopback. The reason comes from the system's message table
  // (Winsock codes are unknown to the C runtime's strerror).
  const auto ops = api::fetchOps("https://127.0.0.1:9");
  ASSERT_TRUE(ops.err);
  EXPECT_EQ(ops.err->text.rfind("Get \"https://127.0.0.1:9/data/ops.json\": ", 0), 0u) << ops.err->text;
  EXPECT_EQ(ops.err->text.find("Unknown error"), std::string::npos) << ops.err->text;
}

struct Redraws final : Invalidator {
  void invalidate() override {}
};

TEST(WindowsState, RefreshAndSwitchOverTheRealClient) {
  ClientFeeds feeds;
  Redraws window;
  State state(feeds);
  state.refresh(&window);
  Snap snap = state.snapshot();
  EXPECT_EQ(snap.srv, 0);
  ASSERT_NE(snap.ops, nullptr) << snap.opsErr;
  ASSERT_NE(snap.paper, nullptr) << snap.paperErr;
  EXPECT_FALSE(hasCritical(evaluateOpsAlerts(snap.ops.get(), snap.opsErr, std::chrono::system_clock::now())));

  state.switchServer(2, &window);
  state.waitIdle();
  snap = state.snapshot();
  EXPECT_EQ(snap.srv, 2);
  ASSERT_NE(snap.ops, nullptr) << snap.opsErr;
  EXPECT_TRUE(hasCritical(evaluateOpsAlerts(snap.ops.get(), snap.opsErr, std::chrono::system_clock::now())));

  // A failing feed keeps the earlier document and records its error.
  setFault(2, "paper", "http500");
  state.refresh(&window);
  const Snap failed = state.snapshot();
  EXPECT_EQ(failed.paper, snap.paper);
  EXPECT_EQ(failed.paperErr, "HTTP 500");
  setFault(2, "paper", "ok");
}

// ---------------------------------------------------------------------------------------------
// The appearance file in the roaming application-data folder

fs::path roamingAppData() {
  PWSTR folder = nullptr;
  fs::path result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder))) result = folder;
  CoTaskMemFree(folder);
  return result;
}

TEST(WindowsAppearance, LivesInRoamingAppDataAndIsReplacedWhole) {
  const fs::path expected = roamingAppData() / "qorm-korvane" / "appearance.json";
  ASSERT_FALSE(roamingAppData().empty());
  EXPECT_EQ(theme::appearancePath(), expected);
  std::error_code ignored;
  fs::remove_all(expected.parent_path(), ignored);

  // Written, replaced over an existing file, and read back at the next start.
  theme::applyTheme(theme::ThemeChoice::Candy);
  theme::detail::setCurrentBackground(theme::BackgroundChoice::CoralSunset);
  theme::saveAppearance();
  theme::applyTheme(theme::ThemeChoice::Mint);
  theme::detail::setCurrentBackground(theme::BackgroundChoice::MoonlitPool);
  theme::saveAppearance();
  EXPECT_EQ(readFile(expected),
            theme::encodeAppearance({theme::ThemeChoice::Mint, theme::BackgroundChoice::MoonlitPool}));
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(expected.parent_path())) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<fs::path>{expected}) << "a temporary file was left behind";

  theme::applyTheme(theme::ThemeChoice::Sky);
  theme::detail::setCurrentBackground(theme::BackgroundChoice::StarlightGirl);
  theme::loadAppearance();
  EXPECT_EQ(theme::currentTheme(), theme::ThemeChoice::Mint);
  EXPECT_EQ(theme::currentBackground(), theme::BackgroundChoice::MoonlitPool);
}

// ---------------------------------------------------------------------------------------------
// Local time and the icon

TEST(WindowsClock, LocaltimeAgreesWithTheSystemsTimeZone) {
  // The C runtime's localtime_s (the status line's clock) against the system's own conversion,
  // for instants in winter and summer.
  for (const std::time_t instant : {std::time_t{1767225600}, std::time_t{1783000000}}) {
    std::tm local{};
    ASSERT_EQ(localtime_s(&local, &instant), 0);
    const std::uint64_t ticks = (static_cast<std::uint64_t>(instant) + 11644473600ULL) * 10000000ULL;
    FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utcTime{}, localTime{};
    ASSERT_TRUE(FileTimeToSystemTime(&utc, &utcTime));
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &localTime));
    EXPECT_EQ(local.tm_hour, localTime.wHour) << instant;
    EXPECT_EQ(local.tm_min, localTime.wMinute) << instant;
    EXPECT_EQ(local.tm_mday, localTime.wDay) << instant;
  }
}

#pragma pack(push, 2)
struct IconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST(WindowsIcon, DashboardExecutableCarriesTheIconInSevenSizes) {
  wchar_t self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const fs::path exe = fs::path(self).parent_path() / "korvane.exe";
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr) << exe;
  // The first icon group is the one Explorer and the taskbar show.
  HRSRC group = nullptr;
  EnumResourceNamesW(module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */,
                     [](HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR found) -> BOOL {
                       *reinterpret_cast<HRSRC*>(found) = FindResourceW(m, name, type);
                       return FALSE;
                     },
                     reinterpret_cast<LONG_PTR>(&group));
  ASSERT_NE(group, nullptr) << "no icon group";
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
  ASSERT_NE(bytes, nullptr);
  const WORD count = *reinterpret_cast<const WORD*>(bytes + 4);
  std::vector<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    IconGroupEntry entry;
    std::memcpy(&entry, bytes + 6 + i * sizeof(IconGroupEntry), sizeof entry);
    sizes.push_back(entry.width == 0 ? 256 : entry.width);  // 0 stands for 256
    // Each entry's image is there too.
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3) /* RT_ICON */), nullptr);
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
  FreeLibrary(module);
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new korvane::StationTrust);
  const int failed = RUN_ALL_TESTS();
  // Under wine a crash can end with status 0: the script checks for this line as well.
  if (failed == 0) std::printf("korvane-windows-tests: all passed\n");
  return failed;
}
