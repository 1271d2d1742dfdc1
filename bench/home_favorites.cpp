// The dates of the home page's Favorites rows in a real browser window: 500 favourites (the
// store's cap) shown, until every row has its access date, against `stat -c %X` over the same
// files; with the peak of date queries open at once. Also a page switch that changes nothing
// until the rows are dated again, and a new window started on Home until its rows are dated,
// with the draws it took. Rounds taken in turn, medians of TW_BENCH_RUNS (10);
// TW_BENCH_FAVORITES (500).
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <format>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/bench_shell.hpp"
#include "bench/bench_window.hpp"
#include "bench/ratio.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/home_page/home_files.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/pane_content/pane_content.hpp"

namespace fs = std::filesystem;

namespace {

using bench::fail;
using bench::spin_until;

std::string uri_of(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri;
  g_free(uri);
  return out;
}

// The shown Favorites rows of the page that have their date.
std::size_t dated_rows(GtkBox* landing) {
  GtkWidget* box = tw::home_first_with_class(GTK_WIDGET(landing), "home-favorites");
  std::size_t n = 0;
  if (box != nullptr && gtk_widget_get_mapped(box))
    for (GtkFlowBoxChild* child : tw::flow_box_children(box)) {
      GtkWidget* date = tw::home_first_with_class(GTK_WIDGET(child), "home-row-detail");
      if (date != nullptr && *gtk_label_get_text(GTK_LABEL(date)) != '\0') ++n;
    }
  return n;
}

}  // namespace

int main() {
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 10);
  const std::size_t count = bench::env_number("TW_BENCH_FAVORITES", 500);
  gchar* dir = g_dir_make_tmp("tw-bench-home-favorites-XXXXXX", nullptr);
  const fs::path base = dir;
  g_free(dir);
  fs::create_directories(base / "files");
  fs::create_directories(base / "settings");
  gtk_init();
  g_log_set_always_fatal(G_LOG_LEVEL_ERROR);
  tw::SettingsData data;
  data.preferences.home_quick_access = true;
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path file = base / "files" / std::format("favourite-{:04}.txt", i);
    std::ofstream(file) << "x";
    data.preferences.favorites.push_back(uri_of(file));
  }
  std::ofstream(base / "settings" / "settings.json") << tw::SettingsData::to_file_text(data);
  bench::BenchWindow shown = bench::open_bench_window(base / "settings", "tw:home");
  if (shown.window == nullptr) fail("no window");
  tw::BrowserWindow& w = shown.browser();
  GtkBox* landing = tw::FolderPane::of(w.parts().folder_pane).landing();
  if (!spin_until([&] { return tw::home_first_with_class(GTK_WIDGET(landing), "home-favorites") != nullptr; }, 30))
    fail("no home page");
  tw::show_home_files_tab(landing, true);
  auto dated = [&] { return dated_rows(landing); };
  if (!spin_until([&] { return dated() == count; }, 120)) {
    GtkWidget* box = tw::home_first_with_class(GTK_WIDGET(landing), "home-favorites");
    fail(std::format("the favourites were not dated ({} of {} rows, peak {}, mapped {})", dated(),
                     box != nullptr ? tw::flow_box_children(box).size() : 0, tw::home_date_queries_peak(),
                     box != nullptr && gtk_widget_get_mapped(box)));
  }

  std::vector<double> program, peer, draws, switches, starts, start_draws;
  const std::string peer_command = "stat -c %X " + bench::quoted(base / "files") + "/* > /dev/null";
  for (std::size_t round = 0; round < runs; ++round) {
    peer.push_back(bench::seconds([&] { (void)bench::shell(peer_command); }));
    // The page is drawn again: a new Favorites list whose dates are asked when it shows. An
    // emptied box is drawn anew; one that shows the same page keeps it. The draw is timed on
    // its own; the dates from its end until the last one shows.
    draws.push_back(bench::seconds([&] {
      tw::clear_home_page(landing);
      tw::update_pane_environments(w);
    }));
    program.push_back(bench::seconds([&] {
      if (!spin_until([&] { return dated() == count; }, 30)) {
        GtkWidget* box = tw::home_first_with_class(GTK_WIDGET(landing), "home-favorites");
        fail(std::format("a round was not dated ({} of {} rows, peak {}, mapped {}, visible {})", dated(),
                         box != nullptr ? tw::flow_box_children(box).size() : 0, tw::home_date_queries_peak(),
                         box != nullptr && gtk_widget_get_mapped(box), box != nullptr && gtk_widget_get_visible(box)));
      }
    }));
  }
  // A page switch that changes nothing: the page is drawn again from the same inputs.
  for (std::size_t round = 0; round < runs; ++round)
    switches.push_back(bench::seconds([&] {
      tw::update_pane_environments(w);
      if (!spin_until([&] { return dated() == count; }, 30)) fail("a page switch was not dated");
    }));
  // A new window of the same application that starts on Home, until its Favorites are dated.
  GtkApplication* app = gtk_window_get_application(GTK_WINDOW(shown.window));
  tw::AppContext& context = tw::AppContext::of(w.context());
  for (std::size_t round = 0; round < runs; ++round) {
    TwBrowserWindow* started = nullptr;
    const std::uint64_t before = tw::home_page_draws();
    starts.push_back(bench::seconds([&] {
      started = context.new_window(app, "tw:home");
      gtk_window_present(GTK_WINDOW(started));
      tw::BrowserWindow& s = tw::BrowserWindow::of(started);
      GtkBox* box = tw::FolderPane::of(s.parts().folder_pane).landing();
      if (!spin_until([&] { return tw::home_first_with_class(GTK_WIDGET(box), "home-favorites") != nullptr; }, 30))
        fail("no home page in a new window");
      tw::show_home_files_tab(box, true);
      if (!spin_until([&] { return dated_rows(box) == count; }, 60)) fail("a new window was not dated");
    }));
    start_draws.push_back(double(tw::home_page_draws() - before));
    gtk_window_destroy(GTK_WINDOW(started));
    spin_until([] { return false; }, 0.2);
  }
  std::printf("page switch that changes nothing, until dated: %.1f ms; window started on Home until dated: %.1f ms, "
              "draws %.0f (medians of %zu)\n",
              bench::median_of(switches) * 1000, bench::median_of(starts) * 1000, bench::median_of(start_draws), runs);
  std::printf("%zu favourites dated: program %.1f ms after a draw of %.1f ms, stat -c %%X %.1f ms (medians of %zu); "
              "peak of open queries %zu\n",
              count, bench::median_of(program) * 1000, bench::median_of(draws) * 1000, bench::median_of(peer) * 1000, runs,
              tw::home_date_queries_peak());
  bench::paired_ratio_row("home-favorites-" + std::to_string(count) + "-dates", program, peer, "<=3");
  gtk_window_destroy(GTK_WINDOW(shown.window));
  std::error_code error;
  fs::remove_all(base, error);
  return 0;
}
