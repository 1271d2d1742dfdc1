// Typing "split" into the search of a fully built settings page against a GtkFilterListModel with
// a GtkStringFilter over the same rows' texts shown in a list view, interleaved, medians of
// TW_BENCH_RUNS (10) words; with the slowest frame of ours. Each key is timed from the start of
// the frame whose update phase makes its "changed" to that frame's "after-paint"; our word also
// counts the frames after the last key until every page shows the result.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/bench_window.hpp"
#include "bench/ratio.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_page/settings_search.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWord = "split";

// Every label text of each row, as the settings search reads them.
std::vector<std::string> row_texts(GtkWidget* under) {
  std::vector<std::string> texts;
  std::vector<GtkWidget*> stack{under};
  while (!stack.empty()) {
    GtkWidget* widget = stack.back();
    stack.pop_back();
    if (TW_IS_SETTING_ROW(widget)) {
      std::string text;
      std::vector<GtkWidget*> inner{widget};
      while (!inner.empty()) {
        GtkWidget* w = inner.back();
        inner.pop_back();
        if (GTK_IS_LABEL(w)) text += std::string(gtk_label_get_text(GTK_LABEL(w))) + " ";
        for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
          inner.push_back(c);
      }
      texts.push_back(std::move(text));
      continue;
    }
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
      stack.push_back(c);
  }
  return texts;
}

// Seconds one frame costs: `change` runs in the "update" phase of a frame, so that frame lays out
// and paints it, and the time runs from the frame's "before-paint" (so that the widgets' own frame
// callbacks count) to its "after-paint". The wait for the frame to start is the frame clock's
// pacing, not the key's work, and is left out.
double until_painted(GtkWidget* window, const std::function<void()>& change) {
  struct Key {
    const std::function<void()>& change;
    std::chrono::steady_clock::time_point start{};
    double seconds = -1;
    bool changed = false;
  } key{change};
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  const gulong before = g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                           auto* key = static_cast<Key*>(data);
                                           if (key->start == std::chrono::steady_clock::time_point{})
                                             key->start = std::chrono::steady_clock::now();
                                         }),
                                         &key);
  const gulong update = g_signal_connect(clock, "update", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                           auto* key = static_cast<Key*>(data);
                                           if (key->start == std::chrono::steady_clock::time_point{} || key->changed) return;
                                           key->changed = true;
                                           key->change();
                                         }),
                                         &key);
  const gulong painted = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                            auto* key = static_cast<Key*>(data);
                                            if (!key->changed || key->seconds >= 0) return;
                                            key->seconds =
                                                std::chrono::duration<double>(std::chrono::steady_clock::now() - key->start).count();
                                          }),
                                          &key);
  gtk_widget_queue_draw(window);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_UPDATE);
  while (key.seconds < 0) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(clock, before);
  g_signal_handler_disconnect(clock, update);
  g_signal_handler_disconnect(clock, painted);
  return key.seconds;
}

}  // namespace

int main() {
  gtk_init();
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 10);
  gchar* dir = g_dir_make_tmp("tw-bench-settings-search-XXXXXX", nullptr);
  const fs::path base = dir;
  g_free(dir);
  fs::create_directories(base / "start");
  bench::BenchWindow shown = bench::open_bench_window(base / "settings", (base / "start").string(), 1200, 800);
  if (shown.window == nullptr) return 1;
  shown.browser().show_settings();
  TwSettingsPage* page = shown.browser().parts().settings_page;
  tw::SettingsPage::build_pages(page);
  while (!gtk_widget_get_mapped(GTK_WIDGET(page))) g_main_context_iteration(nullptr, TRUE);
  for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
  GtkEditable* search = GTK_EDITABLE(tw::SettingsPage::search_entry(page));

  // The peer: the same texts in a filtered list view of a window of its own.
  const std::vector<std::string> texts = row_texts(GTK_WIDGET(page));
  std::printf("rows: %zu\n", texts.size());
  GtkStringList* strings = gtk_string_list_new(nullptr);
  for (const std::string& text : texts) gtk_string_list_append(strings, text.c_str());
  GtkStringFilter* filter = gtk_string_filter_new(gtk_property_expression_new(GTK_TYPE_STRING_OBJECT, nullptr, "string"));
  gtk_string_filter_set_match_mode(filter, GTK_STRING_FILTER_MATCH_MODE_SUBSTRING);
  gtk_string_filter_set_ignore_case(filter, TRUE);
  GtkFilterListModel* filtered = gtk_filter_list_model_new(G_LIST_MODEL(strings), GTK_FILTER(filter));
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item) {
                     gtk_list_item_set_child(item, gtk_label_new(nullptr));
                   }),
                   nullptr);
  g_signal_connect(factory, "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item) {
                     auto* text = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
                     gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(item)), gtk_string_object_get_string(text));
                   }),
                   nullptr);
  GtkWidget* list = gtk_list_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(filtered))), factory);
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list);
  GtkWidget* peer = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(peer), 1200, 800);
  gtk_window_set_child(GTK_WINDOW(peer), scroller);
  gtk_window_present(GTK_WINDOW(peer));
  while (!gtk_widget_get_mapped(peer)) g_main_context_iteration(nullptr, TRUE);

  std::vector<double> ours, theirs;
  double slowest_key = 0, slowest_frame = 0, peer_slowest = 0;
  const std::string word = kWord;
  for (std::size_t round = 0; round < runs; ++round) {
    double peer_word = 0, our_word = 0;
    for (std::size_t n = 1; n <= word.size(); ++n) {
      const double key = until_painted(peer, [&] { gtk_string_filter_set_search(filter, word.substr(0, n).c_str()); });
      peer_slowest = std::max(peer_slowest, key);
      peer_word += key;
    }
    gtk_string_filter_set_search(filter, "");
    for (std::size_t n = 1; n <= word.size(); ++n) {
      // As a keystroke does: one insertion at the end, so one "changed" with the whole text.
      const double key = until_painted(GTK_WIDGET(shown.window), [&] {
        int at = static_cast<int>(n - 1);
        gtk_editable_insert_text(search, &word[n - 1], 1, &at);
      });
      slowest_key = std::max(slowest_key, key);
      our_word += key;
    }
    while (!tw::SettingsSearch::settled(page)) {
      const double frame = until_painted(GTK_WIDGET(shown.window), [] {});
      slowest_frame = std::max(slowest_frame, frame);
      our_word += frame;
    }
    slowest_frame = std::max(slowest_frame, slowest_key);
    gtk_editable_set_text(search, "");
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    ours.push_back(our_word);
    theirs.push_back(peer_word);
  }
  std::printf("typing \"%s\": ours %.2f ms, filtered list view %.2f ms (medians); slowest key %.2f ms, slowest frame %.2f ms"
              " (the list view's slowest key %.2f ms)\n",
              kWord, bench::median_of(ours) * 1000, bench::median_of(theirs) * 1000, slowest_key * 1000,
              slowest_frame * 1000, peer_slowest * 1000);
  bench::paired_ratio_row("settings_search_typing", ours, theirs, "<=3");
  // Every frame while the word is typed and shown, the key's own and those that follow it.
  bench::ratio_row("settings_search_slowest_key_ms", slowest_frame * 1000, "<16");
  gtk_window_destroy(GTK_WINDOW(peer));
  gtk_window_destroy(GTK_WINDOW(shown.window));
  std::error_code ignored;
  fs::remove_all(base, ignored);
  return 0;
}
