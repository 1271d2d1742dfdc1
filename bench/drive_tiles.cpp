// Drives on the This PC page of a real browser window, served by the scripted volume monitor:
// with 30 drives shown, a 31st plugged in until its tile and its free-space bar show, against
// `gio mount -l` plus `df -B1 --output=size,avail` over the 31 roots; then 30 drives plugged in
// one after the other, counting the page's rebuilds. Rounds taken in turn, medians of
// TW_BENCH_RUNS (10).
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
#include "tw-app/tests/support/scripted_drives/scripted_drives_env.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"

namespace fs = std::filesystem;

namespace {

using bench::fail;
using bench::spin_until;

// Set once at the start of main. The helpers below build their paths from it, so none of them may
// run earlier.
fs::path g_scripts;

// Numbers start at 0 and take two digits, so the 31st drive is drive-30. The group names in the
// key file follow the same form.
fs::path root_of(std::size_t i) { return g_scripts / std::format("drive-{:02}", i); }

// The path must be absolute, since g_filename_to_uri returns null for a relative one.
std::string uri_of(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri;
  g_free(uri);
  return out;
}

// The key file with drives [0, count).
void write_drives(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text += std::format("[drive-{:02}]\nname=Drive {:02}\nkind=removable\nroot={}\nmounted=true\ncan-eject=true\n"
                        "can-unmount=true\n",
                        i, i, root_of(i).string());
  // The text goes to a second file in the same folder, which then replaces the real one in a
  // single rename, so a reader sees either the old drives or the new ones and never half a file.
  // The unnamed stream is closed at the end of its statement, before the rename.
  const fs::path next = g_scripts / "drives.ini.next";
  std::ofstream(next) << text;
  fs::rename(next, g_scripts / "drives.ini");
}

// Searches depth first below root, without testing root itself, for the flow box child whose
// widget name is the given one. Main passes a drive's root URI as that name.
GtkWidget* find_named(GtkWidget* root, const std::string& name) {
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (GTK_IS_FLOW_BOX_CHILD(c) && name == gtk_widget_get_name(c)) return c;
    if (GtkWidget* found = find_named(c, name)) return found;
  }
  return nullptr;
}

// Like the search above, this looks at every level below root but not at root.
bool has_class_below(GtkWidget* root, const char* css_class) {
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (gtk_widget_has_css_class(c, css_class) || has_class_below(c, css_class)) return true;
  return false;
}

}  // namespace

int main() {
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 10);
  if (!bench::has_program("gio") || !bench::has_program("df")) {
    std::printf("drive-tiles: gio or df is missing; nothing measured\n");
    return 0;
  }
  g_scripts = tw::use_scripted_drives("tw-bench-drive-tiles-XXXXXX");
  // The folders exist before any key file names them, and df needs them too, as it fails on a path
  // that is not there.
  for (std::size_t i = 0; i < 61; ++i) fs::create_directories(root_of(i));
  write_drives(30);
  fs::create_directories(g_scripts / "settings");
  gtk_init();
  // Only errors end the run; warnings and criticals are just logged.
  g_log_set_always_fatal(G_LOG_LEVEL_ERROR);
  bench::BenchWindow shown = bench::open_bench_window(g_scripts / "settings", "tw:pc", 1400, 900);
  if (shown.window == nullptr) fail("no window");
  GtkBox* landing = tw::FolderPane::of(shown.browser().parts().folder_pane).landing();
  // A drive counts as shown once its tile has a widget of class "capacity" below it, so a tile
  // still without its bar does not stop the clock. The tile is looked up afresh on each call,
  // because a rebuild of the page may replace it.
  const auto drive_shown = [&](std::size_t i) {
    GtkWidget* tile = find_named(GTK_WIDGET(landing), uri_of(root_of(i)));
    return tile != nullptr && has_class_below(tile, "capacity");
  };
  const auto all_shown = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      if (!drive_shown(i)) return false;
    return true;
  };
  // The first round must start from a settled page, or it would also be charged for the first 30
  // drives.
  if (!spin_until([&] { return all_shown(30); }, 60)) fail("the 30 drives never showed with their bars");

  std::string roots;
  // Takes in drive-30 although the key file lists only 30 drives while the peer runs. The roots
  // are plain folders, so df can answer for it either way.
  for (std::size_t i = 0; i < 31; ++i) roots += " " + bench::quoted(root_of(i));
  const std::string peer_command = "gio mount -l > /dev/null && df -B1 --output=size,avail" + roots + " > /dev/null";
  std::vector<double> program, peer;
  for (std::size_t round = 0; round < runs; ++round) {
    peer.push_back(bench::seconds([&] { (void)bench::shell(peer_command); }));
    // The clock covers the key file's change, its way through the monitor and the page's drawing
    // up to the bar. Index 30 is the 31st drive.
    program.push_back(bench::seconds([&] {
      write_drives(31);
      if (!spin_until([&] { return drive_shown(30); }, 30)) fail("the 31st drive never showed with its bar");
    }));
    // Unplugs the drive outside the clock and waits until its tile is gone. A tile left over would
    // satisfy the next round's check at once, and that round would measure nothing.
    write_drives(30);
    if (!spin_until([&] { return find_named(GTK_WIDGET(landing), uri_of(root_of(30))) == nullptr; }, 30))
      fail("the 31st drive never went");
  }
  std::printf("the 31st drive shown: program %.1f ms, gio mount -l + df %.1f ms (medians of %zu)\n",
              bench::median_of(program) * 1000, bench::median_of(peer) * 1000, runs);
  bench::paired_ratio_row("drive-tiles-31st", program, peer, "<=5");

  // 30 drives plugged in one after the other, as fast as the key file changes.
  const unsigned before = tw::this_pc_page_draws(landing);
  // Each pass adds one drive, from 31 to 60, which makes 30 changes of the file.
  for (std::size_t count = 31; count <= 60; ++count) {
    write_drives(count);
    // Up to five turns that do not block let pending events through between two changes, without
    // waiting for the page to catch up. Changes that come close together can thus share a rebuild.
    for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
  }
  // The counter is read only after all 60 drives show, so that rebuilds still under way are
  // counted.
  if (!spin_until([&] { return all_shown(60); }, 60)) fail("the 30 new drives never all showed");
  const unsigned rebuilds = tw::this_pc_page_draws(landing) - before;
  std::printf("30 drives plugged in: %u page rebuilds\n", rebuilds);
  // The figure is a count, not a time: at most 3 rebuilds for the 30 drives.
  bench::ratio_row("drive-tiles-30-events-rebuilds", double(rebuilds), "<=3");
  gtk_window_destroy(GTK_WINDOW(shown.window));
  // With an error code the removal does not throw, so leftover files cannot fail a finished run.
  std::error_code error;
  fs::remove_all(g_scripts, error);
  return 0;
}
