#pragma once
// The wire schema of the two documents, written once: for each record, its members in wire order,
// each with its wire name and the record member it fills. The decoder matches keys against these
// tables, korvane-inspect prints through them, and the station takes its keys from them
// (api::wire<&Record::Member>), so a new member is added here and in records.h only.
//
// How a member is read and written follows from its C++ type (a number, a string, a lenient flag
// or count, a record, an optional, a list, a map, an equity point); a string kept as its raw JSON
// text (or a list of them) is marked with rawField.
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/records.h"

namespace korvane::api {

namespace schema {

// A plain member, or a string (or list of strings) holding a value's raw JSON text.
enum class As { Plain, Raw };

template <class Record, class Member, As how>
struct Field {
  using record = Record;
  using type = Member;
  static constexpr As as = how;
  std::string_view name;
  Member Record::*member;
};

template <class Record, class Member>
constexpr Field<Record, Member, As::Plain> field(std::string_view name, Member Record::*member) {
  return {name, member};
}

template <class Record, class Member>
  requires std::is_same_v<Member, std::string> || std::is_same_v<Member, std::vector<std::string>>
constexpr Field<Record, Member, As::Raw> rawField(std::string_view name, Member Record::*member) {
  return {name, member};
}

struct NotARecord {};

// fields<Record>: a tuple of Field, in wire order.
template <class Record>
inline constexpr auto fields = NotARecord{};

template <class T>
inline constexpr bool isRecord = !std::is_same_v<std::remove_cvref_t<decltype(fields<T>)>, NotARecord>;

// ---- operations document ----

template <>
inline constexpr auto fields<Engine> = std::tuple{
    field("equity", &Engine::Equity),
    field("upnl", &Engine::Upnl),
    field("drawdown_pct", &Engine::DrawdownPct),
    field("n_trades", &Engine::NTrades),
    field("win_rate", &Engine::WinRate),
    field("positions", &Engine::Positions),
    field("auto", &Engine::Auto),
    field("halted", &Engine::Halted),
};

template <>
inline constexpr auto fields<Watchdog> = std::tuple{
    field("t", &Watchdog::T),
    field("api_ok", &Watchdog::APIOK),
    rawField("actions", &Watchdog::Actions),
};

template <>
inline constexpr auto fields<F2BStats> = std::tuple{
    field("total", &F2BStats::Total),
};

template <>
inline constexpr auto fields<Freshness> = std::tuple{
    field("news_age_s", &Freshness::NewsAgeS),
    field("snapshot_age_s", &Freshness::SnapshotAgeS),
};

template <>
inline constexpr auto fields<OpsSide> = std::tuple{
    field("host", &OpsSide::Host),
    field("version", &OpsSide::Version),
    field("runtime", &OpsSide::Runtime),
    field("engine", &OpsSide::Engine),
    field("watchdog", &OpsSide::Watchdog),
    field("f2b", &OpsSide::F2b),
    field("disk_pct", &OpsSide::DiskPct),
    field("fresh", &OpsSide::Fresh),
};

template <>
inline constexpr auto fields<OpsData> = std::tuple{
    field("t", &OpsData::T),
    field("local", &OpsData::Local),
    field("peer", &OpsData::Peer),
};

// ---- paper-trading document ----

template <>
inline constexpr auto fields<PaperAccount> = std::tuple{
    field("equity", &PaperAccount::Equity),
    field("upnl", &PaperAccount::Upnl),
    field("realized", &PaperAccount::Realized),
};

template <>
inline constexpr auto fields<Position> = std::tuple{
    rawField("id", &Position::ID),
    field("symbol", &Position::Symbol),
    field("side", &Position::Side),
    field("mode", &Position::Mode),
    field("entry", &Position::Entry),
    field("sl", &Position::SL),
    field("tp", &Position::TP),
    field("lev", &Position::Lev),
    field("margin", &Position::Margin),
    field("upnl", &Position::Upnl),
};

template <>
inline constexpr auto fields<PaperStats> = std::tuple{
    field("n_trades", &PaperStats::NTrades),
    field("win_rate", &PaperStats::WinRate),
};

template <>
inline constexpr auto fields<DirectionQuality> = std::tuple{
    field("n", &DirectionQuality::N),
    field("hit_rate", &DirectionQuality::HitRate),
    field("avg_edge_pct", &DirectionQuality::AvgEdgePct),
};

template <>
inline constexpr auto fields<QualityGateInfo> = std::tuple{
    field("by_direction", &QualityGateInfo::ByDirection),
};

template <>
inline constexpr auto fields<NextLevel> = std::tuple{
    field("direction", &NextLevel::Direction),
    field("gate_reason", &NextLevel::GateReason),
    field("trend_pass", &NextLevel::TrendPass),
    field("funding_entry_pass", &NextLevel::FundingPass),
    field("quality_entry_pass", &NextLevel::QualityPass),
    field("funding_rate", &NextLevel::FundingRate),
    field("funding_side_max", &NextLevel::FundingSideMax),
    field("quality_gate", &NextLevel::QualityGate),
};

template <>
inline constexpr auto fields<PaperEngine> = std::tuple{
    field("strategy_version", &PaperEngine::StrategyVersion),
    field("next_levs", &PaperEngine::NextLevs),
};

template <>
inline constexpr auto fields<PaperState> = std::tuple{
    field("account", &PaperState::Account),
    field("positions", &PaperState::Positions),
    field("stats", &PaperState::Stats),
    field("engine", &PaperState::Engine),
    field("equity_curve", &PaperState::EquityCurve),
};

// ---- walking a table ----

// The shapes a member type may take besides a number, a string, a lenient value or a record.
template <class T>
struct isOptional : std::false_type {};
template <class T>
struct isOptional<std::optional<T>> : std::true_type {};
template <class T>
struct isList : std::false_type {};
template <class T>
struct isList<std::vector<T>> : std::true_type {};
template <class T>
struct isMap : std::false_type {};
template <class T>
struct isMap<std::map<std::string, T>> : std::true_type {};

template <class Record>
inline constexpr std::size_t fieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(fields<Record>)>>;

// The wire names of a record's members, in wire order.
template <class Record>
inline constexpr auto names = std::apply(
    [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; }, fields<Record>);

// Calls visit(field) for field number `index` of Record and returns its result; false when there
// is no such field.
template <class Record, class Visit>
constexpr bool withField(std::size_t index, Visit&& visit) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    bool result = false;
    static_cast<void>(((index == I ? (result = visit(std::get<I>(fields<Record>)), true) : false) || ...));
    return result;
  }(std::make_index_sequence<fieldCount<Record>>{});
}

// Calls visit(field) for each field of Record in wire order.
template <class Record, class Visit>
constexpr void forEachField(Visit&& visit) {
  std::apply([&](const auto&... f) { (visit(f), ...); }, fields<Record>);
}

template <class MemberPointer>
struct memberOf;
template <class Record, class Member>
struct memberOf<Member Record::*> {
  using record = Record;
};

template <auto Member>
constexpr std::string_view wireName() {
  using Record = typename memberOf<decltype(Member)>::record;
  std::string_view found;
  forEachField<Record>([&](const auto& f) {
    if constexpr (std::is_same_v<decltype(f.member), decltype(Member)>) {
      if (f.member == Member) found = f.name;
    }
  });
  // Evaluated at compile time: a member missing from its table does not build.
  if (found.empty()) throw "member without a wire name";
  return found;
}

}  // namespace schema

// The wire name of a record member: wire<&Engine::DrawdownPct> is "drawdown_pct".
template <auto Member>
inline constexpr std::string_view wire = schema::wireName<Member>();

}  // namespace korvane::api
