// A browser window of a bare application context for the window benchmarks: settings in a
// folder of the benchmark's own, the window at a location and presented.
#pragma once

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/application/state.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-app/theme/system.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/settings/model/settings.hpp"

namespace bench {

// Ends a window benchmark that cannot go on, saying why.
[[noreturn]] inline void fail(const std::string& why) {
  std::fprintf(stderr, "bench: %s\n", why.c_str());
  std::exit(1);
}

// Runs the main context until `done` holds; false when `limit_seconds` pass first.
inline bool spin_until(const std::function<bool()>& done, double limit_seconds) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(limit_seconds * 1e6);
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

struct BenchWindow {
  std::unique_ptr<tw::AppState> state;
  TwBrowserWindow* window = nullptr;
  [[nodiscard]] tw::BrowserWindow& browser() const { return tw::BrowserWindow::of(window); }
};

// Null window when the application cannot register. A width and height other than 0 size the
// window before it is shown.
inline BenchWindow open_bench_window(const std::filesystem::path& settings_folder, const std::string& location,
                                     int width = 0, int height = 0) {
  GtkApplication* app = GTK_APPLICATION(g_object_new(GTK_TYPE_APPLICATION, "application-id", "io.orvalend.Development",
                                                     "flags", G_APPLICATION_NON_UNIQUE, nullptr));
  if (!g_application_register(G_APPLICATION(app), nullptr, nullptr)) return {};
  tw::Settings settings = tw::Settings::open_in(settings_folder);
  BenchWindow made;
  made.state = tw::AppState::create(app, tw::Skin::with_providers(gdk_display_get_default()),
                                    tw::detect_theme(gdk_display_get_default()), tw::LoadedSettings{std::move(settings)});
  made.window = tw::AppContext::of(made.state->context()).new_window(app, location);
  if (width > 0 && height > 0) gtk_window_set_default_size(GTK_WINDOW(made.window), width, height);
  gtk_window_present(GTK_WINDOW(made.window));
  return made;
}

}  // namespace bench
