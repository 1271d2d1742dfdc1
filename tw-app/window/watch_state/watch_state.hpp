// The status bar's "Not updated live" notice for a folder that is polled instead of watched.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tw {

[[nodiscard]] std::string refresh_interval_text(std::uint32_t seconds);
// The interval text when the notice shows: the tab has a watch whose live watching failed and
// the status bar shows notes.
[[nodiscard]] std::optional<std::string> watch_state_notice(bool has_watch, bool not_live,
                                                           bool status_bar_notes,
                                                           std::uint32_t interval_seconds);
// Shows the label with its tooltip for an interval text, or hides it (the status bar's
// set_watch_state fills its own child with it).
void set_watch_state(GtkLabel* watch_state, const std::optional<std::string>& interval);

}  // namespace tw
