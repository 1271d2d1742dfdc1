// Flinging through 100,000 items (1,000 PNGs with cached thumbnails, 100 folders, the rest
// text files) in Details and in the icon view, against a minimal GtkColumnView and
// GtkGridView over small objects with a label and a themed icon. A plain program: it prints
// frame-time percentiles, memory per item and the thumbnail reads started.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/folder_view/grid/grid_mode.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"

namespace {

constexpr int kItems = 100'000;

long rss_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::vector<tw::Entry> make_entries(const std::string& cache) {
  std::vector<tw::Entry> out;
  out.reserve(kItems);
  GdkPixbuf* thumb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 128, 96);
  gdk_pixbuf_fill(thumb, 0x3080c0ff);
  for (int i = 0; i < kItems; ++i) {
    tw::Entry e;
    char name[64];
    bool folder = i < 100, picture = i >= 100 && i < 1100;
    std::snprintf(name, sizeof name, folder ? "folder %05d" : picture ? "picture %05d.png" : "note %05d.txt", i);
    e.name = name;
    gchar* escaped = g_uri_escape_string(name, nullptr, FALSE);
    e.uri = std::string("file:///bench/") + escaped;
    g_free(escaped);
    e.is_dir = folder;
    e.kind = folder ? tw::EntryKind::Directory : tw::EntryKind::File;
    e.type_label = folder ? "File folder" : picture ? "PNG image" : "Text Document";
    e.content_type = folder ? "inode/directory" : picture ? "image/png" : "text/plain";
    if (!folder) e.size = 1000 + i;
    e.modified = 1'700'000'000 + i;
    if (picture) {
      std::string path = cache + "/" + tw::thumbnail_file_name(e.uri);
      std::string mtime = std::to_string(*e.modified);
      gdk_pixbuf_save(thumb, path.c_str(), "png", nullptr, "tEXt::Thumb::URI", e.uri.c_str(), "tEXt::Thumb::MTime",
                      mtime.c_str(), nullptr);
    }
    out.push_back(std::move(e));
  }
  g_object_unref(thumb);
  return out;
}

struct Fling {
  GtkAdjustment* adjustment = nullptr;
  double step = 1.0;  // pages per frame
  int frames = 0;
  int limit = 240;
  gint64 last = 0;
  gint64 tick_start = 0;
  std::vector<double> intervals;
  std::vector<double> work;  // the frame's own time: from the tick to the end of painting
  std::vector<double> layout;  // of which the tick and the layout
  bool done = false;
};

void on_layout(GdkFrameClock*, gpointer data) {
  auto* f = static_cast<Fling*>(data);
  if (f->tick_start != 0) f->layout.push_back((g_get_monotonic_time() - f->tick_start) / 1000.0);
}

void on_after_paint(GdkFrameClock*, gpointer data) {
  auto* f = static_cast<Fling*>(data);
  if (f->tick_start != 0) f->work.push_back((g_get_monotonic_time() - f->tick_start) / 1000.0);
  f->tick_start = 0;
}

gboolean on_tick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
  auto* f = static_cast<Fling*>(data);
  gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (f->last != 0) f->intervals.push_back((now - f->last) / 1000.0);
  f->last = now;
  f->tick_start = g_get_monotonic_time();
  double page = gtk_adjustment_get_page_size(f->adjustment);
  double value = gtk_adjustment_get_value(f->adjustment) + page * f->step;
  gtk_adjustment_set_value(f->adjustment, std::min(value, gtk_adjustment_get_upper(f->adjustment) - page));
  if (++f->frames >= f->limit) {
    f->done = true;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// The p95 frame interval of each fling, by label, for the comparisons printed at the end.
std::vector<std::pair<std::string, double>>& p95_intervals() {
  static std::vector<std::pair<std::string, double>> figures;
  return figures;
}

void run_fling(const char* label, GtkWindow* window, GtkScrolledWindow* scroller, double step) {
  Fling f;
  f.adjustment = gtk_scrolled_window_get_vadjustment(scroller);
  f.step = step;
  // Fewer frames for a run under a profiler (TW_BENCH_FRAMES).
  if (const char* frames = g_getenv("TW_BENCH_FRAMES")) f.limit = std::max(2, std::atoi(frames));
  gtk_adjustment_set_value(f.adjustment, 0);
  for (int i = 0; i < 30; ++i) g_main_context_iteration(nullptr, FALSE);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  gulong painted = g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), &f);
  gulong laid_out = g_signal_connect_after(clock, "layout", G_CALLBACK(on_layout), &f);
  gtk_widget_add_tick_callback(GTK_WIDGET(window), on_tick, &f, nullptr);
  while (!f.done) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(clock, painted);
  g_signal_handler_disconnect(clock, laid_out);
  // Frame intervals are whole frames of the clock; the work figure shows what a frame costs.
  std::printf("%-42s p50 %6.2f ms  p95 %6.2f ms  max %6.2f ms;  work p50 %6.2f ms  p95 %6.2f ms"
              " (layout p50 %5.2f ms)\n", label, percentile(f.intervals, 0.5), percentile(f.intervals, 0.95),
              percentile(f.intervals, 1.0), percentile(f.work, 0.5), percentile(f.work, 0.95),
              percentile(f.layout, 0.5));
  p95_intervals().emplace_back(label, percentile(f.intervals, 0.95));
}

void print_ratio(const char* label, const char* over, const char* base) {
  double a = 0, b = 0;
  for (const auto& [name, p95] : p95_intervals()) {
    if (name == over) a = p95;
    if (name == base) b = p95;
  }
  if (a > 0 && b > 0) std::printf("%-42s p95 %.2fx\n", label, a / b);
}

// TW_BENCH_ONLY=minimal, details or icons runs that part alone (for a profiler).
bool runs(const char* part) {
  const char* only = g_getenv("TW_BENCH_ONLY");
  return only == nullptr || *only == '\0' || std::string_view(only) == part;
}

GtkWindow* new_window(GtkWidget* child) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, 1600, 1000);
  gtk_window_set_child(window, child);
  gtk_window_present(window);
  for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
  return window;
}

void minimal_setup(GtkSignalListItemFactory*, GObject* object, gpointer) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_append(GTK_BOX(box), gtk_image_new_from_icon_name("text-x-generic"));
  gtk_box_append(GTK_BOX(box), gtk_label_new(nullptr));
  gtk_list_item_set_child(GTK_LIST_ITEM(object), box);
}

// The same with the icon at 48 pixels, beside the icon view at that size.
void minimal_setup_48(GtkSignalListItemFactory*, GObject* object, gpointer) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  GtkWidget* image = gtk_image_new_from_icon_name("text-x-generic");
  gtk_image_set_pixel_size(GTK_IMAGE(image), 48);
  gtk_box_append(GTK_BOX(box), image);
  gtk_box_append(GTK_BOX(box), gtk_label_new(nullptr));
  gtk_list_item_set_child(GTK_LIST_ITEM(object), box);
}

void minimal_bind(GtkSignalListItemFactory*, GObject* object, gpointer) {
  GtkWidget* box = gtk_list_item_get_child(GTK_LIST_ITEM(object));
  auto* s = GTK_STRING_OBJECT(gtk_list_item_get_item(GTK_LIST_ITEM(object)));
  gtk_label_set_text(GTK_LABEL(gtk_widget_get_last_child(box)), gtk_string_object_get_string(s));
}

// What one bind spends on the texts it sets, per call, over the first items of the store.
void time_bind_texts(GListStore* store) {
  constexpr guint kCalls = 5000;
  auto time = [&](const char* label, auto&& step) {
    gint64 start = g_get_monotonic_time();
    for (guint i = 0; i < kCalls; ++i) {
      auto* item = TW_FILE_ITEM(g_list_model_get_item(G_LIST_MODEL(store), i + 100));
      step(item);
      g_object_unref(item);
    }
    std::printf("%-34s %6.2f us per item\n", label, double(g_get_monotonic_time() - start) / kCalls);
  };
  time("bind text: shown name", [](TwFileItem* item) { (void)tw::file_item::shown_name(item, false); });
  time("bind text: accessible description", [](TwFileItem* item) { (void)tw::item_accessible_description(item); });
  time("bind text: modified column", [](TwFileItem* item) {
    (void)tw::item_column_text(tw::Column::Modified, item, false, false);
  });
  time("bind text: size column", [](TwFileItem* item) { (void)tw::item_column_text(tw::Column::Size, item, false, false); });
}

}  // namespace

int main() {
  gtk_init();
  std::string cache = std::string(g_get_user_cache_dir()) + "/thumbnails/normal";
  g_mkdir_with_parents(cache.c_str(), 0700);
  std::vector<tw::Entry> entries = make_entries(cache);

  // The minimal views.
  if (runs("minimal")) {
    long before = rss_kib();
    GtkStringList* strings = gtk_string_list_new(nullptr);
    for (const tw::Entry& e : entries) gtk_string_list_append(strings, e.name.c_str());
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(minimal_setup), nullptr);
    g_signal_connect(factory, "bind", G_CALLBACK(minimal_bind), nullptr);
    GtkColumnView* bare_columns = GTK_COLUMN_VIEW(gtk_column_view_new(GTK_SELECTION_MODEL(
        gtk_multi_selection_new(G_LIST_MODEL(g_object_ref(strings))))));
    gtk_column_view_append_column(bare_columns, gtk_column_view_column_new("Name", g_object_ref(factory)));
    GtkWidget* bare_scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(bare_scroller), GTK_WIDGET(bare_columns));
    GtkWindow* bare = new_window(bare_scroller);
    std::printf("minimal memory per item: %.0f bytes\n", double(rss_kib() - before) * 1024 / kItems);
    run_fling("minimal column view, page/frame", bare, GTK_SCROLLED_WINDOW(bare_scroller), 1.0);
    run_fling("minimal column view, 0.1 page/frame", bare, GTK_SCROLLED_WINDOW(bare_scroller), 0.1);
    GtkGridView* bare_grid = GTK_GRID_VIEW(gtk_grid_view_new(GTK_SELECTION_MODEL(
        gtk_multi_selection_new(G_LIST_MODEL(g_object_ref(strings)))), g_object_ref(factory)));
    gtk_grid_view_set_max_columns(bare_grid, 14);
    GtkWidget* grid_scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(grid_scroller), GTK_WIDGET(bare_grid));
    gtk_window_set_child(bare, grid_scroller);
    for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
    run_fling("minimal grid view, page/frame", bare, GTK_SCROLLED_WINDOW(grid_scroller), 1.0);
    run_fling("minimal grid view, 0.1 page/frame", bare, GTK_SCROLLED_WINDOW(grid_scroller), 0.1);
    GtkListItemFactory* factory_48 = gtk_signal_list_item_factory_new();
    g_signal_connect(factory_48, "setup", G_CALLBACK(minimal_setup_48), nullptr);
    g_signal_connect(factory_48, "bind", G_CALLBACK(minimal_bind), nullptr);
    GtkGridView* grid_48 = GTK_GRID_VIEW(gtk_grid_view_new(GTK_SELECTION_MODEL(
        gtk_multi_selection_new(G_LIST_MODEL(g_object_ref(strings)))), factory_48));
    gtk_grid_view_set_max_columns(grid_48, 14);
    GtkWidget* scroller_48 = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller_48), GTK_WIDGET(grid_48));
    gtk_window_set_child(bare, scroller_48);
    for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
    run_fling("minimal grid view (48 px), page/frame", bare, GTK_SCROLLED_WINDOW(scroller_48), 1.0);
    run_fling("minimal grid view (48 px), 0.1 page/frame", bare, GTK_SCROLLED_WINDOW(scroller_48), 0.1);
    gtk_window_destroy(bare);
  }

  // The program's views over the folder model.
  long before = rss_kib();
  GListStore* store = g_list_store_new(TW_TYPE_FILE_ITEM);
  tw::append_entries(store, std::move(entries));
  tw::FolderModel model;
  model.set_store(store);
  long listed = rss_kib();
  auto* pane = TW_FOLDER_PANE(g_object_new(TW_TYPE_FOLDER_PANE, nullptr));
  tw::FolderPaneWidget::show_model(pane, model, std::nullopt);
  tw::PreviewPolicy policy;
  policy.shown = policy.pictures = policy.documents = true;
  tw::FolderPaneWidget::cell_owners(pane)->set_previews(policy);
  // Item check boxes are off unless the user turns them on (the window does the same).
  tw::FolderPaneWidget::cell_owners(pane)->set_item_checks_shown(false);
  GtkWindow* window = new_window(GTK_WIDGET(pane));
  std::printf("listing memory per item: %.0f bytes; views add %.0f bytes per item\n",
              double(listed - before) * 1024 / kItems, double(rss_kib() - listed) * 1024 / kItems);
  GtkStack* stack = tw::FolderPaneWidget::views(pane);
  auto shown_scroller = [&] {
    GtkWidget* view = gtk_stack_get_visible_child(stack);
    return GTK_SCROLLED_WINDOW(gtk_widget_get_first_child(view));
  };
  if (runs("details")) {
    time_bind_texts(store);
    run_fling("details view, page/frame", window, shown_scroller(), 1.0);
    run_fling("details view, 0.1 page/frame", window, shown_scroller(), 0.1);
  }
  if (runs("icons")) {
    tw::FolderPaneWidget::apply_view_mode(pane, tw::GridMode{tw::GridMode::Kind::Icons, 5});
    for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
    run_fling("icon view (48 px), page/frame", window, shown_scroller(), 1.0);
    run_fling("icon view (48 px), 0.1 page/frame", window, shown_scroller(), 0.1);
  }
  print_ratio("icon view / minimal grid, page/frame", "icon view (48 px), page/frame",
              "minimal grid view (48 px), page/frame");
  print_ratio("icon view / minimal grid, 0.1 page/frame", "icon view (48 px), 0.1 page/frame",
              "minimal grid view (48 px), 0.1 page/frame");
  std::printf("thumbnail reads started: %llu of 1000 pictures\n",
              static_cast<unsigned long long>(tw::thumbnails::counters().decodes_started));
  gtk_window_destroy(window);
  g_object_unref(store);
  return 0;
}
