// A settings switch flipped in one of three windows until it has moved in all three (the
// one-field transaction under settings.lock, the save and every page's refresh) against a raw
// write, fsync and rename of the same settings.json plus the same three gtk_switch_set_active
// calls, and against the whole of a save's own steps made plainly (settings.lock taken, the
// file read, the write, its fsync, the rename and the folder's fsync) plus the same three
// calls, interleaved, medians of TW_BENCH_RUNS (10); with the longest main-loop turn of a flip.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/bench_window.hpp"
#include "bench/main_loop_gaps.hpp"
#include "bench/ratio.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kRow = "Show all search matches (like Windows)";

GtkSwitch* row_switch(TwSettingsPage* page) {
  tw::SettingsPage::build_pages(page);
  std::vector<GtkWidget*> stack{GTK_WIDGET(tw::SettingsNavigation::section_of(page, tw::SettingsCategory::Search))};
  while (!stack.empty()) {
    GtkWidget* widget = stack.back();
    stack.pop_back();
    if (GTK_IS_LABEL(widget) && std::string(gtk_label_get_text(GTK_LABEL(widget))) == kRow) {
      GtkWidget* row = gtk_widget_get_ancestor(widget, TW_TYPE_SETTING_ROW);
      return GTK_SWITCH(gtk_widget_get_first_child(GTK_WIDGET(tw::SettingRow::control_slot(TW_SETTING_ROW(row)))));
    }
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
      stack.push_back(c);
  }
  return nullptr;
}

bool raw_save(const fs::path& file, const std::string& text) {
  const fs::path temporary = file.string() + ".bench";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok && ::rename(temporary.c_str(), file.c_str()) == 0;
}

// The save's steps with nothing around them: the lock, the read, the write of the same bytes
// through a temporary file, its rename and the folder's flush.
bool save_steps(const fs::path& file) {
  const fs::path folder = file.parent_path();
  const int lock = ::open((folder / "settings.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return false;
  bool ok = ::flock(lock, LOCK_EX) == 0;
  std::string text;
  if (const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC); in >= 0) {
    char piece[65536];
    for (ssize_t n; (n = ::read(in, piece, sizeof piece)) > 0;) text.append(piece, std::size_t(n));
    ::close(in);
  } else {
    ok = false;
  }
  ok = ok && raw_save(file, text);
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ok = ::fsync(dir) == 0 && ok;
    ::close(dir);
  }
  ::close(lock);
  return ok;
}

}  // namespace

int main() {
  gtk_init();
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 10);
  gchar* dir = g_dir_make_tmp("tw-bench-switch-XXXXXX", nullptr);
  const fs::path base = dir;
  g_free(dir);
  fs::create_directories(base / "start");
  bench::BenchWindow shown = bench::open_bench_window(base / "settings", (base / "start").string());
  if (shown.window == nullptr) return 1;
  tw::AppContext& context = tw::AppContext::of(shown.state->context());
  std::array<TwBrowserWindow*, 3> windows{shown.window, nullptr, nullptr};
  for (std::size_t i = 1; i < windows.size(); ++i) {
    windows[i] = context.new_window(context.application(), (base / "start").string());
    gtk_window_present(GTK_WINDOW(windows[i]));
  }
  std::array<GtkSwitch*, 3> switches{};
  for (std::size_t i = 0; i < windows.size(); ++i) {
    tw::BrowserWindow::of(windows[i]).show_settings(tw::SettingsTarget{tw::SettingsCategory::Search});
    switches[i] = row_switch(tw::BrowserWindow::of(windows[i]).parts().settings_page);
    if (switches[i] == nullptr) return 1;
  }
  for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
  // The baseline moves switches of its own, which write nothing.
  std::array<GtkWidget*, 3> plain{gtk_switch_new(), gtk_switch_new(), gtk_switch_new()};
  for (GtkWidget* s : plain) g_object_ref_sink(s);
  const fs::path file = base / "settings" / "settings.json";

  // One flip first, so that settings.json exists for the baseline to rewrite.
  bool on = !gtk_switch_get_active(switches[0]);
  gtk_switch_set_active(switches[0], on);
  const gint64 deadline = g_get_monotonic_time() + 30 * G_TIME_SPAN_SECOND;
  while ((!fs::exists(file) || bool(gtk_switch_get_active(switches[2])) != on) && g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  if (!fs::exists(file)) return 1;
  std::vector<double> ours, theirs, steps;
  double longest_gap = 0;
  for (std::size_t round = 0; round < runs; ++round) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string saved = text.str();
    theirs.push_back(bench::seconds([&] {
      raw_save(file, saved);
      for (GtkWidget* s : plain) gtk_switch_set_active(GTK_SWITCH(s), !gtk_switch_get_active(GTK_SWITCH(s)));
    }));
    steps.push_back(bench::seconds([&] {
      if (!save_steps(file)) bench::fail("the save's steps failed on " + file.string());
      for (GtkWidget* s : plain) gtk_switch_set_active(GTK_SWITCH(s), !gtk_switch_get_active(GTK_SWITCH(s)));
    }));
    on = !on;
    const auto moved = [&] {
      for (GtkSwitch* s : switches)
        if (bool(gtk_switch_get_active(s)) != on) return false;
      return context.preferences_copy().show_all_search_matches == on;
    };
    double gap = 0;
    ours.push_back(bench::seconds([&] {
      gap = bench::longest_main_loop_gap([&] { gtk_switch_set_active(switches[round % 3], on); },
                                         [&] { return !moved(); });
    }));
    longest_gap = std::max(longest_gap, gap);
  }
  std::printf("switch moved in 3 windows: ours %.2f ms, write + fsync + rename + 3 switches %.2f ms (medians); "
              "longest main-loop turn %.1f ms\n",
              bench::median_of(ours) * 1000, bench::median_of(theirs) * 1000, longest_gap);
  std::printf("the save's own steps (lock, read, write, fsync, rename, folder fsync) + 3 switches %.2f ms (median)\n",
              bench::median_of(steps) * 1000);
  bench::paired_ratio_row("settings_switch_three_windows", ours, theirs, "<=1.5");
  bench::paired_ratio_row("settings_switch_three_windows / save steps + 3 switches", ours, steps, "<=1.2");
  bench::ratio_row("settings_switch_longest_turn_ms", longest_gap, "<16");
  for (GtkWidget* s : plain) g_object_unref(s);
  for (TwBrowserWindow* w : windows) gtk_window_destroy(GTK_WINDOW(w));
  std::error_code ignored;
  fs::remove_all(base, ignored);
  return 0;
}
