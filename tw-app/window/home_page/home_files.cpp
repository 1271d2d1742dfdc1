#include "tw-app/window/home_page/home_files.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/recent_privacy.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/home_page/home_menu.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/pane_content/pane_content.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/settings/model/places.hpp"

namespace tw {

namespace {

// The counter is stored in the data pointer itself, so nothing is allocated and no destroy
// function is needed.
constexpr const char* kRecentGeneration = "tw-home-recent-generation";

// Null when the widget is null, is not in a window yet, or sits in another kind of root; callers
// then fall back to defaults.
BrowserWindow* window_of(GtkWidget* widget) {
  GtkRoot* root = widget != nullptr ? gtk_widget_get_root(widget) : nullptr;
  return root != nullptr && TW_IS_BROWSER_WINDOW(root) ? &BrowserWindow::of(TW_BROWSER_WINDOW(root)) : nullptr;
}

// Asks for the first child again after each removal, because a removed child no longer leads to
// its siblings.
void clear_box(GtkBox* box) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box))) gtk_box_remove(box, child);
}

// Ellipsizing with a maximum of one character keeps long text from asking for its full length, so
// the column decides the width. A null group leaves the label out of the column alignment, as for
// the name label, whose whole cell joins the group instead.
GtkWidget* row_label(const std::string& text, GtkSizeGroup* group, bool expand) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
  gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_end(label, 12);
  gtk_widget_set_hexpand(label, expand);
  if (group != nullptr) gtk_size_group_add_widget(group, label);
  return label;
}

// The header and the rows both begin with this gap, so a change to its width must reach both or
// the titles drift from their columns.
GtkWidget* spacer() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_size_request(box, 34, -1);
  return box;
}

// The cut counts from the end of the name, so the extension must be its suffix. A name without a
// hideable extension comes back whole.
std::string shown_file_name(const std::string& name, bool show_extensions) {
  if (show_extensions) return name;
  const std::optional<std::string_view> ext = hideable_extension(name);
  return ext ? name.substr(0, name.size() - ext->size()) : name;
}

// Describes the folder that holds the file, not the file itself. An address without a parent gives
// an empty text, and a parent without a local path gives its parse name.
std::string location_text(const std::string& uri, const std::string& home_folder) {
  Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
  Ref<GFile> parent = adopt(g_file_get_parent(file.get()));
  if (!parent) return {};
  GLibPtr<char> path{g_file_get_path(parent.get())};
  if (!path) {
    GLibPtr<char> parse{g_file_get_parse_name(parent.get())};
    return parse ? std::string(parse.get()) : std::string();
  }
  // Paths can be in any encoding, while labels need valid UTF-8; the display name converts them.
  GLibPtr<char> text{g_filename_display_name(path.get())};
  const std::optional<std::string> below = home_row_location(text.get(), home_folder);
  return below ? *below : translate("Home");
}

// Favourites are stored by their place address (normalised, without a user name or password),
// so a file is looked up by the same form; one that has none is never a favourite.
bool is_favorite_address(const std::string& uri, const std::vector<std::string>& favorites) {
  const std::optional<std::string> place = place_address_of(uri);
  return place && std::ranges::find(favorites, *place) != favorites.end();
}

GtkWidget* list_header(const HomeListLayout& layout) {
  GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(header, "home-list-header");
  gtk_widget_set_halign(header, GTK_ALIGN_START);
  gtk_widget_set_margin_top(header, 19);
  gtk_widget_set_size_request(header, -1, layout.row_height);
  gtk_box_append(GTK_BOX(header), spacer());
  // Provisional widths, as for a very wide pane, until the callback below is given a real one.
  const HomeColumnWidths start = fit_home_list_columns(100000);
  struct Column {
    const char* title;
    GtkSizeGroup* group;
    int width;
  };
  std::vector<GtkLabel*> labels;
  for (const Column& column : {Column{mark_translatable("Name"), layout.name.get(), start.name},
                               Column{mark_translatable("Date accessed"), layout.date.get(), start.date},
                               Column{mark_translatable("File location"), layout.location.get(), start.location}}) {
    GtkWidget* label = row_label(translate(column.title), column.group, false);
    gtk_widget_add_css_class(label, "home-column");
    gtk_widget_set_size_request(label, column.width, -1);
    gtk_box_append(GTK_BOX(header), label);
    labels.push_back(GTK_LABEL(label));
  }
  // The columns follow the pane's width.
  auto weak = std::make_shared<std::vector<WeakObject<GtkLabel>>>();
  // Weak references, so the callback keeps no label alive. The order must stay name, date,
  // location, because the callback matches labels to widths by index.
  for (GtkLabel* label : labels) weak->emplace_back(label);
  track_scroller_width(header, [weak](int width) {
    const HomeColumnWidths widths = fit_home_list_columns(width);
    // Resizing the three header labels is enough: the row cells share their size groups and
    // follow.
    const int values[] = {widths.name, widths.date, widths.location};
    for (std::size_t i = 0; i < weak->size() && i < 3; ++i)
      if (Ref<GtkLabel> label = (*weak)[i].lock()) {
        int current = 0;
        g_object_get(label.get(), "width-request", &current, nullptr);
        if (current != values[i]) gtk_widget_set_size_request(GTK_WIDGET(label.get()), values[i], -1);
      }
  });
  return header;
}

// The dates of one Favorites list, asked a few at a time: a list of hundreds never opens
// hundreds of queries, and a slow network place waits behind the local files.
struct AccessTimes {
  struct Ask {
    std::string uri;
    WeakObject<GtkLabel> label;
  };
  // Files not asked yet, in list order; emptied when the box is destroyed.
  std::deque<Ask> waiting;
  Ref<GCancellable> cancellable;
  // Queries of this list in flight. Raised before a query starts and lowered first thing in its
  // callback, cancelled or not, so a slot is never lost.
  std::size_t open = 0;
};

// The limit is per list, while the two counters below add up all lists: two lists with eight open
// queries each give a peak of 16.
constexpr std::size_t kOpenDateQueries = 8;
// Plain counters are enough, because they change on the main thread alone; the worker below never
// touches them.
std::size_t g_open_date_queries = 0;
std::size_t g_peak_date_queries = 0;

void ask_next_access_times(const std::shared_ptr<AccessTimes>& times);

// Travels through one asynchronous query and is freed by its callback, which GIO also calls after
// a cancel. It keeps the shared state alive even when the box is already gone.
struct DateQuery {
  std::shared_ptr<AccessTimes> times;
  WeakObject<GtkLabel> label;
};

void on_access_time(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<DateQuery> query(static_cast<DateQuery*>(data));
  // The counts go down before the result is looked at, so that no outcome below can skip them.
  --query->times->open;
  --g_open_date_queries;
  GError* error = nullptr;
  GFileInfo* info = g_file_query_info_finish(G_FILE(source), result, &error);
  // A cancel means the box was destroyed, so neither the label nor the queue is touched. Other
  // errors leave the date empty and let the queue go on, so one unreadable file does not hold up
  // the rest.
  const bool cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error != nullptr) g_error_free(error);
  if (!cancelled) {
    if (Ref<GtkLabel> label = query->label.lock()) {
      std::string text;
      if (info != nullptr && g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_ACCESS))
        text = format_timestamp(static_cast<std::int64_t>(g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_ACCESS)));
      gtk_label_set_text(label.get(), text.c_str());
    }
    // This answer freed a slot, so the next waiting file can take it.
    ask_next_access_times(query->times);
  }
  if (info != nullptr) g_object_unref(info);
}

// Tops the list up to its limit. With 20 files waiting and none open it starts 8 and leaves 12;
// from then on an answer makes room for the next one.
void ask_next_access_times(const std::shared_ptr<AccessTimes>& times) {
  while (times->open < kOpenDateQueries && !times->waiting.empty() &&
         !g_cancellable_is_cancelled(times->cancellable.get())) {
    AccessTimes::Ask ask = std::move(times->waiting.front());
    times->waiting.pop_front();
    // A row removed since it was queued is dropped without using a slot.
    if (!ask.label.lock()) continue;
    ++times->open;
    g_peak_date_queries = std::max(g_peak_date_queries, ++g_open_date_queries);
    Ref<GFile> file = adopt(g_file_new_for_uri(ask.uri.c_str()));
    // The query keeps its own reference to the file, so the local one may end with this pass of
    // the loop.
    g_file_query_info_async(file.get(), G_FILE_ATTRIBUTE_TIME_ACCESS, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
                            times->cancellable.get(), on_access_time, new DateQuery{times, std::move(ask.label)});
  }
}

// The local favourites' dates in one read on a worker: one stat each, one hand-back for all,
// counted as one open query. A file that is gone or unreadable shows no date.
void ask_local_access_times(const std::shared_ptr<AccessTimes>& times, std::vector<AccessTimes::Ask> local) {
  if (local.empty()) return;
  // Owned by the task as its data. The worker reads the addresses and writes the dates; labels are
  // touched back on the main thread, as GTK requires.
  struct Batch {
    std::shared_ptr<AccessTimes> times;
    std::vector<AccessTimes::Ask> asks;
    std::vector<std::optional<std::int64_t>> dates;
  };
  ++times->open;
  g_peak_date_queries = std::max(g_peak_date_queries, ++g_open_date_queries);
  // Runs on the main thread once the worker function returns. No value is handed over through the
  // task, since the dates are in its data.
  GTask* task = g_task_new(nullptr, times->cancellable.get(), +[](GObject*, GAsyncResult* result, gpointer) {
    auto* batch = static_cast<Batch*>(g_task_get_task_data(G_TASK(result)));
    --batch->times->open;
    --g_open_date_queries;
    // Checked after the counts are lowered, and before any label is touched or the remote queue is
    // started.
    if (g_cancellable_is_cancelled(batch->times->cancellable.get())) return;
    for (std::size_t i = 0; i < batch->asks.size() && i < batch->dates.size(); ++i)
      if (Ref<GtkLabel> label = batch->asks[i].label.lock())
        gtk_label_set_text(label.get(), batch->dates[i] ? format_timestamp(*batch->dates[i]).c_str() : "");
    ask_next_access_times(batch->times);
  }, nullptr);
  g_task_set_task_data(task, new Batch{times, std::move(local), {}}, +[](gpointer data) { delete static_cast<Batch*>(data); });
  g_task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable* cancellable) {
    auto* batch = static_cast<Batch*>(data);
    for (const AccessTimes::Ask& ask : batch->asks) {
      std::optional<std::int64_t> date;
      // After a cancel the remaining files are passed over without a stat, so the worker ends
      // soon.
      if (!g_cancellable_is_cancelled(cancellable))
        if (GLibPtr<char> path{g_filename_from_uri(ask.uri.c_str(), nullptr, nullptr)}) {
          GStatBuf info;
          if (g_stat(path.get(), &info) == 0) date = std::int64_t(info.st_atime);
        }
      // Pushed for every file, found or not, because dates are matched to labels by index. With
      // the second of three files gone, the list is a date, none, a date.
      batch->dates.push_back(date);
    }
  });
  // The running thread holds its own reference, so the task lives until its callback is done.
  g_object_unref(task);
}

// Favourites' dates come when the list is first shown; the queries end with the box.
void query_access_times_on_first_map(GtkBox* section) {
  // Shared by the handlers and the running queries, so it outlives the box for as long as one of
  // them is pending.
  auto times = std::make_shared<AccessTimes>();
  times->cancellable = adopt(g_cancellable_new());
  connect(section, "destroy", [times](GtkWidget*) {
    g_cancellable_cancel(times->cancellable.get());
    times->waiting.clear();
  }).release();
  auto done = std::make_shared<bool>(false);
  auto ask = [times, done](GtkWidget* box) {
    // The signal comes again whenever the box is shown again; the flag lets the first call through
    // and turns later ones away.
    if (std::exchange(*done, true)) return;
    std::vector<AccessTimes::Ask> local, remote;
    for (GtkFlowBoxChild* child : flow_box_children(box)) {
      // The row builder stores the file's address as the widget name, and this reads it back.
      const char* uri = gtk_widget_get_name(GTK_WIDGET(child));
      // Date and location share this class. The search takes the first match, so the date must
      // stay ahead of the location in the row.
      GtkWidget* date = home_first_with_class(GTK_WIDGET(child), "home-row-detail");
      if (uri == nullptr || date == nullptr || !GTK_IS_LABEL(date)) continue;
      gtk_label_set_text(GTK_LABEL(date), "");
      AccessTimes::Ask ask{uri, WeakObject<GtkLabel>(GTK_LABEL(date))};
      (is_local_file_uri(uri) ? local : remote).push_back(std::move(ask));
    }
    // Local files first, in one read; the remote ones a few at a time after it.
    for (AccessTimes::Ask& ask : remote) times->waiting.push_back(std::move(ask));
    // Without local files nothing else would start the queue; otherwise the batch starts it when
    // it is done.
    if (local.empty()) ask_next_access_times(times);
    else ask_local_access_times(times, std::move(local));
  };
  connect(section, "map", ask).release();
  // A page drawn again while it is on screen shows the list at once.
  if (gtk_widget_get_mapped(GTK_WIDGET(section))) ask(GTK_WIDGET(section));
}

// One read of the recent files, for one Recent box.
struct RecentRead {
  // Weak, so that a read in progress does not keep a closed page alive.
  WeakObject<GtkBox> landing;
  WeakObject<GtkBox> section;
  std::vector<std::string> favorites;
  // The box's counter value when this read began; a different value at the end means a newer read
  // has replaced it.
  std::uint64_t generation = 0;
  // Taken when the read starts and applied when it ends.
  RecentPrivacy policy;
  // Gathered over all batches and unfiltered until the end.
  std::vector<RecentFile> read;
  Ref<GFileEnumerator> enumerator;
};

// A box that was never read has no data and gives 0, so its first read is number 1.
std::uint64_t recent_generation(GtkBox* section) {
  return reinterpret_cast<std::uintptr_t>(g_object_get_data(G_OBJECT(section), kRecentGeneration));
}

// Every read ends here, also one that failed or was not allowed to start, and draws whatever was
// gathered. An empty result still redraws the box, which clears old rows.
void finish_recent_read(std::unique_ptr<RecentRead> state) {
  Ref<GtkBox> landing = state->landing.lock();
  Ref<GtkBox> section = state->section.lock();
  // The page may have closed, dropped this box or turned to other content while the read ran.
  if (!landing || !section || gtk_widget_get_parent(GTK_WIDGET(section.get())) == nullptr ||
      !gtk_widget_has_css_class(GTK_WIDGET(landing.get()), "home-page"))
    return;
  // A later read of this box was started: its result is the one to show.
  if (recent_generation(section.get()) != state->generation) return;
  GDateTime* now = g_date_time_new_now_utc();
  const std::int64_t seconds = std::max<std::int64_t>(0, g_date_time_to_unix(now));
  g_date_time_unref(now);
  std::vector<HomeFile> files;
  for (RecentFile& file :
       choose_recent_files(std::move(state->read), state->policy.remember, state->policy.max_age_days, seconds))
    files.push_back({std::move(file.name), std::move(file.target), file.modified > 0 ? file.modified : 0});
  // Focus and selection must be captured before the fill below, which removes the rows that hold
  // them.
  const HomeFocus focus = capture_home_focus(landing.get());
  std::optional<HomeSelection> selection = capture_home_selection(landing.get());
  // A selection already in this list is kept. In any other case the pending one replaces it, even
  // if there is none. The pending selection is taken either way, as the initialiser runs before
  // the test.
  if (std::optional<HomeSelection> pending = take_pending_home_selection(landing.get());
      !selection || selection->section != "home-recent")
    selection = pending;
  fill_home_files_list(landing.get(), section.get(), files, HomeList::Recent, state->favorites);
  // While the page shows Favorites the list is filled but stays hidden.
  gtk_widget_set_visible(GTK_WIDGET(section.get()),
                         !gtk_widget_has_css_class(GTK_WIDGET(landing.get()), "home-favorites-shown"));
  restore_home_selection(landing.get(), selection, false);
  if (focus.kind != HomeFocus::Kind::None) restore_home_focus(landing.get(), focus);
}

void next_recent_batch(std::unique_ptr<RecentRead> state);

// Takes the state back from the raw pointer, so each early return frees it or hands it on.
void on_recent_batch(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RecentRead> state(static_cast<RecentRead*>(data));
  GList* infos = g_file_enumerator_next_files_finish(G_FILE_ENUMERATOR(source), result, nullptr);
  // Null stands for both the end and an error; either way the files read so far are shown.
  if (infos == nullptr) return finish_recent_read(std::move(state));
  for (GList* at = infos; at != nullptr; at = at->next) {
    auto* info = G_FILE_INFO(at->data);
    Ref<GFile> child = adopt(g_file_enumerator_get_child(state->enumerator.get(), info));
    const Entry entry = Entry::from_file_info(child.get(), info);
    // Without a target there is no file that the row could open.
    if (!entry.meta.recent_target || entry.meta.recent_target->empty()) continue;
    // Zero stands for an unknown time and shows as an empty date.
    std::int64_t modified = 0;
    if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_RECENT_MODIFIED))
      modified = g_file_info_get_attribute_int64(info, G_FILE_ATTRIBUTE_RECENT_MODIFIED);
    state->read.push_back({entry.name, *entry.meta.recent_target, modified});
  }
  g_list_free_full(infos, g_object_unref);
  next_recent_batch(std::move(state));
}

void next_recent_batch(std::unique_ptr<RecentRead> state) {
  // Read before the release in the call below, after which the state pointer is null. A batch
  // holds at most 64 files, so 150 files take at least three batches, and an empty one then ends
  // the read.
  GFileEnumerator* enumerator = state->enumerator.get();
  g_file_enumerator_next_files_async(enumerator, 64, G_PRIORITY_DEFAULT, nullptr, on_recent_batch, state.release());
}

void on_recent_enumerated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RecentRead> state(static_cast<RecentRead*>(data));
  GFileEnumerator* enumerator = g_file_enumerate_children_finish(G_FILE(source), result, nullptr);
  // If the recent location cannot be listed, the box is still drawn, with no files.
  if (enumerator == nullptr) return finish_recent_read(std::move(state));
  state->enumerator = adopt(enumerator);
  next_recent_batch(std::move(state));
}

}  // namespace

// Makes fresh size groups on each call, so one list's columns do not affect another's. The widgets
// added to a group keep it alive, so the layout itself may go once the list is built.
HomeListLayout home_list_layout(GtkWidget* landing) {
  HomeListLayout layout;
  BrowserWindow* window = window_of(landing);
  if (window != nullptr) {
    const Environment env = location_environment(*window);
    layout.home_folder = env.home.value_or(g_get_home_dir());
    layout.show_extensions = bool_state(*window, WindowAction::FileNameExtensions);
  } else {
    layout.home_folder = g_get_home_dir();
  }
  for (Ref<GtkSizeGroup>* group : {&layout.name, &layout.date, &layout.location})
    *group = adopt(gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL));
  layout.row_height = root_is_compact(landing) ? 26 : 36;
  return layout;
}

// Falls back to all files when there is no window or the stored state is not a known filter.
HomeFilter home_filter_of(GtkWidget* widget) {
  BrowserWindow* window = window_of(widget);
  if (window == nullptr) return HomeFilter::All;
  return parse_home_filter(string_state(*window, WindowAction::HomeFilter)).value_or(HomeFilter::All);
}

GtkFlowBoxChild* home_file_row(const HomeFile& file, bool is_favorite, bool is_recent, const HomeListLayout& layout) {
  (void)is_favorite;
  (void)is_recent;
  const std::string shown = shown_file_name(file.name, layout.show_extensions);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(row, "home-row");
  gtk_widget_set_halign(row, GTK_ALIGN_START);
  gtk_widget_set_size_request(row, -1, layout.row_height);
  gtk_box_append(GTK_BOX(row), spacer());

  GtkWidget* name_cell = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  TwArtImage* icon = ArtImage::create();
  // The icon is chosen from the full name, since the shown one may have lost its extension.
  ArtImage::set_art(icon, art_for_name(file.name), 20);
  gtk_widget_set_margin_end(GTK_WIDGET(icon), 14);
  gtk_widget_set_valign(GTK_WIDGET(icon), GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(name_cell), GTK_WIDGET(icon));
  GtkWidget* name = row_label(shown, nullptr, true);
  gtk_widget_add_css_class(name, "home-row-name");
  gtk_widget_set_tooltip_text(name, shown.c_str());
  gtk_box_append(GTK_BOX(name_cell), name);
  // The whole cell joins the group, so the icon and its margin, 20 + 14 = 34 pixels, count towards
  // the Name column.
  gtk_size_group_add_widget(layout.name.get(), name_cell);
  gtk_box_append(GTK_BOX(row), name_cell);

  // Added even when the time is 0, as for every favourite at first: the date query looks for this
  // label and fills it in later.
  GtkWidget* date = row_label(file.time > 0 ? format_timestamp(file.time) : std::string(), layout.date.get(), false);
  gtk_widget_add_css_class(date, "home-row-detail");
  gtk_box_append(GTK_BOX(row), date);
  GtkWidget* where = row_label(location_text(file.uri, layout.home_folder), layout.location.get(), false);
  gtk_widget_add_css_class(where, "home-row-detail");
  gtk_box_append(GTK_BOX(row), where);

  GtkWidget* child = gtk_flow_box_child_new();
  gtk_flow_box_child_set_child(GTK_FLOW_BOX_CHILD(child), row);
  // The date query reads the address back from here, so the name must stay the plain address.
  gtk_widget_set_name(child, file.uri.c_str());
  // Gives screen readers the same name that the row shows.
  gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, shown.c_str(), -1);
  return GTK_FLOW_BOX_CHILD(child);
}

void fill_home_files_list(GtkBox* landing, GtkBox* section, const std::vector<HomeFile>& files, HomeList mode,
                          const std::vector<std::string>& favorites) {
  // Rows from an earlier fill go here; date queries still waiting for them find their labels gone.
  clear_box(section);
  const HomeFilter filter = home_filter_of(GTK_WIDGET(landing));
  const HomeListLayout layout = home_list_layout(GTK_WIDGET(landing));
  std::vector<HomeItem> items;
  for (const HomeFile& file : files) {
    // Matches the full name, so hiding extensions does not change what the filter finds.
    if (!file_kind_matches(filter, file.name)) continue;
    const bool favorite = is_favorite_address(file.uri, favorites);
    GtkFlowBoxChild* child = home_file_row(file, favorite, mode == HomeList::Recent, layout);
    items.push_back({file.uri, "win.open-item-at",
                     // A Recent row gets the recent file's menu, a Favorites row the favourites menu.
                     place_target::FavoriteFile{.address = file.uri, .is_favorite = favorite,
                                                .home_item = mode == HomeList::Recent},
                     child});
  }
  if (items.empty()) {
    // An active filter decides the message first, even when the list had no files to begin with.
    const char* text = filter != HomeFilter::All
                           ? mark_translatable("No files of this kind. Choose All File Types in Filter to list every file.")
                           : (mode == HomeList::Favorites ? mark_translatable("Files you add to Favorites show here.")
                                                          : mark_translatable("Files you open recently show here."));
    gtk_box_append(section, home_empty_label(translate(text)));
  } else {
    gtk_box_append(section, list_header(layout));
    gtk_box_append(section, GTK_WIDGET(home_item_flow_box(landing, std::move(items), true)));
  }
  // Sent for an empty list too, as its contents may just have changed.
  notify_home_window(landing);
}

void build_home_favorites(GtkBox* landing, GtkBox* section, const std::vector<std::string>& favorites) {
  std::vector<HomeFile> files;
  // The name comes from the address alone and the time starts at 0, so drawing the list waits for
  // no file.
  for (const std::string& uri : favorites) files.push_back({home_item_name(uri), uri, 0});
  fill_home_files_list(landing, section, files, HomeList::Favorites, favorites);
  // Must follow the fill: on a visible page it looks for the rows at once.
  query_access_times_on_first_map(section);
}

void load_home_recent(GtkBox* landing, GtkBox* section, std::vector<std::string> favorites) {
  // Raising the number makes any read still running out of date. If read 1 ends after read 2 has
  // begun, it finds 2 on the box and draws nothing.
  const std::uint64_t generation = recent_generation(section) + 1;
  g_object_set_data(G_OBJECT(section), kRecentGeneration, reinterpret_cast<gpointer>(std::uintptr_t(generation)));
  auto state = std::make_unique<RecentRead>();
  state->landing = WeakObject<GtkBox>(landing);
  state->section = WeakObject<GtkBox>(section);
  state->favorites = std::move(favorites);
  state->generation = generation;
  state->policy = recent_privacy_policy(privacy_settings());
  // With remembering turned off nothing is enumerated, and the box is redrawn empty before this
  // call returns.
  if (!state->policy.remember) return finish_recent_read(std::move(state));
  // Only what a row shows: the full entry attributes make GVfs send icons and types for
  // thousands of files of which 50 are kept.
  const char* attributes = "standard::name,standard::display-name,standard::target-uri,recent::modified";
  Ref<GFile> recent = adopt(g_file_new_for_uri("recent:///"));
  // The callback now owns the state. There is no cancellable: a read whose page has closed runs on
  // and is dropped at the end.
  g_file_enumerate_children_async(recent.get(), attributes, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
                                  nullptr, on_recent_enumerated, state.release());
}

// The highest count reached over all lists since the program started; it never goes down.
std::size_t home_date_queries_peak() { return g_peak_date_queries; }

namespace {

constexpr const char* kRecentOnMap = "tw-home-recent-on-map";

void reload_home_recent_when_mapped(GtkBox* landing) {
  // Several changes while the page is hidden leave one handler, and so cause one reload.
  if (g_object_get_data(G_OBJECT(landing), kRecentOnMap) != nullptr) return;
  g_object_set_data(G_OBJECT(landing), kRecentOnMap, GINT_TO_POINTER(1));
  // The handler needs its own id to disconnect, but the id is known only once connecting has
  // returned, hence the shared slot.
  auto id = std::make_shared<gulong>(0);
  *id = connect(landing, "map", [id](GtkWidget* widget) {
    // Works once. Removing the mark as well lets the next change on a hidden page connect a new
    // handler.
    g_signal_handler_disconnect(widget, std::exchange(*id, 0));
    g_object_set_data(G_OBJECT(widget), kRecentOnMap, nullptr);
    // Goes through the timer again, so a page hidden once more within that time waits for its next
    // showing.
    schedule_home_recent_reload(GTK_BOX(widget));
  }).release();
}

}  // namespace

void schedule_home_recent_reload(GtkBox* landing) {
  // Each word of a change reads the list on its own: a steady stream of changes never holds
  // the list back, and the read started last is the one shown.
  auto* weak = new WeakObject<GtkBox>(landing);
  // The source owns the weak reference and frees it when it is removed, whether or not the page
  // still exists.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 300,
      +[](gpointer data) -> gboolean {
        Ref<GtkBox> box = static_cast<WeakObject<GtkBox>*>(data)->lock();
        if (!box) return G_SOURCE_REMOVE;
        GtkWidget* page = GTK_WIDGET(box.get());
        if (!gtk_widget_has_css_class(page, "home-page")) return G_SOURCE_REMOVE;
        // A page out of sight reads the list when it is shown: it must not show files the desktop
        // has since been told to forget.
        if (!gtk_widget_get_mapped(page)) {
          reload_home_recent_when_mapped(box.get());
          return G_SOURCE_REMOVE;
        }
        GtkWidget* section = home_first_with_class(page, "home-recent");
        if (section == nullptr || !GTK_IS_BOX(section)) return G_SOURCE_REMOVE;
        std::vector<std::string> favorites;
        // Read when the timer fires, so favourites changed during the delay are included. Without
        // a window the list is empty and no row counts as a favourite.
        if (BrowserWindow* window = window_of(page)) favorites = window->preferences_snapshot().favorites;
        load_home_recent(box.get(), GTK_BOX(section), std::move(favorites));
        return G_SOURCE_REMOVE;
      },
      weak, +[](gpointer data) { delete static_cast<WeakObject<GtkBox>*>(data); });
}

}  // namespace tw
