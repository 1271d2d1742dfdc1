// The icon of the terminal program that opening a terminal would start: its installed desktop
// entry's icon, or the themed "utilities-terminal".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "tw-core/integration/terminal.hpp"

namespace tw {

// The kind of terminal a known desktop id ("org.gnome.Console", without ".desktop") belongs to.
[[nodiscard]] std::optional<TerminalKind> terminal_kind_of_desktop_id(std::string_view id);
// The serialised icon of the first application of `apps` (in list order) whose id is a known
// desktop id of `kind`, else "utilities-terminal".
[[nodiscard]] std::string terminal_icon_for_kind(std::optional<TerminalKind> kind, GList* apps);
// For the terminal choose_terminal picks, among the applications GIO knows. Blocking.
[[nodiscard]] std::string terminal_icon_name();

}  // namespace tw
