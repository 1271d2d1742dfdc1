// The home page's Recent list in a real browser window: the desktop's recent files hold 5,000
// entries, and the page reads them through GVfs and shows the newest 50 rows, against
// `gio list -a standard::name,recent::modified recent:///` piped to `sort` over the same store.
// Rounds taken in turn, medians of TW_BENCH_RUNS (10); TW_BENCH_RECENT_ENTRIES (5000).
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <format>
#include <fstream>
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

// The store as the desktop writes it: one bookmark per file, each visited at its own second.
void write_recent_store(const fs::path& files, std::size_t entries) {
  GBookmarkFile* store = g_bookmark_file_new();
  GDateTime* base = g_date_time_new_now_utc();
  for (std::size_t i = 0; i < entries; ++i) {
    const fs::path file = files / std::format("file-{:05}.txt", i);
    std::ofstream(file) << "x";
    const std::string uri = uri_of(file);
    g_bookmark_file_set_mime_type(store, uri.c_str(), "text/plain");
    g_bookmark_file_add_application(store, uri.c_str(), "tw-bench", "true %u");
    GDateTime* when = g_date_time_add_seconds(base, -static_cast<double>(i));
    g_bookmark_file_set_visited_date_time(store, uri.c_str(), when);
    g_bookmark_file_set_modified_date_time(store, uri.c_str(), when);
    g_date_time_unref(when);
  }
  g_date_time_unref(base);
  gchar* path = g_build_filename(g_get_user_data_dir(), "recently-used.xbel", nullptr);
  g_mkdir_with_parents(g_get_user_data_dir(), 0700);
  if (!g_bookmark_file_to_file(store, path, nullptr)) fail("cannot write the recent files");
  g_free(path);
  g_bookmark_file_free(store);
}

std::size_t listed_by_gio() {
  gchar* out = nullptr;
  if (!g_spawn_command_line_sync("sh -c 'gio list recent:/// | wc -l'", &out, nullptr, nullptr, nullptr)) return 0;
  const std::size_t count = out != nullptr ? std::strtoull(out, nullptr, 10) : 0;
  g_free(out);
  return count;
}

}  // namespace

int main() {
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 10);
  const std::size_t entries = bench::env_number("TW_BENCH_RECENT_ENTRIES", 5000);
  if (!bench::has_program("gio")) fail("gio is not installed");
  gchar* dir = g_dir_make_tmp("tw-bench-home-recent-XXXXXX", nullptr);
  const fs::path base = dir;
  g_free(dir);
  fs::create_directories(base / "files");
  fs::create_directories(base / "settings");
  gtk_init();
  g_log_set_always_fatal(G_LOG_LEVEL_ERROR);
  std::printf("writing %zu recent files ...\n", entries);
  std::fflush(stdout);
  write_recent_store(base / "files", entries);
  if (!spin_until([&] { return listed_by_gio() == entries; }, 60)) fail("GVfs does not list the recent files");

  tw::SettingsData data;
  data.preferences.home_quick_access = true;
  std::ofstream(base / "settings" / "settings.json") << tw::SettingsData::to_file_text(data);
  bench::BenchWindow shown = bench::open_bench_window(base / "settings", "tw:home");
  if (shown.window == nullptr) fail("no window");
  GtkBox* landing = tw::FolderPane::of(shown.browser().parts().folder_pane).landing();
  auto recent_box = [&]() -> GtkBox* {
    GtkWidget* box = tw::home_first_with_class(GTK_WIDGET(landing), "home-recent");
    return box != nullptr && GTK_IS_BOX(box) ? GTK_BOX(box) : nullptr;
  };
  const std::size_t rows = std::min<std::size_t>(entries, tw::kHomeRecentLimit);
  // The page is drawn again while the volume monitors come up: the rounds start once it has shown
  // its rows and stayed the same for two seconds.
  GtkBox* settled = nullptr;
  gint64 since = g_get_monotonic_time();
  if (!spin_until([&] {
        GtkBox* now = recent_box();
        if (now != settled) {
          settled = now;
          since = g_get_monotonic_time();
        }
        return now != nullptr && tw::flow_box_children(GTK_WIDGET(now)).size() == rows &&
               g_get_monotonic_time() - since > 2 * G_USEC_PER_SEC;
      },
      60))
    fail("the home page did not settle");

  std::vector<double> program, peer;
  const std::string peer_command = "gio list -a standard::name,recent::modified recent:/// | sort > /dev/null";
  for (std::size_t round = 0; round < runs; ++round) {
    peer.push_back(bench::seconds([&] { (void)bench::shell(peer_command); }));
    GtkBox* box = recent_box();
    if (box == nullptr) fail("no Recent list");
    g_object_ref(box);  // held: a page drawn again meanwhile fails the round, not the program
    // A marker the refill removes: the round ends when the new rows replaced it.
    GtkWidget* marker = gtk_label_new("");
    gtk_box_append(box, marker);
    g_object_ref(marker);
    program.push_back(bench::seconds([&] {
      tw::load_home_recent(landing, box, {});
      if (!spin_until([&] { return gtk_widget_get_parent(marker) == nullptr &&
                                   tw::flow_box_children(GTK_WIDGET(box)).size() == rows; },
                      60))
        fail(std::format("the Recent list was not filled ({} rows, marker {})",
                         tw::flow_box_children(GTK_WIDGET(box)).size(),
                         gtk_widget_get_parent(marker) == nullptr ? "gone" : "kept"));
    }));
    g_object_unref(marker);
    g_object_unref(box);
  }
  std::printf("recent %zu to %zu rows: program %.1f ms, gio list | sort %.1f ms (medians of %zu)\n", entries, rows,
              bench::median_of(program) * 1000, bench::median_of(peer) * 1000, runs);
  bench::paired_ratio_row("home-recent-" + std::to_string(entries) + "-to-" + std::to_string(rows), program, peer,
                          "<=2");
  gtk_window_destroy(GTK_WINDOW(shown.window));
  std::error_code error;
  fs::remove_all(base, error);
  return 0;
}
