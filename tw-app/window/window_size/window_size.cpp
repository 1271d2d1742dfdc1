/*
 * Follows a window's size through property notifications, keeps the latest value in a state object
 * attached to the widget, and writes it to the settings from a timer that each new change
 * restarts. watch_window_size creates that state, so it has to run before the size is asked for.
 * The timer holds the window weakly, and closing can flush a waiting save early. Fitting a size to
 * the monitor is separate and does not touch the state.
 */
#include "tw-app/window/window_size/window_size.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/text_size/layout_change.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

namespace {

constexpr const char* kStateKey = "tw-window-size";
constexpr guint kSaveDelayMs = 800;

// Owned by the window's widget through its object data. A timer of 0 means that no save is
// waiting.
struct SizeState {
  std::optional<WindowSize> recorded;
  guint timer = 0;
};

// g_error ends the process, so call this only once watch_window_size has run; callers that may
// come earlier look the key up themselves.
SizeState& state_of(BrowserWindow& window) {
  auto* state = static_cast<SizeState*>(g_object_get_data(G_OBJECT(window.widget()), kStateKey));
  if (state == nullptr) g_error("watch_window_size attaches the size state");
  return *state;
}

// Pickers and browser windows have separate settings, so neither overwrites the other's size. With
// nothing saved the comparison uses the default, so a browser window left at 1320 x 810 writes
// nothing.
void save_window_size(BrowserWindow& window, SizeState& state) {
  if (!state.recorded) return;
  const Preferences prefs = window.preferences_snapshot();
  const bool picker = window.serves_file_chooser();
  const auto& stored = picker ? prefs.dialog_size : prefs.window_size;
  if (stored.value_or(default_window_size(picker)) == *state.recorded) return;
  LayoutChange change;
  change.kind = picker ? LayoutChange::Kind::DialogSize : LayoutChange::Kind::WindowSize;
  change.size = *state.recorded;
  save_layout_change(window, change);
}

gboolean save_now(gpointer data) {
  auto* weak = static_cast<WeakObject<TwBrowserWindow>*>(data);
  Ref<TwBrowserWindow> alive = weak->lock();
  if (!alive) return G_SOURCE_REMOVE;
  BrowserWindow& window = BrowserWindow::of(alive.get());
  SizeState& state = state_of(window);
  // The source ends when this function returns, so its id is dropped first; a later
  // g_source_remove must not get a dead id.
  state.timer = 0;
  save_window_size(window, state);
  return G_SOURCE_REMOVE;
}

void on_size_changed(GObject* object, GParamSpec*, gpointer) {
  TwBrowserWindow* widget = TW_BROWSER_WINDOW(object);
  BrowserWindow& window = BrowserWindow::of(widget);
  GtkWindow* gtk = GTK_WINDOW(widget);
  // Leaving fullscreen sizes out keeps the size recorded before it.
  if (gtk_window_is_fullscreen(gtk)) return;
  int width = 0, height = 0;
  gtk_window_get_default_size(gtk, &width, &height);
  if (width < 0 || height < 0) return;  // no default size set
  const WindowSize now = recorded_window_size(width, height, gtk_window_is_maximized(gtk), window.serves_file_chooser());
  SizeState& state = state_of(window);
  // Width, height and maximized notify separately, so the same value can arrive more than once; a
  // repeat must not restart the delay. A size noted at presentation is also caught here and causes
  // no save.
  if (state.recorded == now) return;
  state.recorded = now;
  if (state.timer != 0) g_source_remove(state.timer);
  // The destroy function frees the weak reference whether the timer fires or is removed first.
  state.timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kSaveDelayMs, save_now, new WeakObject<TwBrowserWindow>(widget),
                                   +[](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
}

}  // namespace

// Clamping comes before the cast, so a negative number cannot wrap to a huge unsigned one.
WindowSize recorded_window_size(int width, int height, bool maximized, bool picker) {
  WindowSize size;
  size.width = static_cast<std::uint32_t>(std::clamp<int>(width, WindowSize::kMinWidth, WindowSize::kMax));
  size.height = static_cast<std::uint32_t>(std::clamp<int>(height, WindowSize::kMinHeight, WindowSize::kMax));
  size.maximized = maximized && !picker;
  return size;
}

WindowSize default_window_size(bool picker) {
  return picker ? WindowSize{980, 640, false} : WindowSize{1320, 810, false};
}

// On Wayland a 1366 x 768 monitor counts as 1334 x 704, so a wanted 1320 x 810 becomes 1320 x 704.
// The minimum shrinks as well on a monitor smaller than the usual minimum, as it would otherwise
// force the window past the edges. Without a monitor the wanted size passes through and no minimum
// is given.
MonitorFit fit_size_to_monitor(std::optional<std::pair<int, int>> monitor, bool wayland, int width, int height) {
  if (!monitor) return MonitorFit{std::nullopt, width, height};
  auto [mw, mh] = *monitor;
  if (wayland) {
    mw -= 32;
    mh -= 64;
  }
  return MonitorFit{std::pair{std::min(mw, int(WindowSize::kMinWidth)), std::min(mh, int(WindowSize::kMinHeight))},
                    std::min(mw, width), std::min(mh, height)};
}

void fit_default_size_to_monitor(BrowserWindow& window, int width, int height) {
  GtkWindow* gtk = GTK_WINDOW(window.widget());
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk));
  GdkMonitor* monitor = nullptr;
  GtkApplication* application = gtk_window_get_application(gtk);
  if (GtkWindow* active = application ? gtk_application_get_active_window(application) : nullptr)
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(active)))
      monitor = gdk_display_get_monitor_at_surface(display, surface);
  // The list hands out a reference of its own, unlike the lookup by surface, so this holds it
  // until the geometry has been read.
  Ref<GdkMonitor> first;
  if (monitor == nullptr && display != nullptr) {
    first = adopt(static_cast<GdkMonitor*>(g_list_model_get_item(gdk_display_get_monitors(display), 0)));
    monitor = first.get();
  }
  std::optional<std::pair<int, int>> size;
  if (monitor != nullptr) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    size = std::pair{area.width, area.height};
  }
  bool wayland = false;
#ifdef GDK_WINDOWING_WAYLAND
  // The macro only says that GTK was built with Wayland support; the same program may be running
  // on X11, so the display itself is asked.
  wayland = display != nullptr && GDK_IS_WAYLAND_DISPLAY(display);
#endif
  const MonitorFit fit = fit_size_to_monitor(size, wayland, width, height);
  if (fit.minimum) gtk_widget_set_size_request(GTK_WIDGET(gtk), fit.minimum->first, fit.minimum->second);
  gtk_window_set_default_size(gtk, fit.width, fit.height);
}

void watch_window_size(BrowserWindow& window) {
  // The destroy function removes a waiting timer before deleting the state. A second call would
  // replace the state but connect the three handlers again.
  g_object_set_data_full(G_OBJECT(window.widget()), kStateKey, new SizeState, +[](gpointer data) {
    auto* state = static_cast<SizeState*>(data);
    if (state->timer != 0) g_source_remove(state->timer);
    delete state;
  });
  for (const char* property : {"notify::default-width", "notify::default-height", "notify::maximized"})
    g_signal_connect(window.widget(), property, G_CALLBACK(on_size_changed), nullptr);
}

void note_presented_size(BrowserWindow& window, const WindowSize& size) {
  // Does nothing on a window that is not watched, where state_of would end the process.
  if (g_object_get_data(G_OBJECT(window.widget()), kStateKey) != nullptr) state_of(window).recorded = size;
}

std::optional<WindowSize> window_size_of(BrowserWindow& window) { return state_of(window).recorded; }

void flush_window_size(BrowserWindow& window) {
  auto* state = static_cast<SizeState*>(g_object_get_data(G_OBJECT(window.widget()), kStateKey));
  // No timer means no unsaved change, so a size that was only noted at presentation is not written
  // on closing.
  if (state == nullptr || state->timer == 0) return;
  g_source_remove(std::exchange(state->timer, 0));
  save_window_size(window, *state);
}

}  // namespace tw
