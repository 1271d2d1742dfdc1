// Flinging through 100,000 items (1,000 PNGs with cached thumbnails, 100 folders, the rest
// text files) in Details and in the icon view, against a minimal GtkColumnView and
// GtkGridView over small objects with a label and a themed icon (the grid also at the icon
// view's columns and cell size, so that both bind as many items per frame). A plain program: it prints
// frame-time percentiles, memory per item, the thumbnail reads started against the pictures
// shown, and how long the screen a fling stops on takes to fill against a cold load of it.
#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <format>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/folder_view/grid/grid_mode.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/text_size/text_size.hpp"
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

// The pictures are empty files in `dir` with their listed times: a view reads thumbnails
// only of items it can tell are local, and a path that does not exist counts as remote.
std::vector<tw::Entry> make_entries(const std::string& cache, const std::string& dir) {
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
    const std::string path = dir + "/" + name;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    e.uri = uri;
    g_free(uri);
    e.is_dir = folder;
    e.kind = folder ? tw::EntryKind::Directory : tw::EntryKind::File;
    e.type_label = folder ? "File folder" : picture ? "PNG image" : "Text Document";
    e.content_type = folder ? "inode/directory" : picture ? "image/png" : "text/plain";
    if (!folder) e.size = 1000 + i;
    e.modified = 1'700'000'000 + i;
    if (picture) {
      g_file_set_contents(path.c_str(), "", 0, nullptr);
      const timespec times[2] = {{*e.modified, 0}, {*e.modified, 0}};
      utimensat(AT_FDCWD, path.c_str(), times, 0);
      std::string thumbnail = cache + "/" + tw::thumbnail_file_name(e.uri);
      std::string mtime = std::to_string(*e.modified);
      gdk_pixbuf_save(thumb, thumbnail.c_str(), "png", nullptr, "tEXt::Thumb::URI", e.uri.c_str(), "tEXt::Thumb::MTime",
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
  int limit = 120;  // two seconds of frames: the percentiles settle well within them
  gint64 last = 0;
  gint64 tick_start = 0;
  std::vector<double> intervals;
  std::vector<double> work;  // the frame's own time: from the tick to the end of painting
  std::vector<double> layout;  // of which the tick and the layout
  bool done = false;
  gint64 stopped = 0;  // when the last scroll was set
  gint64* screen_since = nullptr;
};

// Watches the cells on screen after every paint: which pictures showed their thumbnail, and
// when the screen was first complete (every cell bound, every picture's thumbnail shown).
struct Screen {
  GtkWidget* scroller = nullptr;
  std::unordered_set<std::string> shown;
  gint64 since = 0;  // completion counts from here (0: not yet)
  gint64 completed_at = 0;
};

void cells_on_screen(GtkWidget* widget, GtkWidget* scroller, const graphene_rect_t& area,
                     std::vector<TwFileCell*>& out) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_get_mapped(child)) continue;
    if (TW_IS_FILE_CELL(child)) {
      graphene_rect_t bounds;
      if (gtk_widget_compute_bounds(child, scroller, &bounds) && graphene_rect_intersection(&bounds, &area, nullptr))
        out.push_back(TW_FILE_CELL(child));
      continue;
    }
    cells_on_screen(child, scroller, area, out);
  }
}

// The list's children (grid cells or rows) that show inside the scrolled window: how many
// items a page-per-frame fling binds in each frame.
struct OnScreen {
  int items = 0;
  int width = 0, height = 0;  // of the first item's child or row
};

OnScreen items_on_screen(GtkScrolledWindow* scroller) {
  GtkWidget* list = gtk_scrolled_window_get_child(scroller);
  if (list != nullptr && GTK_IS_COLUMN_VIEW(list)) {
    for (GtkWidget* c = gtk_widget_get_first_child(list); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_LIST_VIEW(c)) list = c;
  }
  OnScreen out;
  if (list == nullptr) return out;
  graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(gtk_widget_get_width(GTK_WIDGET(scroller))),
                                            float(gtk_widget_get_height(GTK_WIDGET(scroller))));
  for (GtkWidget* child = gtk_widget_get_first_child(list); child; child = gtk_widget_get_next_sibling(child)) {
    graphene_rect_t bounds;
    if (gtk_widget_get_mapped(child) && gtk_widget_compute_bounds(child, GTK_WIDGET(scroller), &bounds) &&
        graphene_rect_intersection(&bounds, &area, nullptr)) {
      if (out.items++ == 0) {
        out.width = gtk_widget_get_width(child);
        out.height = gtk_widget_get_height(child);
      }
    }
  }
  return out;
}

// A picture counts as shown the way the cell shows a thumbnail: its picture visible with a texture.
bool screen_complete(Screen& screen) {
  graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(gtk_widget_get_width(screen.scroller)),
                                            float(gtk_widget_get_height(screen.scroller)));
  std::vector<TwFileCell*> cells;
  cells_on_screen(screen.scroller, screen.scroller, area, cells);
  bool complete = !cells.empty();
  for (TwFileCell* cell : cells) {
    tw::Ref<TwFileItem> item = tw::file_cell::bound_item(cell);
    if (!item) {
      complete = false;
      continue;
    }
    const tw::Entry& entry = tw::file_item::entry(item.get()).entry;
    if (!entry.content_type || !entry.content_type->starts_with("image/")) continue;
    GtkPicture* picture = tw::file_cell::picture(cell);
    if (gtk_widget_get_visible(GTK_WIDGET(picture)) && gtk_picture_get_paintable(picture) != nullptr)
      screen.shown.insert(entry.uri);
    else
      complete = false;
  }
  return complete;
}

void on_screen_painted(GdkFrameClock*, gpointer data) {
  auto* screen = static_cast<Screen*>(data);
  bool complete = screen_complete(*screen);
  if (complete && screen->since != 0 && screen->completed_at == 0) screen->completed_at = g_get_monotonic_time();
}

// Milliseconds from `since` until the screen is complete, or -1 after three seconds (a screen
// fills within a fraction of one; the deadline only bounds a screen that never fills).
double wait_for_screen(Screen& screen) {
  guint wake = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  gint64 deadline = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
  while (screen.completed_at == 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
  return screen.completed_at == 0 ? -1.0 : double(screen.completed_at - screen.since) / 1000.0;
}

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
    f->stopped = g_get_monotonic_time();
    if (f->screen_since != nullptr) *f->screen_since = f->stopped;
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

// The median frame work per item on screen of each fling, by label: views that show more items
// per screen bind and draw more of them in each frame of a page-per-frame fling.
std::vector<std::pair<std::string, double>>& work_per_item() {
  static std::vector<std::pair<std::string, double>> figures;
  return figures;
}

// With a screen, also watches the pictures shown and waits for the screen the fling stops on,
// returning its fill time in milliseconds; `frames` overrides the fling's length, `from` is
// where it starts.
double run_fling(const char* label, GtkWindow* window, GtkScrolledWindow* scroller, double step,
                 Screen* screen = nullptr, int frames = 0, double from = 0) {
  Fling f;
  f.adjustment = gtk_scrolled_window_get_vadjustment(scroller);
  f.step = step;
  // Fewer frames for a run under a profiler (TW_BENCH_FRAMES).
  if (const char* frames = g_getenv("TW_BENCH_FRAMES")) f.limit = std::max(2, std::atoi(frames));
  if (frames > 0) f.limit = frames;
  gtk_adjustment_set_value(f.adjustment, from);
  for (int i = 0; i < 30; ++i) g_main_context_iteration(nullptr, FALSE);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  gulong painted = g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), &f);
  gulong laid_out = g_signal_connect_after(clock, "layout", G_CALLBACK(on_layout), &f);
  gulong watched = 0;
  if (screen != nullptr) {
    screen->scroller = GTK_WIDGET(scroller);
    screen->since = screen->completed_at = 0;
    f.screen_since = &screen->since;
    watched = g_signal_connect_after(clock, "after-paint", G_CALLBACK(on_screen_painted), screen);
  }
  gtk_widget_add_tick_callback(GTK_WIDGET(window), on_tick, &f, nullptr);
  while (!f.done) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(clock, painted);
  g_signal_handler_disconnect(clock, laid_out);
  double fill = 0;
  if (screen != nullptr) {
    fill = wait_for_screen(*screen);
    g_signal_handler_disconnect(clock, watched);
  }
  const OnScreen shown = items_on_screen(scroller);
  // Frame intervals are whole frames of the clock; the work figure shows what a frame costs.
  std::printf("%-42s p50 %6.2f ms  p95 %6.2f ms  max %6.2f ms;  work p50 %6.2f ms  p95 %6.2f ms"
              " (layout p50 %5.2f ms); %d items on screen, %dx%d px\n", label, percentile(f.intervals, 0.5),
              percentile(f.intervals, 0.95), percentile(f.intervals, 1.0), percentile(f.work, 0.5),
              percentile(f.work, 0.95), percentile(f.layout, 0.5), shown.items, shown.width, shown.height);
  p95_intervals().emplace_back(label, percentile(f.intervals, 0.95));
  if (shown.items > 0) work_per_item().emplace_back(label, percentile(f.work, 0.5) / shown.items);
  return fill;
}

void print_work_per_item(const char* label, const char* over, const char* base) {
  double a = 0, b = 0;
  for (const auto& [name, ms] : work_per_item()) {
    if (name == over) a = ms;
    if (name == base) b = ms;
  }
  if (a > 0 && b > 0) {
    std::printf("%-42s work per item on screen %.1f / %.1f us  %.2fx\n", label, a * 1000, b * 1000, a / b);
    bench::ratio_row(std::string(label) + ", work per item on screen", a / b, "");
  }
}

void print_ratio(const char* label, const char* over, const char* base) {
  double a = 0, b = 0;
  for (const auto& [name, p95] : p95_intervals()) {
    if (name == over) a = p95;
    if (name == base) b = p95;
  }
  if (a > 0 && b > 0) {
    std::printf("%-42s p95 %.2fx\n", label, a / b);
    bench::ratio_row(std::string(label) + ", p95 frame interval", a / b, "");
  }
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

// The 48-pixel cell at the icon view's own cell size, its label cut short to fit, so the grid
// lays out as many items per screen as the icon view does.
void minimal_setup_48_cells(GtkSignalListItemFactory* factory, GObject* object, gpointer data) {
  minimal_setup_48(factory, object, data);
  GtkWidget* box = gtk_list_item_get_child(GTK_LIST_ITEM(object));
  // The icon view's cell pitch: its cell with the room around it.
  const tw::CellSize cell = tw::icon_cell_size(5, tw::TextSize());
  gtk_widget_set_size_request(box, int(cell.width), int(cell.height));
  gtk_label_set_ellipsize(GTK_LABEL(gtk_widget_get_last_child(box)), PANGO_ELLIPSIZE_END);
}

void minimal_bind(GtkSignalListItemFactory*, GObject* object, gpointer) {
  GtkWidget* box = gtk_list_item_get_child(GTK_LIST_ITEM(object));
  auto* s = GTK_STRING_OBJECT(gtk_list_item_get_item(GTK_LIST_ITEM(object)));
  gtk_label_set_text(GTK_LABEL(gtk_widget_get_last_child(box)), gtk_string_object_get_string(s));
}

// The minimal 48-pixel grid with the icon view's columns and cell size, flung as the icon
// view was: both bind the same items per frame.
void run_minimal_at_icon_layout(GListModel* strings, GtkScrolledWindow* icon_scroller) {
  GtkWidget* icon_grid = gtk_scrolled_window_get_child(icon_scroller);
  if (icon_grid == nullptr || !GTK_IS_GRID_VIEW(icon_grid)) return;
  const guint columns = gtk_grid_view_get_max_columns(GTK_GRID_VIEW(icon_grid));
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(minimal_setup_48_cells), nullptr);
  g_signal_connect(factory, "bind", G_CALLBACK(minimal_bind), nullptr);
  GtkGridView* grid = GTK_GRID_VIEW(gtk_grid_view_new(GTK_SELECTION_MODEL(gtk_multi_selection_new(strings)), factory));
  gtk_grid_view_set_max_columns(grid, columns);
  gtk_grid_view_set_min_columns(grid, columns);
  // The cell's size is the whole child: none of the theme's padding and margins around it.
  gtk_widget_add_css_class(GTK_WIDGET(grid), "icon-layout");
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_string(css, "gridview.icon-layout > child { padding: 0; margin: 0; } gridview.icon-layout > child box { margin: 0; }");
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(grid));
  GtkWindow* window = new_window(scroller);
  run_fling("minimal grid view (48 px cells), page/frame", window, GTK_SCROLLED_WINDOW(scroller), 1.0);
  run_fling("minimal grid view (48 px cells), 0.1 page/frame", window, GTK_SCROLLED_WINDOW(scroller), 0.1);
  gtk_window_destroy(window);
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

// A fresh pane over the same items, scrolled straight to `value` once its first screen is
// complete, with no thumbnails kept in memory: the time until that screen is complete.
double cold_screen(GtkWindow* window, GListStore* store, const tw::PreviewPolicy& policy, std::optional<tw::GridMode> mode,
                   double value, std::vector<std::unique_ptr<tw::FolderModel>>& models) {
  // The views may outlive the pane, so the model lives to the end of the run.
  models.push_back(std::make_unique<tw::FolderModel>());
  models.back()->set_store(store);
  auto* pane = TW_FOLDER_PANE(g_object_new(TW_TYPE_FOLDER_PANE, nullptr));
  tw::FolderPaneWidget::show_model(pane, *models.back(), std::nullopt);
  tw::FolderPaneWidget::cell_owners(pane)->set_previews(policy);
  tw::FolderPaneWidget::cell_owners(pane)->set_item_checks_shown(false);
  // In the same window, in place of the flung pane.
  GtkWidget* flung = GTK_WIDGET(g_object_ref(gtk_window_get_child(window)));
  gtk_window_set_child(window, GTK_WIDGET(pane));
  for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
  if (mode) {
    tw::FolderPaneWidget::apply_view_mode(pane, *mode);
    for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
  }
  GtkWidget* view = gtk_stack_get_visible_child(tw::FolderPaneWidget::views(pane));
  auto* scroller = GTK_SCROLLED_WINDOW(gtk_widget_get_first_child(view));
  Screen screen;
  screen.scroller = GTK_WIDGET(scroller);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  gulong watched = g_signal_connect_after(clock, "after-paint", G_CALLBACK(on_screen_painted), &screen);
  if (!screen_complete(screen)) {
    screen.since = g_get_monotonic_time();
    (void)wait_for_screen(screen);
  }
  tw::KeptThumbnails::get().clear();
  screen.completed_at = screen.since = 0;
  // The jump is made from a frame's tick, as the fling's last step is, so both count from there.
  struct Jump {
    Screen* screen;
    GtkAdjustment* adjustment;
    double value;
  } jump{&screen, gtk_scrolled_window_get_vadjustment(scroller), value};
  gtk_widget_add_tick_callback(GTK_WIDGET(window), [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
    auto* j = static_cast<Jump*>(data);
    gtk_adjustment_set_value(j->adjustment, j->value);
    j->screen->since = g_get_monotonic_time();
    return G_SOURCE_REMOVE;
  }, &jump, nullptr);
  double fill = wait_for_screen(screen);
  g_signal_handler_disconnect(clock, watched);
  gtk_window_set_child(window, flung);
  g_object_unref(flung);
  for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
  return fill;
}

constexpr int kPictureFlingFrames = 10;

// Where a page-per-frame fling starts to stop about the middle of the pictures, which sort
// last (folders first, then "note" before "picture").
double picture_fling_start(GtkScrolledWindow* scroller) {
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(scroller);
  double target = gtk_adjustment_get_upper(adjustment) * (kItems - 500.0) / kItems;
  return std::max(0.0, target - kPictureFlingFrames * gtk_adjustment_get_page_size(adjustment));
}

void print_screen(const char* label, double fling, double cold) {
  if (fling < 0 || cold < 0) {
    std::printf("%-42s not complete within 3 s (fling %.2f ms, cold %.2f ms)\n", label, fling, cold);
    return;
  }
  std::printf("%-42s fling %6.2f ms  cold one-screen load %6.2f ms  %.2fx\n", label, fling, cold,
              cold > 0 ? fling / cold : 0.0);
}

}  // namespace

int main() {
  gtk_init();
  std::string cache = std::string(g_get_user_cache_dir()) + "/thumbnails/normal";
  g_mkdir_with_parents(cache.c_str(), 0700);
  gchar* folder = g_dir_make_tmp("tw-bench-items-XXXXXX", nullptr);
  if (folder == nullptr) return 1;
  std::vector<tw::Entry> entries = make_entries(cache, folder);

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
  std::vector<std::unique_ptr<tw::FolderModel>> cold_models;
  std::uint64_t cold_decodes = 0;
  // The screen each page-per-frame fling stops on (at its end, then among the pictures) against
  // a cold load of it, and the thumbnail reads the flings start against the pictures they show.
  auto screen_figures = [&](const char* view, std::optional<tw::GridMode> mode, const char* fast,
                            const char* slow) {
    auto value = [&] { return gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(shown_scroller())); };
    Screen screen;
    std::uint64_t decodes = tw::thumbnails::counters().decodes_started;
    double end_fill = run_fling(fast, window, shown_scroller(), 1.0, &screen);
    double end_value = value();
    run_fling(slow, window, shown_scroller(), 0.1, &screen);
    std::string into = std::string(view) + ", page/frame into the pictures";
    double pictures_fill = run_fling(into.c_str(), window, shown_scroller(), 1.0, &screen,
                                     kPictureFlingFrames, picture_fling_start(shown_scroller()));
    double pictures_value = value();
    decodes = tw::thumbnails::counters().decodes_started - decodes;
    std::uint64_t before_cold = tw::thumbnails::counters().decodes_started;
    double end_cold = cold_screen(window, store, policy, mode, end_value, cold_models);
    double pictures_cold = cold_screen(window, store, policy, mode, pictures_value, cold_models);
    cold_decodes += tw::thumbnails::counters().decodes_started - before_cold;
    print_screen((std::string(view) + ", final screen after a fling").c_str(), end_fill, end_cold);
    print_screen((std::string(view) + ", final screen among pictures").c_str(), pictures_fill, pictures_cold);
    std::size_t shown = screen.shown.size();
    std::printf("%-42s %llu started, %zu shown  %.2fx\n", (std::string(view) + ", decodes started / shown").c_str(),
                static_cast<unsigned long long>(decodes), shown, shown > 0 ? double(decodes) / double(shown) : 0.0);
  };
  if (runs("details")) {
    time_bind_texts(store);
    screen_figures("details view", std::nullopt, "details view, page/frame", "details view, 0.1 page/frame");
  }
  if (runs("icons")) {
    tw::GridMode icons{tw::GridMode::Kind::Icons, 5};
    tw::FolderPaneWidget::apply_view_mode(pane, icons);
    for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
    screen_figures("icon view (48 px)", icons, "icon view (48 px), page/frame", "icon view (48 px), 0.1 page/frame");
    if (runs("minimal")) {
      GtkStringList* names = gtk_string_list_new(nullptr);
      for (guint i = 0; i < kItems; ++i) {
        auto* item = TW_FILE_ITEM(g_list_model_get_item(G_LIST_MODEL(store), i));
        gtk_string_list_append(names, tw::file_item::entry(item).entry.name.c_str());
        g_object_unref(item);
      }
      run_minimal_at_icon_layout(G_LIST_MODEL(names), shown_scroller());
    }
  }
  print_ratio("details view / minimal column view, page/frame", "details view, page/frame",
              "minimal column view, page/frame");
  print_ratio("details view / minimal column view, 0.1 page/frame", "details view, 0.1 page/frame",
              "minimal column view, 0.1 page/frame");
  // Against the minimal grid at the icon view's cell size (the same items per frame), and
  // against the one with GtkGridView's own cell size and 14 columns (fewer items per frame).
  print_ratio("icon view / minimal grid, page/frame", "icon view (48 px), page/frame",
              "minimal grid view (48 px cells), page/frame");
  print_ratio("icon view / minimal grid, 0.1 page/frame", "icon view (48 px), 0.1 page/frame",
              "minimal grid view (48 px cells), 0.1 page/frame");
  print_ratio("icon view into the pictures / minimal grid", "icon view (48 px), page/frame into the pictures",
              "minimal grid view (48 px cells), page/frame");
  print_ratio("icon view / 14-column minimal grid, page/frame", "icon view (48 px), page/frame",
              "minimal grid view (48 px), page/frame");
  print_work_per_item("icon view / 14-column minimal grid, page/frame", "icon view (48 px), page/frame",
                      "minimal grid view (48 px), page/frame");
  print_work_per_item("icon view / minimal grid, page/frame", "icon view (48 px), page/frame",
                      "minimal grid view (48 px cells), page/frame");
  print_ratio("icon view / 14-column minimal grid, 0.1 page/frame", "icon view (48 px), 0.1 page/frame",
              "minimal grid view (48 px), 0.1 page/frame");
  // Without the cold loads' reads.
  std::printf("thumbnail reads started: %llu of 1000 pictures\n",
              static_cast<unsigned long long>(tw::thumbnails::counters().decodes_started - cold_decodes));
  gtk_window_destroy(window);
  g_object_unref(store);
  for (int i = 100; i < 1100; ++i) g_remove(std::format("{}/picture {:05}.png", folder, i).c_str());
  g_rmdir(folder);
  g_free(folder);
  return 0;
}
