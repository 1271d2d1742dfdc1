// The icon of the terminal program that opening a terminal would start: its installed desktop
// entry's icon, or the themed "utilities-terminal".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "tw-core/integration/terminal.hpp"

namespace tw {

// The themed name given when no installed entry of the terminal has an icon.
inline constexpr std::string_view kTerminalIconFallback = "utilities-terminal";

// The kind of terminal a known desktop id ("org.gnome.Console", with or without ".desktop") belongs to.
[[nodiscard]] std::optional<TerminalKind> terminal_kind_of_desktop_id(std::string_view id);
// The serialised icon of the first application of `apps` (in list order) whose id is a known
// desktop id of `kind`, else "utilities-terminal".
[[nodiscard]] std::string terminal_icon_for_kind(std::optional<TerminalKind> kind, GList* apps);
// For the terminal choose_terminal picks, among the applications GIO knows. Blocking.
[[nodiscard]] std::string terminal_icon_name();

// The terminal command's icon as the last lookup found it; none before one has come back. The
// fallback name counts as found. Main thread only.
[[nodiscard]] std::optional<std::string> kept_terminal_icon();
// Runs `lookup` on GLib's worker pool (the installed applications are listed there, never on the
// main loop) and keeps its answer; `done` runs after, on the caller's thread-default context.
void look_up_terminal_icon(std::function<std::string()> lookup = terminal_icon_name,
                           std::move_only_function<void()> done = {});
// The first call of the process starts the lookup; later calls change nothing.
void look_up_terminal_icon_once();

}  // namespace tw
