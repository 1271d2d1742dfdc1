// The window's size as the settings keep it: recorded on every change and saved 800 ms after
// the last one, so that dragging an edge writes once.
#pragma once

#include <optional>
#include <utility>

#include "tw-core/settings/model/sub_records.hpp"

namespace tw {

class BrowserWindow;

// The size as it is recorded: within the bounds, never maximized for a picker window.
[[nodiscard]] WindowSize recorded_window_size(int width, int height, bool maximized, bool picker);
// The size a window of its kind opens at while none is saved: browser windows 1320 x 810,
// pickers, being dialogs, 980 x 640; neither maximized.
[[nodiscard]] WindowSize default_window_size(bool picker);
// A window's minimum and default size on a monitor of the given size (none: no monitor known).
// Wayland leaves room for panels and shadows the monitor's size does not tell about.
struct MonitorFit {
  std::optional<std::pair<int, int>> minimum;
  int width = 0, height = 0;
  bool operator==(const MonitorFit&) const = default;
};
[[nodiscard]] MonitorFit fit_size_to_monitor(std::optional<std::pair<int, int>> monitor, bool wayland, int width,
                                             int height);
// Gives the window that size on the monitor of the active window, else the display's first.
void fit_default_size_to_monitor(BrowserWindow& window, int width, int height);
// Follows the window's size from now on (once, when it is built).
void watch_window_size(BrowserWindow& window);
// The size the window was presented at: recorded without a save.
void note_presented_size(BrowserWindow& window, const WindowSize& size);
// The recorded size, or none before the first change.
[[nodiscard]] std::optional<WindowSize> window_size_of(BrowserWindow& window);
// A save still waiting for its delay is made now (the window closes).
void flush_window_size(BrowserWindow& window);

}  // namespace tw
