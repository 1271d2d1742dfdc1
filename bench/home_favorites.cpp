// The dates of the home page's Favorites rows in a real browser window: 500 favourites (the
// store's cap) shown, until every row has its access date, against `stat -c %X` over the same
// files; with the peak of date queries open at once. Rounds taken in turn, medians of
// TW_BENCH_RUNS (10); TW_BENCH_FAVORITES (500).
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
  auto dated = [&] {
    GtkWidget* box = tw::home_first_with_class(GTK_WIDGET(landing), "home-favorites");
    std::size_t n = 0;
    if (box != nullptr && gtk_widget_get_mapped(box))
      for (GtkFlowBoxChild* child : tw::flow_box_children(box)) {
        GtkWidget* date = tw::home_first_with_class(GTK_WIDGET(child), "home-row-detail");
        if (date != nullptr && *gtk_label_get_text(GTK_LABEL(date)) != '\0') ++n;
      }
    return n;
  };
  if (!spin_until([&] { return dated() == count; }, 120)) {
    GtkWidget* box = tw::home_first_with_class(GTK_WIDGET(landing), "home-favorites");
    fail(std::format("the favourites were not dated ({} of {} rows, peak {}, mapped {})", dated(),
                     box != nullptr ? tw::flow_box_children(box).size() : 0, tw::home_date_queries_peak(),
                     box != nullptr && gtk_widget_get_mapped(box)));
  }

  std::vector<double> program, peer, draws;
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
