// The top bar: title, server buttons, theme and background buttons, status line and refresh
// button, in one row on a wide window and two below 1040 dp. It only lays out; the frame driver
// applies the clicks before this runs, so every label here already shows the click's effect.
#include <array>
#include <chrono>
#include <ctime>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "state/servers.h"
#include "gui/button.h"
#include "theme/theme.h"
#include "common/format.h"
#include "ui/ui.h"

namespace korvane::ui {

namespace {

constexpr const char* refreshingText = "刷新中…";

// "HH:MM:SS" in local time.
std::string clockText(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
#if defined(_WIN32)
  const bool converted = localtime_s(&local, &seconds) == 0;
#else
  const bool converted = localtime_r(&seconds, &local) != nullptr;
#endif
  if (!converted) return "--:--:--";
  return cformat("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

gui::Label buttonLabel(const gui::Theme& th, std::string text, Sp size, Color color,
                       gui::Typeface face, gui::FontWeight weight) {
  return gui::Label{.text = std::move(text),
                    .size = size,
                    .color = color,
                    .face = face,
                    .weight = weight,
                    .maxLines = 1,
                    .shaper = th.shaper.get()};
}

}  // namespace

bool UI::compact(const Context& ctx) const { return ctx.constraints.max.x < ctx.dp(1040); }

Dimensions UI::title(Context& ctx) {
  gui::Label label = lbl("瞭望舱", 17, theme::currentPalette().text);
  label.weight = gui::FontWeight::Bold;
  return label(ctx);
}

gui::Label UI::statusLabel(const Snap& snap) const {
  const theme::themeSpec& palette = theme::currentPalette();
  if (snap.fetching) return lbl(refreshingText, 12, palette.accent);
  if (!snap.opsErr.empty() && !snap.paperErr.empty()) {
    std::string label;
    if (snap.srv >= 0 && static_cast<std::size_t>(snap.srv) < servers.size())
      label = servers[static_cast<std::size_t>(snap.srv)].label;
    return lbl(label + " 不可达", 12, palette.red);
  }
  if (!snap.opsErr.empty()) return lbl("ops 接口不可达", 12, palette.red);
  if (!snap.paperErr.empty()) return lbl("paper 接口不可达", 12, palette.red);
  if (snap.lastFetch != std::chrono::system_clock::time_point{})
    return lbl("已更新 " + clockText(snap.lastFetch), 12, palette.muted);
  return lbl("连接中…", 12, palette.muted);
}

Dimensions UI::serverButton(Context& ctx, std::size_t index, std::int64_t selected) {
  const theme::themeSpec& palette = theme::currentPalette();
  const bool isSelected = static_cast<std::int64_t>(index) == selected;
  const gui::Button button{
      .background = isSelected ? theme::accentSurface() : palette.card,
      .cornerRadius = 8,
      .inset = {.top = 6, .bottom = 6, .left = 12, .right = 12},
      .label = buttonLabel(th, std::string(servers[index].label), 13,
                           isSelected ? palette.buttonText : palette.muted,
                           gui::Typeface::Monospace,
                           isSelected ? gui::FontWeight::Bold : gui::FontWeight::Normal),
  };
  return button.layout(ctx, srvBtns[index]);
}

Dimensions UI::serverControls(Context& ctx, std::int64_t selected) {
  struct ServerButton {
    UI* ui;
    std::size_t index;
    std::int64_t selected;
    Dimensions operator()(Context& c) const { return ui->serverButton(c, index, selected); }
  };
  constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(servers)>>;
  std::array<ServerButton, count> buttons{};
  for (std::size_t i = 0; i < count; ++i) buttons[i] = {this, i, selected};
  const gui::Spacer gap{.width = 6};
  // Button, spacer, button, …: a spacer only between two buttons.
  const auto child = [&](std::size_t k) {
    return k % 2 == 1 ? gui::FlexChild{false, 0, gui::WidgetRef(gap)}
                      : gui::FlexChild{false, 0, gui::WidgetRef(buttons[k / 2])};
  };
  auto children = [&]<std::size_t... K>(std::index_sequence<K...>) {
    return std::array<gui::FlexChild, sizeof...(K)>{child(K)...};
  }(std::make_index_sequence<2 * count - 1>{});
  return gui::Flex{.alignment = gui::Alignment::Middle}.layout(ctx, std::span(children));
}

Dimensions UI::refreshButton(Context& ctx, const Snap& snap) {
  const gui::Button button{
      .background = theme::accentSurface(),
      .cornerRadius = 8,
      .inset = {.top = 6, .bottom = 6, .left = 14, .right = 14},
      .label = buttonLabel(th, snap.fetching ? refreshingText : "立即刷新", 13,
                           theme::currentPalette().buttonText, th.face, gui::FontWeight::Medium),
  };
  return button.layout(ctx, refreshBtn);
}

Dimensions UI::appearanceButton(Context& ctx, gui::Clickable& button, std::string text) {
  const gui::Button look{
      .background = theme::currentPalette().card,
      .cornerRadius = 8,
      .inset = {.top = 6, .bottom = 6, .left = 10, .right = 10},
      .label = buttonLabel(th, std::move(text), 12, theme::currentPalette().accent, th.face,
                           gui::FontWeight::Medium),
  };
  return look.layout(ctx, button);
}

namespace {

// The pieces both forms share, made once per top bar.
struct Pieces {
  UI& ui;
  const Snap& snap;

  Dimensions subtitle(Context& ctx) const {
    return ui.lbl("BTC 量化站", 12, theme::currentPalette().muted)(ctx);
  }
  // The status sits right next to the refresh button, 10 dp from it and from what is left of it.
  Dimensions status(Context& ctx) const {
    gui::Label label = ui.statusLabel(snap);
    label.alignment = gui::TextAlign::End;
    return gui::Inset{.left = 10, .right = 10}(ctx, label);
  }
  Dimensions themeButton(Context& ctx) const {
    return ui.appearanceButton(ctx, ui.themeBtn,
                               "主题 " + std::string(theme::Label(theme::currentTheme())));
  }
  Dimensions backgroundButton(Context& ctx) const {
    return ui.appearanceButton(
        ctx, ui.backgroundBtn, "背景 " + std::string(theme::Label(theme::currentBackground())));
  }
};

}  // namespace

Dimensions UI::titleRow(Context& ctx, const Snap& snap) {
  const Pieces p{*this, snap};
  return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
      ctx, gui::rigid([this](Context& c) { return title(c); }),
      gui::rigid(gui::Spacer{.width = 8}), gui::rigid([&](Context& c) { return p.subtitle(c); }),
      gui::flexed(1, [&](Context& c) { return p.status(c); }),
      gui::rigid([&](Context& c) { return refreshButton(c, snap); }));
}

Dimensions UI::controlRow(Context& ctx, const Snap& snap) {
  const Pieces p{*this, snap};
  return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
      ctx, gui::rigid([&](Context& c) { return serverControls(c, snap.srv); }),
      gui::rigid(gui::Spacer{.width = 8}),
      gui::rigid([&](Context& c) { return p.themeButton(c); }),
      gui::rigid(gui::Spacer{.width = 6}),
      gui::rigid([&](Context& c) { return p.backgroundButton(c); }));
}

Dimensions UI::topBar(Context& ctx, const Snap& snap) {
  if (compact(ctx)) {
    return gui::Flex{.axis = gui::Axis::Vertical,
                     .spacing = gui::Spacing::End,
                     .alignment = gui::Alignment::Start}
        .layout(ctx, gui::rigid([&](Context& c) { return titleRow(c, snap); }),
                gui::rigid(gui::Spacer{.height = 8}),
                gui::rigid([&](Context& c) { return controlRow(c, snap); }));
  }
  const Pieces p{*this, snap};
  return gui::Flex{.alignment = gui::Alignment::Middle}.layout(
      ctx, gui::rigid([this](Context& c) { return title(c); }),
      gui::rigid(gui::Spacer{.width = 8}), gui::rigid([&](Context& c) { return p.subtitle(c); }),
      gui::rigid(gui::Spacer{.width = 18}),
      gui::rigid([&](Context& c) { return serverControls(c, snap.srv); }),
      gui::rigid(gui::Spacer{.width = 8}),
      gui::rigid([&](Context& c) { return p.themeButton(c); }),
      gui::rigid(gui::Spacer{.width = 6}),
      gui::rigid([&](Context& c) { return p.backgroundButton(c); }),
      gui::flexed(1, [&](Context& c) { return p.status(c); }),
      gui::rigid([&](Context& c) { return refreshButton(c, snap); }));
}

}  // namespace korvane::ui
