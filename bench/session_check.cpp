// The 3-second session check with 20 windows x 100 tabs x 200 history entries: the time the
// main loop is held when nothing changed (target: under one 16.7 ms frame), and when one tab
// moved, which builds that window's text again. Then the start: restoring such a session until
// its windows are presented, against a start with no session (target at most 1.5x; only the
// active tabs list). A plain program: it prints its figures. Run under the test harness (Xvfb,
// private HOME).
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/application/state.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-app/theme/system.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/session/restore_tabs.hpp"
#include "tw-app/window/session/session_file.hpp"
#include "bench/ratio.hpp"

namespace {

constexpr int kWindows = 20;
constexpr int kTabs = 100;
constexpr int kHistory = 200;
constexpr int kRounds = 15;
constexpr int kStarts = 7;

tw::WindowSession big_window(int w) {
  tw::WindowSession session;
  for (int t = 0; t < kTabs; ++t) {
    tw::TabRecord record;
    for (int h = 0; h < kHistory; ++h)
      record.history.push_back("file:///tmp/w" + std::to_string(w) + "/t" + std::to_string(t) + "/f" + std::to_string(h));
    record.index = kHistory - 1;
    record.uri = record.history.back();
    session.tabs.push_back(tw::SavedTab{{record}, 0});
  }
  return session;
}

double longest_ms(tw::BrowserWindow& window, const std::function<void()>& before) {
  double longest = 0;
  for (int i = 0; i < kRounds; ++i) {
    if (before) before();
    const gint64 start = g_get_monotonic_time();
    tw::save_session_if_changed(window);
    longest = std::max(longest, double(g_get_monotonic_time() - start) / 1000.0);
    for (int k = 0; k < 50; ++k) g_main_context_iteration(nullptr, FALSE);
  }
  return longest;
}

struct Started {
  std::unique_ptr<tw::AppState> state;
  double ms = 0;      // until the first window is presented
  double all_ms = 0;  // until every saved window is built and presented
};

// A fresh context over the folder, timed from the start call to its presented windows.
Started start_in(GtkApplication* app, const std::filesystem::path& folder) {
  tw::Settings settings = tw::Settings::open_in(folder);
  settings.data.preferences.restore_session = true;
  Started out;
  out.state = tw::AppState::create(app, tw::Skin::with_providers(gdk_display_get_default()),
                                   tw::detect_theme(gdk_display_get_default()), tw::LoadedSettings{std::move(settings)});
  const gint64 start = g_get_monotonic_time();
  tw::AppContext::of(out.state->context()).open_start_windows(app);
  out.ms = double(g_get_monotonic_time() - start) / 1000.0;
  while (tw::restoring_saved_windows(app)) g_main_context_iteration(nullptr, TRUE);
  out.all_ms = double(g_get_monotonic_time() - start) / 1000.0;
  return out;
}

void close_all(GtkApplication* app) {
  for (GList* l = gtk_application_get_windows(app); l != nullptr; l = gtk_application_get_windows(app))
    gtk_window_destroy(GTK_WINDOW(l->data));
  for (int k = 0; k < 50; ++k) g_main_context_iteration(nullptr, FALSE);
}

// One start from the folder (with the session written into it first, when given).
Started timed_start(GtkApplication* app, const std::filesystem::path& folder, const std::string* session) {
  if (session != nullptr) g_file_set_contents((folder / "session.json").c_str(), session->data(), gssize(session->size()), nullptr);
  Started started = start_in(app, folder);
  close_all(app);
  started.state.reset();
  return started;
}

double median_of(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main() {
  gtk_init();
  gchar* dir = g_dir_make_tmp("tw-bench-check-XXXXXX", nullptr);
  const std::filesystem::path folder = dir;
  g_free(dir);
  GtkApplication* app = GTK_APPLICATION(g_object_new(GTK_TYPE_APPLICATION, "application-id", "io.orvalend.BenchCheck",
                                                      "flags", G_APPLICATION_NON_UNIQUE, nullptr));
  g_application_register(G_APPLICATION(app), nullptr, nullptr);
  tw::Settings settings = tw::Settings::open_in(folder);
  settings.data.preferences.restore_session = true;
  auto state = tw::AppState::create(app, tw::Skin::with_providers(gdk_display_get_default()),
                                    tw::detect_theme(gdk_display_get_default()), tw::LoadedSettings{std::move(settings)});
  tw::AppContext& context = tw::AppContext::of(state->context());
  std::vector<TwBrowserWindow*> windows;
  for (int w = 0; w < kWindows; ++w) {
    TwBrowserWindow* window = context.new_window(app, std::nullopt);
    tw::restore_session_tabs(tw::BrowserWindow::of(window), big_window(w));
    tw::BrowserWindow::of(window).present_restored();
    windows.push_back(window);
  }
  for (int k = 0; k < 200; ++k) g_main_context_iteration(nullptr, FALSE);
  tw::BrowserWindow& first = tw::BrowserWindow::of(windows.front());
  std::size_t tabs = 0;
  for (TwBrowserWindow* w : windows) tabs += tw::BrowserWindow::of(w).tabs().size();
  tw::save_session_if_changed(first);
  const double unchanged = longest_ms(first, {});
  int step = 0;
  tw::TabState* moved = first.tabs().find(first.tabs().tabs().back()->id);
  const double changed = longest_ms(first, [&] { moved->history.visit("file:///tmp/moved" + std::to_string(++step)); });
  tw::wait_for_folder_flushes();
  std::printf("session check, %d windows, %zu tabs, %d history entries each\n", kWindows, tabs, kHistory);
  std::printf("  longest stall, nothing changed: %.2f ms (frame 16.7 ms)\n", unchanged);
  std::printf("  longest stall, one tab moved:   %.2f ms\n", changed);
  bench::ratio_row("session check, longest stall, nothing changed / one frame", unchanged / (1000.0 / 60), "<=1");
  bench::ratio_row("session check, longest stall, one tab moved / one frame", changed / (1000.0 / 60), "<=1");
  close_all(app);
  state.reset();

  tw::SessionSnapshot snapshot;
  for (int w = 0; w < kWindows; ++w) snapshot.windows.push_back(big_window(w).to_json().dump());
  const std::string session = tw::session_json_text(snapshot);
  const std::filesystem::path empty = folder / "empty";
  const std::filesystem::path full = folder / "full";
  std::filesystem::create_directories(empty);
  std::filesystem::create_directories(full);
  // The two starts alternate, so that a change in the machine's load meets both alike; the
  // ratio is the median of each pair's.
  std::vector<double> withouts, firsts, alls, ratios;
  for (int run = 0; run < kStarts; ++run) {
    const Started bare = timed_start(app, empty, nullptr);
    const Started big = timed_start(app, full, &session);
    withouts.push_back(bare.ms);
    firsts.push_back(big.ms);
    alls.push_back(big.all_ms);
    ratios.push_back(big.ms / bare.ms);
  }
  std::printf("start, median of %d: no session %.1f ms; %d windows x %d tabs (%zu bytes): first window %.1f ms, "
              "ratio %.2f (at most 1.5); every window %.1f ms\n",
              kStarts, median_of(withouts), kWindows, kTabs, session.size(), median_of(firsts), median_of(ratios),
              median_of(alls));
  bench::paired_ratio_row("start with a large session, first window / no session", firsts, withouts, "<=1.5");
  std::filesystem::remove_all(folder);
  return 0;
}
