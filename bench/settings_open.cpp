// `win.settings` in a fresh window until the settings page, every category built, is painted,
// against GtkBuilder loading a generated .ui of the same widgets into a window of its own until
// that is painted, interleaved, medians of TW_BENCH_RUNS (10).
#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/bench_window.hpp"
#include "bench/ratio.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace fs = std::filesystem;

namespace {

std::string escaped(const char* text) {
  gchar* out = g_markup_escape_text(text != nullptr ? text : "", -1);
  std::string result = out;
  g_free(out);
  return result;
}

// The widget tree as plain GTK widgets: stacks as stacks, other containers as boxes, labels,
// switches, entries and images as themselves.
void write_ui(GtkWidget* widget, std::string& ui) {
  if (GTK_IS_LABEL(widget)) {
    ui += "<object class=\"GtkLabel\"><property name=\"label\">" + escaped(gtk_label_get_text(GTK_LABEL(widget))) +
          "</property><property name=\"wrap\">" + (gtk_label_get_wrap(GTK_LABEL(widget)) ? "1" : "0") +
          "</property></object>";
    return;
  }
  if (GTK_IS_SWITCH(widget)) return void(ui += "<object class=\"GtkSwitch\"/>");
  if (GTK_IS_ENTRY(widget) || GTK_IS_SEARCH_ENTRY(widget)) return void(ui += "<object class=\"GtkEntry\"/>");
  if (GTK_IS_IMAGE(widget)) return void(ui += "<object class=\"GtkImage\"/>");
  // A stack shows one page, there as here.
  if (GTK_IS_STACK(widget)) {
    ui += "<object class=\"GtkStack\">";
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      ui += "<child>";
      write_ui(c, ui);
      ui += "</child>";
    }
    return void(ui += "</object>");
  }
  // Boxes that lay out their children with a layout of their own (the wrapping rows) have no
  // orientation to read.
  GtkLayoutManager* layout = gtk_widget_get_layout_manager(widget);
  const bool horizontal = layout != nullptr && GTK_IS_BOX_LAYOUT(layout) &&
                          gtk_orientable_get_orientation(GTK_ORIENTABLE(layout)) == GTK_ORIENTATION_HORIZONTAL;
  ui += std::string("<object class=\"GtkBox\"><property name=\"orientation\">") +
        (horizontal ? "horizontal" : "vertical") + "</property>";
  if (!gtk_widget_get_visible(widget)) ui += "<property name=\"visible\">0</property>";
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    ui += "<child>";
    write_ui(c, ui);
    ui += "</child>";
  }
  ui += "</object>";
}

// Seconds from `change` to the next frame the window paints once `ready` holds.
double until_painted(GtkWidget* window, const std::function<void()>& change, const std::function<bool()>& ready) {
  bool painted = false;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                            *static_cast<bool*>(data) = true;
                                          }),
                                          &painted);
  const double seconds = bench::seconds([&] {
    change();
    while (!ready()) g_main_context_iteration(nullptr, TRUE);
    painted = false;
    gtk_widget_queue_draw(window);
    while (!painted) g_main_context_iteration(nullptr, TRUE);
  });
  g_signal_handler_disconnect(clock, handler);
  return seconds;
}

void settle(GtkWidget* window) {
  while (!gtk_widget_get_mapped(window)) g_main_context_iteration(nullptr, TRUE);
  for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace

int main() {
  gtk_init();
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 10);
  gchar* dir = g_dir_make_tmp("tw-bench-settings-open-XXXXXX", nullptr);
  const fs::path base = dir;
  g_free(dir);
  fs::create_directories(base / "start");
  const std::string start = (base / "start").string();
  bench::BenchWindow shown = bench::open_bench_window(base / "settings", start, 1200, 800);
  if (shown.window == nullptr) return 1;
  tw::AppContext& context = tw::AppContext::of(shown.state->context());
  // The peer's .ui, from a page built once.
  shown.browser().show_settings();
  TwSettingsPage* first = shown.browser().parts().settings_page;
  tw::SettingsPage::build_pages(first);
  settle(GTK_WIDGET(shown.window));
  std::string ui = "<?xml version=\"1.0\"?><interface>";
  ui += "<object class=\"GtkBox\" id=\"root\"><child>";
  write_ui(GTK_WIDGET(first), ui);
  ui += "</child></object></interface>";
  std::printf(".ui of the settings page: %zu bytes\n", ui.size());

  std::vector<double> ours, theirs;
  for (std::size_t round = 0; round < runs; ++round) {
    GtkWidget* peer = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(peer), 1200, 800);
    gtk_window_present(GTK_WINDOW(peer));
    settle(peer);
    theirs.push_back(until_painted(
        peer,
        [&] {
          GtkBuilder* builder = gtk_builder_new_from_string(ui.c_str(), static_cast<gssize>(ui.size()));
          gtk_window_set_child(GTK_WINDOW(peer), GTK_WIDGET(gtk_builder_get_object(builder, "root")));
          g_object_unref(builder);
        },
        [] { return true; }));
    gtk_window_destroy(GTK_WINDOW(peer));

    TwBrowserWindow* window = context.new_window(context.application(), start);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_window_present(GTK_WINDOW(window));
    settle(GTK_WIDGET(window));
    // The page is made when the settings are first shown: its making counts.
    ours.push_back(until_painted(
        GTK_WIDGET(window), [&] { g_action_group_activate_action(G_ACTION_GROUP(window), "settings", nullptr); },
        [&] {
          TwSettingsPage* page = tw::BrowserWindow::of(window).parts().settings_page;
          return page != nullptr && gtk_widget_get_mapped(GTK_WIDGET(page));
        }));
    gtk_window_destroy(GTK_WINDOW(window));
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
  }
  std::printf("settings to a painted page: ours %.1f ms, GtkBuilder of the same widgets %.1f ms (medians)\n",
              bench::median_of(ours) * 1000, bench::median_of(theirs) * 1000);
  bench::paired_ratio_row("settings_open_painted", ours, theirs, "<=1.5");
  gtk_window_destroy(GTK_WINDOW(shown.window));
  std::error_code ignored;
  fs::remove_all(base, ignored);
  return 0;
}
