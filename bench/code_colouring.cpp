// A 1 MiB C++ file from its read to the first coloured screen in the card's code view, ten
// rounds, medians, with the longest main-loop gap seen while it is coloured; and a one-line
// 1 MiB file (shown broken and uncoloured) to its first drawn screen, each in a window that
// stays open from file to file, as the card does. The C++ file is held to
// GNU source-highlight colouring the same file, run in turn with the rounds.
#include <gtk/gtk.h>
#include <gtksourceview/gtksource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-app/window/quick_preview/code/code_view.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 10;

GtkSourceView* find_source_view(GtkWidget* widget) {
  if (GTK_SOURCE_IS_VIEW(widget)) return GTK_SOURCE_VIEW(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
    if (GtkSourceView* found = find_source_view(child)) return found;
  return nullptr;
}

bool coloured_at(GtkTextBuffer* buffer, int offset) {
  GtkTextIter at;
  gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
  GSList* tags = gtk_text_iter_get_tags(&at);
  bool coloured = false;
  for (GSList* l = tags; l != nullptr; l = l->next) {
    gboolean set = FALSE;
    g_object_get(l->data, "foreground-set", &set, nullptr);
    coloured = coloured || set;
  }
  g_slist_free(tags);
  return coloured;
}

// The main loop's longest wait between two ticks of a 1 ms timer.
struct GapWatch {
  Clock::time_point last = Clock::now();
  double longest_ms = 0;
  guint source = g_timeout_add_full(G_PRIORITY_HIGH, 1, +[](gpointer data) -> gboolean {
    auto* w = static_cast<GapWatch*>(data);
    const auto now = Clock::now();
    w->longest_ms = std::max(w->longest_ms, std::chrono::duration<double, std::milli>(now - w->last).count());
    w->last = now;
    return G_SOURCE_CONTINUE;
  }, this, nullptr);
  ~GapWatch() { g_source_remove(source); }
};

struct Round {
  double ms;
  double gap_ms;
};

// The card's window stays open from file to file, as the program's does: one 800x600 window.
GtkWindow* card_window() {
  static GtkWindow* const window = [] {
    auto* made = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(made, 800, 600);
    gtk_window_present(made);
    while (!gtk_widget_get_mapped(GTK_WIDGET(made))) g_main_context_iteration(nullptr, TRUE);
    return made;
  }();
  return window;
}

// Reads the file, shows it in the card's window and waits for a frame painted once `done`
// holds for its buffer.
Round show(const fs::path& path, const char* key, const std::function<bool(GtkTextBuffer*)>& done) {
  GtkWindow* window = card_window();
  const auto start = Clock::now();
  // The read runs on a worker in the program; the main loop's share starts with the view.
  auto code = tw::show_code_preview(path.string(), key, false, nullptr);
  GapWatch gaps;
  GtkWidget* view = tw::new_code_view(*code, key, false);
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), view);
  gtk_window_set_child(window, scroller);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(find_source_view(view)));
  // The screen is there once a frame has been painted with it.
  struct Shown {
    const std::function<bool(GtkTextBuffer*)>& done;
    GtkTextBuffer* buffer;
    GtkWidget* view;
    bool painted = false;
  } shown{done, buffer, view};
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  const gulong painted = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
    auto* s = static_cast<Shown*>(data);
    s->painted = s->painted || (s->done(s->buffer) && gtk_widget_get_mapped(s->view));
  }), &shown);
  while (!shown.painted) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(clock, painted);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // A wait still open when the screen came counts too.
  const double gap =
      std::max(gaps.longest_ms, std::chrono::duration<double, std::milli>(Clock::now() - gaps.last).count());
  gtk_window_set_child(window, nullptr);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return {ms, gap};
}

// One run of source-highlight over the file into escape sequences, in ms; none when it is missing.
std::optional<double> source_highlight(const fs::path& path, const char* language) {
  const std::string input = path.string();
  const char* argv[] = {"source-highlight", "-s", language, "-f", "esc", "-i", input.c_str(), "-o", "/dev/null", nullptr};
  const auto start = Clock::now();
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                    nullptr, &status, nullptr) ||
      !g_spawn_check_wait_status(status, nullptr))
    return std::nullopt;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void figure(const char* name, const fs::path& path, const char* key, const std::function<bool(GtkTextBuffer*)>& done,
            const char* peer_language = nullptr) {
  std::vector<double> times, gaps, peer;
  (void)show(path, key, done);  // warm
  bool peer_ran = peer_language != nullptr && source_highlight(path, peer_language).has_value();
  for (int i = 0; i < kRounds; ++i) {
    if (peer_ran) {
      const auto ms = source_highlight(path, peer_language);
      peer_ran = ms.has_value();
      if (ms) peer.push_back(*ms);
    }
    const Round r = show(path, key, done);
    times.push_back(r.ms);
    gaps.push_back(r.gap_ms);
  }
  std::printf("%-44s %9.2f ms, longest main-loop gap %7.2f ms (worst %7.2f)\n", name, bench::median_of(times),
              bench::median_of(gaps), *std::ranges::max_element(gaps));
  if (peer_language == nullptr) return;
  if (peer.size() == times.size()) {
    std::printf("%-44s %9.2f ms\n", "  source-highlight, the whole file", bench::median_of(peer));
    bench::paired_ratio_row("code colouring, 1 MiB C++ first coloured screen / source-highlight", times, peer, "<=1.5");
  } else {
    std::printf("  source-highlight did not run: no ratio\n");
  }
  bench::ratio_row("code colouring, longest main-loop gap while colouring, ms", bench::median_of(gaps), "<=16",
                   bench::spread_of(gaps));
}

}  // namespace

int main() {
  gtk_init();
  gchar* made = g_dir_make_tmp("tw-bench-colouring-XXXXXX", nullptr);
  const fs::path dir = made;
  g_free(made);
  std::string code;
  while (code.size() < 1'048'576) code += "int value_" + std::to_string(code.size()) + " = compute(a, b) + 42; // note\n";
  std::ofstream(dir / "big.cpp", std::ios::binary) << code;
  std::string line;
  while (line.size() < 1'048'576) line += "var a" + std::to_string(line.size()) + "=f(1,2);";
  std::ofstream(dir / "one.js", std::ios::binary) << line;
  // "int" opens the first line and the comment closes it: both coloured means the first screen is.
  figure("1 MiB C++ to its first coloured screen", dir / "big.cpp", "cpp",
         [](GtkTextBuffer* buffer) { return coloured_at(buffer, 0) && coloured_at(buffer, 40); }, "cpp");
  figure("one 1 MiB line to its first shown screen", dir / "one.js", "js",
         [](GtkTextBuffer* buffer) { return gtk_text_buffer_get_char_count(buffer) > 0; });
  fs::remove_all(dir);
  return 0;
}
