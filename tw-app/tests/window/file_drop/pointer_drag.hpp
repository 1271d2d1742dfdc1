// Real pointer drags through the X server (xdotool under Xvfb): the screen points of a widget
// and of an item's cell, and the script of a drag from one point to another.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <format>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/folder_pane/item_at_point.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw::testing {

// Runs one xdotool script while the main loop turns (the drag needs it); true when it ran.
inline bool drive(const std::string& script, const std::function<void()>& meanwhile = {}) {
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(("xdotool " + script).c_str(), nullptr, &argv, nullptr)) return false;
  Ref<GSubprocess> process = adopt(g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, nullptr));
  g_strfreev(argv);
  if (!process) return false;
  bool done = false;
  g_subprocess_wait_async(process.get(), nullptr,
                          [](GObject*, GAsyncResult*, gpointer d) { *static_cast<bool*>(d) = true; }, &done);
  return wait_until([&] {
    if (meanwhile) meanwhile();
    return done;
  }, 30000) && g_subprocess_get_successful(process.get());
}

// The screen point at (x, y) of the widget; negative values count from its far edges.
inline std::string screen_point(GtkWidget* widget, double x, double y) {
  GtkNative* native = gtk_widget_get_native(widget);
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(native, &dx, &dy);
  const graphene_point_t in = GRAPHENE_POINT_INIT(float(x < 0 ? gtk_widget_get_width(widget) + x : x),
                                                  float(y < 0 ? gtk_widget_get_height(widget) + y : y));
  graphene_point_t out;
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out)) return "0 0";
  return std::format("{} {}", int(out.x + dx), int(out.y + dy));
}

// The screen point on the item's cell in the window.
inline std::string cell_point(TwBrowserWindow* window, const std::string& item) {
  GtkWidget* cell = nullptr;
  EXPECT_TRUE(wait_until([&] {
    cell = GTK_WIDGET(cell_showing(GTK_WIDGET(window), item, item_uri));
    return cell != nullptr && gtk_widget_get_width(cell) > 0;
  })) << item;
  if (cell == nullptr) return "0 0";
  // Near the start, on the icon and name: right of an unselected name is blank space.
  return screen_point(cell, std::min(20.0F, gtk_widget_get_width(cell) / 2.0F), gtk_widget_get_height(cell) / 2.0F);
}

// A drag from `from` to the screen point `to`: `button` pressed, then `keys` held (xdotool key
// names joined by "+") as the drag starts, so that the press itself selects the item alone;
// the keys are let go once the drag runs when `release_keys_early`.
inline std::string drag_script(const std::string& from, const std::string& to, int button, const std::string& keys,
                               bool release_keys_early, int nudge = 4) {
  const std::string down = keys.empty() ? "" : "keydown " + keys + " sleep 0.2 ";
  const std::string up = keys.empty() ? "" : "keyup " + keys + " sleep 0.2 ";
  return std::format(
      "mousemove {} sleep 0.3 mousedown {} sleep 0.2 {}mousemove_relative 12 12 sleep 0.2 mousemove_relative 12 12 "
      "sleep 0.4 {}mousemove {} sleep 0.4 mousemove_relative {} {} sleep 0.6 mouseup {} sleep 0.3 {}",
      from, button, down, release_keys_early ? up : "", to, nudge, nudge, button, release_keys_early ? "" : up);
}

// A drag from `from` that rests at each stop (a screen point, for so many seconds) in turn and is
// let go at `end`, where nothing takes the drop.
inline std::string resting_drag_script(const std::string& from, const std::vector<std::pair<std::string, double>>& stops,
                                       const std::string& end) {
  std::string script = std::format(
      "mousemove {} sleep 0.3 mousedown 1 sleep 0.2 mousemove_relative 12 12 sleep 0.2 mousemove_relative 12 12 sleep 0.4 ",
      from);
  // The nudge after each jump is a motion that lands on the stop itself.
  for (const auto& [at, seconds] : stops) script += std::format("mousemove {} sleep 0.1 mousemove_relative 1 1 sleep {} ", at, seconds);
  return script + std::format("mousemove {} sleep 0.3 mouseup 1 sleep 0.3", end);
}

// Chooses the items with the pointer as a person does: a click on the first, Control held for
// the others; true once the window's selection is those items.
inline bool choose_items(TwBrowserWindow* window, const std::vector<std::string>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string at = cell_point(window, items[i]);
    if (!drive(i == 0 ? "mousemove " + at + " sleep 0.2 click 1 sleep 0.3"
                      : "mousemove " + at + " sleep 0.2 keydown ctrl click 1 keyup ctrl sleep 0.3"))
      return false;
  }
  std::vector<std::string> wanted = items, chosen;
  std::ranges::sort(wanted);
  const bool done = wait_until([&] {
    chosen = selected_item_addresses(BrowserWindow::of(window));
    std::ranges::sort(chosen);
    return chosen == wanted;
  });
  if (!done) ADD_FAILURE() << "chosen: " << ::testing::PrintToString(chosen);
  return done;
}

}  // namespace tw::testing
