/*
 * Shows the space taken by a folder's contents as a list and a treemap side by side, one folder at
 * a time. A scan runs on a worker thread, and its finished tree is stored on the main side and
 * displayed by show_folder, which refills both views, the crumbs and the totals together. Tree
 * nodes are addressed by paths of child indexes: the views report paths relative to the shown
 * folder, and these are joined to shown_path_ before being resolved. A scan generation number
 * rejects results of replaced scans, and syncing_ keeps the list's selection handler quiet while
 * code changes the selection. Commands on items are handed to the window that opened this one.
 */
#include "tw-app/disk_usage/window.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>

#include "tw-app/dialog/keys.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/resize_edges/resize_edges.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

// One row of the list.
G_DECLARE_FINAL_TYPE(TwUsageRow, tw_usage_row, TW, USAGE_ROW, GObject)
struct _TwUsageRow {
  GObject parent_instance;
  // Owned by this object and freed in finalize. It is null from g_object_new until fill_list
  // assigns it, so an instance must get its row before it goes into the list store, because the
  // bind handler dereferences it.
  tw::UsageRow* row;
};
G_DEFINE_FINAL_TYPE(TwUsageRow, tw_usage_row, G_TYPE_OBJECT)
static void tw_usage_row_finalize(GObject* object) {
  // Deleting null is harmless, so an object that never received a row can be finalized too.
  delete TW_USAGE_ROW(object)->row;
  G_OBJECT_CLASS(tw_usage_row_parent_class)->finalize(object);
}
static void tw_usage_row_class_init(TwUsageRowClass* klass) { G_OBJECT_CLASS(klass)->finalize = tw_usage_row_finalize; }
// Nothing to set up: GObject zero-fills new instances, which leaves row null.
static void tw_usage_row_init(TwUsageRow*) {}

struct _TwDiskUsageWindow {
  GtkApplicationWindow parent_instance;
  // Points into storage below. GObject allocates the instance as plain memory and runs no C++
  // constructors, so the init function builds the state there with placement new and finalize
  // destroys it by hand.
  tw::DiskUsageWindow* state;
  alignas(tw::DiskUsageWindow) unsigned char storage[sizeof(tw::DiskUsageWindow)];
};

G_DEFINE_FINAL_TYPE(TwDiskUsageWindow, tw_disk_usage_window, GTK_TYPE_APPLICATION_WINDOW)

namespace tw {

namespace {

// Selects both the widgets new_usage_cell builds and the way fill_usage_cell fills them, so a new
// value needs a case in both switches and an entry in build_list's column table.
enum class UsageColumn : std::uint8_t { Name, Size, Percent, Items };

// Cells are named with this prefix and the row index, as in "disk-usage-row-12". That name is how
// a pointer position is turned back into a row and how a row's cell is found again.
constexpr std::string_view kRowPrefix = "disk-usage-row-";
// Names of the window's string-parameter actions. Except for "trash-folder", which uses a
// callback, run_item_command forwards them to the owner window as "win." plus the name, so the
// owner must use the same names.
constexpr const char* kItemActions[] = {"open-tab", "open-file-location-of", "trash-folder", "properties-of"};

// Weak references to the open windows, so that open() can find one by location without keeping it
// alive. They are heap-allocated because GObject tracks a GWeakRef by its address, and a growing
// vector would move values stored directly in it.
std::vector<GWeakRef*>& registry() {
  static std::vector<GWeakRef*> windows;
  return windows;
}

void prune_registry() {
  auto& windows = registry();
  std::erase_if(windows, [](GWeakRef* ref) {
    // g_weak_ref_get returns a strong reference when the window is alive, so it must be dropped
    // again before the entry is kept.
    GObject* object = static_cast<GObject*>(g_weak_ref_get(ref));
    if (object != nullptr) {
      g_object_unref(object);
      return false;
    }
    // The weak reference has to be cleared before its memory is freed, since GObject may otherwise
    // still refer to that address.
    g_weak_ref_clear(ref);
    delete ref;
    return true;
  });
}

// A weak hold on the window for callbacks that may outlive it.
struct WeakWindow {
  // The holder is shared so that this struct can be copied into several lambdas, and across to the
  // scan thread, while the GWeakRef itself stays at one address. The last copy to go clears it.
  explicit WeakWindow(TwDiskUsageWindow* window) : ref(std::make_shared<GWeakRefHolder>(window)) {}
  struct GWeakRefHolder {
    explicit GWeakRefHolder(gpointer object) { g_weak_ref_init(&ref, object); }
    ~GWeakRefHolder() { g_weak_ref_clear(&ref); }
    GWeakRef ref;
  };
  // Returns a strong reference that keeps the window alive while the caller uses it, or an empty
  // one once the window is gone. Callers must test it before use.
  [[nodiscard]] Ref<TwDiskUsageWindow> get() const {
    return Ref<TwDiskUsageWindow>::adopt(static_cast<TwDiskUsageWindow*>(g_weak_ref_get(&ref->ref)));
  }
  std::shared_ptr<GWeakRefHolder> ref;
};

std::string display_base_name(std::string_view location) {
  auto file = adopt(g_file_new_for_uri(std::string(location).c_str()));
  GLibPtr<char> base{g_file_get_basename(file.get())};
  if (!base || std::string_view(base.get()) == "/") return std::string(location);
  // A file name is raw bytes and need not be UTF-8, while GTK labels require it, so invalid bytes
  // are replaced.
  GLibPtr<char> valid{g_utf8_make_valid(base.get(), -1)};
  return valid.get();
}

GtkWidget* icon_label_box(const char* glyph, const std::string& text) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_append(GTK_BOX(box), new_glyph_image(glyph, 16));
  gtk_box_append(GTK_BOX(box), gtk_label_new(text.c_str()));
  return box;
}

GtkWidget* caption_button(const char* glyph, const std::string& text) {
  GtkWidget* button = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(button), new_glyph_image(glyph, 12));
  gtk_widget_add_css_class(button, "caption");
  gtk_widget_set_focus_on_click(button, FALSE);
  gtk_widget_set_tooltip_text(button, text.c_str());
  // The button holds just a glyph, so the text is also set as the accessible label; otherwise a
  // screen reader would have no name to read.
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
  return button;
}

GtkWidget* numeric_label(float xalign) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), xalign);
  gtk_widget_add_css_class(label, "numeric");
  return label;
}

// Builds the empty widgets for one column cell. fill_usage_cell finds them again by position,
// first child and next sibling, so the order of the appends here must match what it expects.
GtkWidget* new_usage_cell(UsageColumn kind) {
  GtkWidget* cell = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_add_css_class(cell, "disk-usage-cell");
  switch (kind) {
    case UsageColumn::Name: {
      GtkWidget* art = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
      gtk_widget_add_css_class(art, "disk-usage-art");
      gtk_box_append(GTK_BOX(cell), art);
      GtkWidget* label = gtk_label_new(nullptr);
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      // Cutting in the middle keeps both the start of a long name and its extension visible.
      gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
      gtk_widget_set_hexpand(label, TRUE);
      gtk_box_append(GTK_BOX(cell), label);
      break;
    }
    case UsageColumn::Percent: {
      // The bar is marked as presentation because the label next to it gives the same share as
      // text, and assistive tools would otherwise announce it twice. Its 0 to 1 range matches
      // UsageRow's share.
      GtkWidget* bar = GTK_WIDGET(g_object_new(GTK_TYPE_LEVEL_BAR, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION,
                                               "min-value", 0.0, "max-value", 1.0, nullptr));
      gtk_widget_set_hexpand(bar, TRUE);
      gtk_widget_set_valign(bar, GTK_ALIGN_CENTER);
      gtk_widget_add_css_class(bar, "disk-usage-share");
      gtk_box_append(GTK_BOX(cell), bar);
      GtkWidget* label = numeric_label(1);
      // Reserving four characters keeps the bars equally long from row to row as long as the text
      // fits in that width.
      gtk_label_set_width_chars(GTK_LABEL(label), 4);
      gtk_box_append(GTK_BOX(cell), label);
      break;
    }
    case UsageColumn::Size:
    case UsageColumn::Items: {
      GtkWidget* label = numeric_label(1);
      gtk_widget_set_hexpand(label, TRUE);
      gtk_box_append(GTK_BOX(cell), label);
      break;
    }
  }
  return cell;
}

// Runs on each bind. The list view recycles cells, so whatever an earlier row left behind,
// including its name, icon and tooltip, has to be overwritten or removed here.
void fill_usage_cell(GtkWidget* cell, UsageColumn kind, const UsageRow& row) {
  const std::string name = std::string(kRowPrefix) + std::to_string(row.index);
  gtk_widget_set_name(cell, name.c_str());
  GtkWidget* first = gtk_widget_get_first_child(cell);
  switch (kind) {
    case UsageColumn::Name: {
      while (GtkWidget* old = gtk_widget_get_first_child(first)) gtk_box_remove(GTK_BOX(first), old);
      TwArtImage* art = ArtImage::create();
      // The grouped entry for smaller files has no single file name to derive an icon from, so it
      // takes the icon given for an empty name.
      const std::uint32_t code = row.kind == SizeNodeKind::Folder ? art_code(ArtKind::PlainFolder)
                                 : row.kind == SizeNodeKind::File ? art_for_name(row.name)
                                                                  : art_for_name("");
      ArtImage::set_art(art, code, 16);
      gtk_box_append(GTK_BOX(first), GTK_WIDGET(art));
      GtkWidget* label = gtk_widget_get_next_sibling(first);
      gtk_label_set_text(GTK_LABEL(label),
                         shown_on_line(row.name, gtk_widget_get_direction(label) == GTK_TEXT_DIR_RTL).c_str());
      // Passing null removes the tooltip, so a cell that last showed a partly counted folder does
      // not keep the warning for its next row.
      gtk_widget_set_tooltip_text(
          label, row.partial ? translate("Some items in this folder could not be counted.").c_str() : nullptr);
      break;
    }
    case UsageColumn::Size: gtk_label_set_text(GTK_LABEL(first), format_size_compact(row.size).c_str()); break;
    case UsageColumn::Percent:
      gtk_level_bar_set_value(GTK_LEVEL_BAR(first), row.share);
      gtk_label_set_text(GTK_LABEL(gtk_widget_get_next_sibling(first)), row.share_text.c_str());
      break;
    case UsageColumn::Items:
      // A file's count is left blank; folders and the grouped smaller files show theirs.
      gtk_label_set_text(GTK_LABEL(first),
                         row.kind == SizeNodeKind::File ? "" : format_count(row.item_count).c_str());
      break;
  }
}

// Picks the innermost widget at the point and climbs towards the view until a name parses as a row
// index. Labels, bars and icons inside a cell therefore count as the row, while headers and empty
// space reach the view and give nullopt.
std::optional<std::size_t> row_at(GtkColumnView* view, double x, double y) {
  GtkWidget* widget = gtk_widget_pick(GTK_WIDGET(view), x, y, GTK_PICK_DEFAULT);
  for (; widget != nullptr && widget != GTK_WIDGET(view); widget = gtk_widget_get_parent(widget))
    if (auto index = usage_row_index_of_name(gtk_widget_get_name(widget))) return static_cast<std::size_t>(*index);
  return std::nullopt;
}

// Searches depth first with an explicit stack. The cells of one row share the same name, so
// whichever is visited first is returned. Null means no widget currently carries the name, as can
// happen for a row scrolled out of view, since the list creates widgets just for rows near the
// visible part.
GtkWidget* find_row_cell(GtkWidget* root, std::size_t index) {
  const std::string wanted = std::string(kRowPrefix) + std::to_string(index);
  std::vector<GtkWidget*> stack{root};
  while (!stack.empty()) {
    GtkWidget* widget = stack.back();
    stack.pop_back();
    if (wanted == gtk_widget_get_name(widget)) return widget;
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
      stack.push_back(c);
  }
  return nullptr;
}

// Runs the scan on a worker thread and brings progress and the result back to the window's side.
// The worker never holds a strong reference to the window, so closing it does not wait for the
// scan.
void run_scan_task(TwDiskUsageWindow* window, std::string location, Ref<GCancellable> cancellable,
                   std::uint64_t generation, std::optional<std::string> return_to) {
  struct Work {
    std::string location;
    Ref<GCancellable> cancellable;
    WeakWindow window;
    std::uint64_t generation;
    std::optional<std::string> return_to;
    // The context of the calling thread, taken before the worker starts. Progress is posted to it
    // because GTK widgets may be touched only from the main thread.
    GMainContext* context;
    // Written by the worker and read in the completion callback, which runs after the worker
    // function has returned, so no lock is needed.
    std::optional<std::expected<SizeTree, SizeScanError>> result;
  };
  auto* work = new Work{std::move(location), std::move(cancellable), WeakWindow(window), generation,
                        std::move(return_to), g_main_context_ref_thread_default(), std::nullopt};
  GTask* task = task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* w = static_cast<Work*>(g_task_get_task_data(G_TASK(result)));
    Ref<TwDiskUsageWindow> owner = w->window.get();
    // The window may have been closed in the meantime, in which case the result is dropped along
    // with the task data.
    if (!owner || !w->result) return;
    DiskUsageWindow& state = DiskUsageWindow::of(owner.get());
    // A rescan raises the generation, so a slow older scan ending now would carry, say, 3 against
    // a current 4 and is ignored instead of replacing the newer scan's state.
    if (state.scan_generation() != w->generation) return;
    state.finish_scan(std::move(*w->result), std::move(w->return_to));
  }, nullptr);
  g_task_set_task_data(task, work, +[](gpointer data) {
    auto* w = static_cast<Work*>(data);
    // Balances g_main_context_ref_thread_default above. The task frees its data with its last
    // reference, so this stays in force until both the worker and the completion callback are
    // done.
    g_main_context_unref(w->context);
    delete w;
  });
  task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* w = static_cast<Work*>(data);
    WeakWindow window = w->window;
    const std::uint64_t generation = w->generation;
    GMainContext* context = w->context;
    // The callback captures copies, not the Work pointer: a posted progress message can still be
    // queued when the task has finished and its data has been freed.
    w->result = run_size_scan(w->location, w->cancellable.get(), [=](std::uint64_t items, std::uint64_t bytes) {
      post_to_context(context, [window, generation, items, bytes] {
        Ref<TwDiskUsageWindow> owner = window.get();
        if (!owner) return;
        DiskUsageWindow& state = DiskUsageWindow::of(owner.get());
        // Checked when the message is delivered rather than when it is posted, since a rescan may
        // have started in between.
        if (state.scan_generation() == generation) state.scanning_status_text(items, bytes);
      });
    });
  });
  // GTask keeps its own reference while the thread runs, so the creating reference can go now.
  g_object_unref(task);
}

}  // namespace

// Builds one row per child, in child order. Row i standing for children[i] is an invariant: a list
// position is used directly as the first step of a TreemapPath, so sorting or filtering here would
// make clicks act on the wrong item.
std::vector<UsageRow> usage_rows(const SizeNode& folder) {
  std::vector<UsageRow> rows;
  rows.reserve(folder.children.size());
  for (std::size_t i = 0; i < folder.children.size(); ++i) {
    const SizeNode& child = folder.children[i];
    // An empty folder would divide by zero, so its children get a share of 0. Otherwise a child of
    // 250 bytes in a folder of 1000 gives 0.25, and the cap at 1.0 keeps the value within the
    // level bar's range.
    const double share =
        folder.size > 0 ? std::min(1.0, static_cast<double>(child.size) / static_cast<double>(folder.size)) : 0.0;
    rows.push_back({node_display_name(child), percent_text(child.size, folder.size), i, child.size, child.item_count,
                    share, child.partial, child.kind});
  }
  return rows;
}

// Finds the index path of a location by walking down the tree and comparing URIs. The root itself
// gives an empty path, and a location that is not in the tree gives nullopt, so callers must tell
// these two apart.
std::optional<TreemapPath> size_tree_path_of(const SizeTree& tree, std::string_view location) {
  if (tree.root.own_uri.get() == nullptr) return std::nullopt;
  std::string uri = *tree.root.own_uri.get();
  if (uri == location) return TreemapPath{};
  TreemapPath path;
  const SizeNode* node = &tree.root;
  for (;;) {
    const auto& children = node->children;
    // Filled by the search below. The search stops at its first match, so afterwards this holds
    // the matching child's URI, which is then tested for equality and reused as the next parent.
    std::string child_uri;
    auto found = std::ranges::find_if(children, [&](const SizeNode& c) {
      // The grouped smaller files do not stand for one location, so they can never match.
      if (c.kind == SizeNodeKind::SmallerFiles) return false;
      // A node that stores its own URI uses it; for the others it is derived from the parent's URI
      // and the child's name.
      child_uri = c.own_uri.get() != nullptr ? *c.own_uri.get() : size_child_uri(uri, c.name);
      if (child_uri == location) return true;
      return c.kind == SizeNodeKind::Folder && location.size() > child_uri.size() && location.starts_with(child_uri) &&
             location[child_uri.size()] == '/';
    });
    if (found == children.end()) return std::nullopt;
    path.push_back(static_cast<std::size_t>(found - children.begin()));
    if (child_uri == location) return path;
    uri = std::move(child_uri);
    node = &*found;
  }
}

// Takes a node out of the tree and subtracts its size and count from its ancestors, so their
// totals stay right without a rescan. The empty path, meaning the root, and paths that do not
// resolve are ignored.
void size_tree_remove_node(SizeTree& tree, const TreemapPath& path) {
  if (path.empty() || resolve_size_path(tree.root, path) == nullptr) return;
  const SizeNode& gone = *resolve_size_path(tree.root, path);
  const std::uint64_t size = gone.size;
  // A folder counts itself besides its contents: removing a folder with 4 items takes 5 from each
  // ancestor, so one holding 12 drops to 7.
  const std::uint64_t count = saturating_add(gone.item_count, gone.kind == SizeNodeKind::Folder ? 1 : 0);
  SizeNode* node = &tree.root;
  for (std::size_t depth = 0;; ++depth) {
    // Stops at zero, because the unsigned subtraction would otherwise wrap round to a huge size if
    // the totals did not add up.
    node->size = node->size > size ? node->size - size : 0;
    node->item_count = node->item_count > count ? node->item_count - count : 0;
    // The loop ends at the removed node's parent. For path {2, 1} it adjusts the root, then child
    // 2, and leaves node at child 2, from which entry 1 is erased.
    if (depth + 1 == path.size()) break;
    node = &node->children[path[depth]];
  }
  // Must come last, since it destroys the node and shifts its later siblings down by one. Paths
  // held elsewhere that pass through those siblings are stale afterwards; shown_path_after_removal
  // corrects the shown one.
  node->children.erase(node->children.begin() + static_cast<std::ptrdiff_t>(path.back()));
}

// Adjusts the shown path for a removed node. If the shown folder was that node or lay inside it,
// its parent is shown instead: shown {1, 2, 5} with {1, 2} removed becomes {1}. A path shorter
// than the removed one cannot pass through it and stays as it is.
TreemapPath shown_path_after_removal(TreemapPath shown, const TreemapPath& removed) {
  const std::size_t n = removed.size();
  if (n == 0 || shown.size() < n) return shown;
  if (std::equal(removed.begin(), removed.end(), shown.begin())) {
    shown.resize(n - 1);
    return shown;
  }
  // A removed earlier sibling moves the shown branch down one place: shown {1, 4, 0} with {1, 2}
  // removed becomes {1, 3, 0}. A later sibling or another parent changes nothing.
  if (std::equal(removed.begin(), removed.end() - 1, shown.begin()) && removed.back() < shown[n - 1]) --shown[n - 1];
  return shown;
}

// Reads the index from a cell name, "disk-usage-row-12" giving 12. One leading plus is accepted,
// which from_chars would refuse by itself; a missing number, trailing characters or a value beyond
// 64 bits give nullopt.
std::optional<std::uint64_t> usage_row_index_of_name(std::string_view name) {
  if (!name.starts_with(kRowPrefix)) return std::nullopt;
  std::string_view rest = name.substr(kRowPrefix.size());
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return value;
}

DiskUsageWindow& DiskUsageWindow::of(TwDiskUsageWindow* window) { return *window->state; }

// Shows the window for a location, reusing an open one whose location string is exactly equal.
// Reuse just presents it: the new owner is dropped and no rescan starts. A new window has already
// been built by the time g_object_new returns, so its state and widgets can be used at once.
TwDiskUsageWindow* DiskUsageWindow::open(DiskUsageOwner owner, const std::string& location) {
  for (GWeakRef* ref : registry()) {
    auto* window = static_cast<TwDiskUsageWindow*>(g_weak_ref_get(ref));
    if (window == nullptr) continue;
    const bool same = window->state->location_ == location;
    g_object_unref(window);
    if (same) {
      gtk_window_present(GTK_WINDOW(window));
      return window;
    }
  }
  auto* window = TW_DISK_USAGE_WINDOW(g_object_new(TW_TYPE_DISK_USAGE_WINDOW, nullptr));
  DiskUsageWindow& state = *window->state;
  state.location_ = location;
  state.owner_ = std::move(owner);
  // The plain pointer in owner_ may outlive the owner, so later commands go through this weak
  // reference instead.
  g_weak_ref_set(&state.owner_ref_, state.owner_.window);
  if (state.owner_.window != nullptr) {
    // Placed over the window that asked; it lives beside that window and closes with it.
    gtk_window_set_transient_for(GTK_WINDOW(window), state.owner_.window);
    WeakWindow weak(window);
    // A transient window is not closed along with its parent by default, so the owner's destroy
    // signal does it. The weak hold covers the case where this window was closed first.
    connect(state.owner_.window, "destroy", [weak](GtkWidget*) {
      if (Ref<TwDiskUsageWindow> w = weak.get()) gtk_window_close(GTK_WINDOW(w.get()));
    }).release();
    if (GtkApplication* app = gtk_window_get_application(state.owner_.window))
      gtk_window_set_application(GTK_WINDOW(window), app);
  }
  // Entries of closed windows are removed here, when a new one is about to be added, so the
  // registry does not grow with every window ever opened.
  prune_registry();
  auto* ref = new GWeakRef;
  g_weak_ref_init(ref, window);
  registry().push_back(ref);
  gtk_window_present(GTK_WINDOW(window));
  // Needs location_, which is set above, so it cannot be part of build().
  state.start_scan();
  return window;
}

void DiskUsageWindow::set_title(const std::string& name) {
  const std::string title = translate_format("Disk usage of {name}", {{"name", name}});
  gtk_label_set_text(title_label_, title.c_str());
  // The header shows a custom label, so the window title has to be set as well for task switchers
  // and window lists.
  gtk_window_set_title(GTK_WINDOW(self_), title.c_str());
}

// Creates the widgets, handlers, actions and shortcuts. It runs from constructed, before open()
// has set location_ or owner_, so nothing here may read them directly; handlers that fire later
// can.
void DiskUsageWindow::build() {
  GtkWindow* window = GTK_WINDOW(self_);
  gtk_window_set_default_size(window, 920, 620);
  gtk_window_set_hide_on_close(window, FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(window), "tw");
  gtk_widget_add_css_class(GTK_WIDGET(window), "tw-disk-usage");
  // Handlers capture this weak hold: a strong reference kept by a child widget's handler would
  // form a cycle and keep the window from ever being freed.
  WeakWindow weak(self_);

  GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(titlebar, "tw-titlebar");
  gtk_widget_add_css_class(titlebar, "disk-usage-titlebar");
  GtkWidget* art = new_glyph_image("HardDrive", 16);
  gtk_widget_add_css_class(art, "disk-usage-title-art");
  gtk_widget_set_valign(art, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(titlebar), art);
  title_label_ = GTK_LABEL(gtk_label_new(nullptr));
  gtk_label_set_xalign(title_label_, 0);
  gtk_widget_set_hexpand(GTK_WIDGET(title_label_), TRUE);
  gtk_label_set_ellipsize(title_label_, PANGO_ELLIPSIZE_END);
  // With a tiny natural width and hexpand set, the title takes the space left over and gets cut
  // with an ellipsis, so a long folder name does not force the window wider.
  gtk_label_set_max_width_chars(title_label_, 1);
  gtk_widget_add_css_class(GTK_WIDGET(title_label_), "disk-usage-title");
  gtk_box_append(GTK_BOX(titlebar), GTK_WIDGET(title_label_));
  GtkWidget* maximize = caption_button("ChromeMaximize", translate("Maximize"));
  connect(maximize, "clicked", [window](GtkButton*) {
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
  }).release();
  gtk_box_append(GTK_BOX(titlebar), maximize);
  GtkWidget* close = caption_button("Cancel", translate("Close"));
  gtk_widget_add_css_class(close, "close");
  connect(close, "clicked", [window](GtkButton*) { gtk_window_close(window); }).release();
  gtk_box_append(GTK_BOX(titlebar), close);
  // The window handle makes the custom title bar draggable and gives it the usual double-click
  // behaviour.
  GtkWidget* handle = gtk_window_handle_new();
  gtk_window_handle_set_child(GTK_WINDOW_HANDLE(handle), titlebar);
  gtk_window_set_titlebar(window, handle);
  install_text_size_shortcuts(window);

  content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_add_css_class(bar, "disk-usage-bar");
  up_button_ = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(up_button_), new_glyph_image("Up", 16));
  gtk_widget_add_css_class(up_button_, "disk-usage-up");
  const std::string up_text = translate("Up one level");
  gtk_widget_set_tooltip_text(up_button_, up_text.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(up_button_), GTK_ACCESSIBLE_PROPERTY_LABEL, up_text.c_str(), -1);
  // Stays disabled until show_folder displays something below the root.
  gtk_widget_set_sensitive(up_button_, FALSE);
  connect(up_button_, "clicked", [weak](GtkButton*) {
    if (auto w = weak.get()) of(w.get()).go_up();
  }).release();
  gtk_box_append(GTK_BOX(bar), up_button_);
  GtkWidget* crumbs = gtk_scrolled_window_new();
  // The external policy lets the crumbs scroll without a visible scrollbar, so a deep path does
  // not set the window's minimum width.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(crumbs), GTK_POLICY_EXTERNAL, GTK_POLICY_NEVER);
  gtk_widget_set_hexpand(crumbs, TRUE);
  crumb_box_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(crumb_box_, "disk-usage-crumbs");
  gtk_widget_set_hexpand(crumb_box_, TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(crumbs), crumb_box_);
  gtk_box_append(GTK_BOX(bar), crumbs);
  GtkWidget* figures = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_valign(figures, GTK_ALIGN_CENTER);
  total_label_ = GTK_LABEL(gtk_label_new(nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(total_label_), "disk-usage-total");
  gtk_label_set_xalign(total_label_, 1);
  status_label_ = GTK_LABEL(gtk_label_new(nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(status_label_), "disk-usage-status");
  gtk_label_set_xalign(status_label_, 1);
  // The note is longer than the room it gets: it wraps rather than lose its end.
  gtk_label_set_wrap(status_label_, TRUE);
  gtk_label_set_wrap_mode(status_label_, PANGO_WRAP_WORD_CHAR);
  gtk_label_set_justify(status_label_, GTK_JUSTIFY_RIGHT);
  gtk_label_set_max_width_chars(status_label_, 48);
  gtk_box_append(GTK_BOX(figures), GTK_WIDGET(total_label_));
  gtk_box_append(GTK_BOX(figures), GTK_WIDGET(status_label_));
  gtk_box_append(GTK_BOX(bar), figures);
  rescan_button_ = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(rescan_button_), icon_label_box("Refresh", translate("Rescan")));
  gtk_widget_add_css_class(rescan_button_, "disk-usage-command");
  connect(rescan_button_, "clicked", [weak](GtkButton*) {
    if (auto w = weak.get()) of(w.get()).start_scan();
  }).release();
  gtk_box_append(GTK_BOX(bar), rescan_button_);
  cancel_button_ = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(cancel_button_), icon_label_box("Cancel", translate("Cancel")));
  gtk_widget_add_css_class(cancel_button_, "disk-usage-command");
  connect(cancel_button_, "clicked", [weak](GtkButton*) {
    if (auto w = weak.get()) of(w.get()).cancel_scan();
  }).release();
  gtk_box_append(GTK_BOX(bar), cancel_button_);
  gtk_box_append(GTK_BOX(content_), bar);

  paned_ = GTK_PANED(gtk_paned_new(GTK_ORIENTATION_HORIZONTAL));
  gtk_paned_set_wide_handle(paned_, FALSE);
  gtk_paned_set_resize_start_child(paned_, TRUE);
  gtk_paned_set_resize_end_child(paned_, TRUE);
  // Neither side can be dragged below its minimum size.
  gtk_paned_set_shrink_start_child(paned_, FALSE);
  gtk_paned_set_shrink_end_child(paned_, FALSE);
  gtk_widget_set_vexpand(GTK_WIDGET(paned_), TRUE);
  build_list();
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_add_css_class(scroller, "disk-usage-list-scroller");
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(column_view_));
  gtk_paned_set_start_child(paned_, scroller);
  treemap_ = TreemapView::create();
  gtk_widget_add_css_class(GTK_WIDGET(treemap_), "disk-usage-treemap");
  gtk_paned_set_end_child(paned_, GTK_WIDGET(treemap_));
  gtk_box_append(GTK_BOX(content_), GTK_WIDGET(paned_));
  gtk_window_set_child(window, content_);

  TreemapView& view = TreemapView::of(treemap_);
  // The treemap reports paths relative to the folder it shows. enter and item_menu_at prepend
  // shown_path_ themselves, so the paths are passed on unchanged.
  view.on_cell_selected = [weak](const TreemapPath& path) {
    if (auto w = weak.get()) of(w.get()).select_from_view(path);
  };
  view.on_cell_activated = [weak](const TreemapPath& path) {
    if (auto w = weak.get()) of(w.get()).enter(path);
  };
  view.on_cell_menu = [weak](const TreemapPath& path, double x, double y) {
    auto w = weak.get();
    if (!w) return;
    DiskUsageWindow& self = of(w.get());
    // Selecting first makes both views mark the item that the menu is about.
    self.select_from_view(path);
    self.item_menu_at(path, GTK_WIDGET(self.treemap_), x, y);
  };

  // The item actions: the location is outside input, so it must name a node of the tree.
  for (const char* id : kItemActions) {
    GSimpleAction* action = g_simple_action_new(id, G_VARIANT_TYPE_STRING);
    // Capturing id as a bare pointer is fine, because it points to a string literal in
    // kItemActions.
    connect(action, "activate", [weak, id](GSimpleAction*, GVariant* parameter) {
      auto w = weak.get();
      if (!w || parameter == nullptr) return;
      of(w.get()).run_item_command(id, g_variant_get_string(parameter, nullptr));
    }).release();
    g_action_map_add_action(G_ACTION_MAP(self_), G_ACTION(action));
    // The action map holds its own reference, so the one from g_simple_action_new is released.
    g_object_unref(action);
  }

  gtk_widget_add_controller(GTK_WIDGET(window), escape_shortcut_controller());
  GtkEventController* keys = gtk_shortcut_controller_new();
  auto add_key = [&](const char* trigger, bool menu) {
    // The unary plus turns both lambdas into plain function pointers; without it the two branches
    // would have different types and the conditional would not compile. GTK passes the widget the
    // controller is attached to, which is this window.
    GtkShortcutAction* act = gtk_callback_action_new(
        menu ? +[](GtkWidget* w, GVariant*, gpointer) -> gboolean {
          of(TW_DISK_USAGE_WINDOW(w)).keyboard_item_menu();
          return TRUE;
        }
             : +[](GtkWidget* w, GVariant*, gpointer) -> gboolean {
                 of(TW_DISK_USAGE_WINDOW(w)).go_up();
                 return TRUE;
               },
        nullptr, nullptr);
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
                                         gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger), act));
  };
  add_key("BackSpace", false);
  add_key("<Alt>Up", false);
  add_key("<Shift>F10", true);
  add_key("Menu", true);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  gtk_window_set_resizable(window, TRUE);
  ResizeEdges::install(window);
  // The accessible list ends with the null and the relation list with -1; both terminators are
  // required.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(window), GTK_ACCESSIBLE_RELATION_LABELLED_BY, title_label_, nullptr,
                                 -1);
}

// Sets up the chain from store to selection to column view. No sorter is attached, so a position
// in the view equals the row's index in usage_rows.
void DiskUsageWindow::build_list() {
  list_store_ = g_list_store_new(tw_usage_row_get_type());
  // The selection model takes over the reference it is given, so an extra one is passed and
  // list_store_ keeps its own until dispose. The column view is given selection_ in the same way.
  selection_ = gtk_single_selection_new(G_LIST_MODEL(g_object_ref(list_store_)));
  // With autoselect on, GTK would select the first row after each refill; a freshly shown folder
  // should have no selection.
  gtk_single_selection_set_autoselect(selection_, FALSE);
  gtk_single_selection_set_can_unselect(selection_, TRUE);
  column_view_ = GTK_COLUMN_VIEW(gtk_column_view_new(GTK_SELECTION_MODEL(g_object_ref(selection_))));
  gtk_widget_add_css_class(GTK_WIDGET(column_view_), "disk-usage-list");
  gtk_column_view_set_reorderable(column_view_, FALSE);
  gtk_column_view_set_show_column_separators(column_view_, FALSE);
  const std::string label = translate("Folder contents by size");
  gtk_accessible_update_property(GTK_ACCESSIBLE(column_view_), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  struct Column {
    UsageColumn kind;
    const char* title;
    bool expand;
    int width;
  };
  for (const Column c : {Column{UsageColumn::Name, "Name", true, -1}, Column{UsageColumn::Size, "Size", false, -1},
                         Column{UsageColumn::Percent, "Percent", false, 110},
                         Column{UsageColumn::Items, "Items", false, -1}}) {
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    const auto kind = c.kind;
    // Setup builds the widgets once per cell, and bind fills them each time a row is assigned to
    // that cell.
    connect(factory, "setup", [kind](GtkSignalListItemFactory*, GObject* item) {
      gtk_list_item_set_child(GTK_LIST_ITEM(item), new_usage_cell(kind));
    }).release();
    connect(factory, "bind", [kind](GtkSignalListItemFactory*, GObject* item) {
      GObject* held = G_OBJECT(gtk_list_item_get_item(GTK_LIST_ITEM(item)));
      g_assert(TW_IS_USAGE_ROW(held));
      fill_usage_cell(gtk_list_item_get_child(GTK_LIST_ITEM(item)), kind, *TW_USAGE_ROW(held)->row);
    }).release();
    GtkColumnViewColumn* column = gtk_column_view_column_new(translate(c.title).c_str(), factory);
    gtk_column_view_column_set_expand(column, c.expand);
    gtk_column_view_column_set_resizable(column, TRUE);
    // Just the percent column has a fixed width; -1 leaves the others to their contents or to
    // expansion.
    if (c.width > 0) gtk_column_view_column_set_fixed_width(column, c.width);
    gtk_column_view_append_column(column_view_, column);
    g_object_unref(column);
  }
  WeakWindow weak(self_);
  // Carries a selection made in the list over to the treemap. Changes made by code set syncing_
  // and are skipped, since they would overwrite a deeper treemap selection or react to a list
  // being refilled.
  connect(selection_, "notify::selected", [weak](GtkSingleSelection* s, GParamSpec*) {
    auto w = weak.get();
    if (!w || of(w.get()).syncing_) return;
    const guint position = gtk_single_selection_get_selected(s);
    // A list row is a direct child of the shown folder, so row 3 becomes the one-step path {3}.
    TreemapView::of(of(w.get()).treemap_)
        .set_selected_path(position == GTK_INVALID_LIST_POSITION ? std::nullopt
                                                                 : std::optional<TreemapPath>(TreemapPath{position}));
  }).release();
  connect(column_view_, "activate", [weak](GtkColumnView*, guint position) {
    if (auto w = weak.get()) of(w.get()).enter({position});
  }).release();
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
  connect(click, "pressed", [weak](GtkGestureClick*, int, double x, double y) {
    auto w = weak.get();
    if (!w) return;
    DiskUsageWindow& self = of(w.get());
    // A right click outside the rows finds no index and opens no menu.
    if (auto row = row_at(self.column_view_, x, y)) {
      self.select_row(*row);
      self.item_menu_at({*row}, GTK_WIDGET(self.column_view_), x, y);
    }
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(column_view_), GTK_EVENT_CONTROLLER(click));
}

// Returns null while there is no tree, as during a scan or after a failed one. The pointer refers
// into the tree, so it is good only until the tree is reset or a node is removed.
const SizeNode* DiskUsageWindow::resolve(const TreemapPath& full) const {
  if (!*tree_) return nullptr;
  return resolve_size_path((*tree_)->root, full);
}

// Just signals the worker. scan_ and the generation stay as they are, so the ending scan still
// reaches finish_scan, which restores the buttons and shows whatever came back.
void DiskUsageWindow::cancel_scan() {
  if (scan_) g_cancellable_cancel(scan_.get());
}

// Starts a scan or a rescan, replacing one that is still running. The views are emptied first,
// because the tree they refer to is discarded.
void DiskUsageWindow::start_scan() {
  if (scan_) {
    Ref<GCancellable> old = std::move(scan_);
    g_cancellable_cancel(old.get());
  }
  scan_ = adopt(g_cancellable_new());
  // From here on, results and progress of earlier scans no longer match and are ignored, even
  // those already queued.
  const std::uint64_t generation = ++scan_generation_;
  std::optional<std::string> return_to;
  // Remembered as a URI rather than a path, since child indexes may differ in the new tree. This
  // has to happen before the tree is reset.
  if (*tree_ && resolve(shown_path_) != nullptr) return_to = size_node_uri((*tree_)->root, shown_path_);
  tree_->reset();
  TreemapView::of(treemap_).clear();
  fill_list(nullptr);
  gtk_widget_set_visible(rescan_button_, FALSE);
  gtk_widget_set_visible(cancel_button_, TRUE);
  gtk_label_set_text(total_label_, "");
  gtk_label_set_text(status_label_, translate("Scanning…").c_str());
  const std::string name = display_base_name(location_);
  // Clicking this crumb during the scan does nothing, because show_folder cannot resolve a path
  // without a tree.
  set_crumbs({Crumb{name, {}}});
  set_title(name);
  run_scan_task(self_, location_, scan_, generation, std::move(return_to));
}

void DiskUsageWindow::scanning_status_text(std::uint64_t items, std::uint64_t bytes) {
  // Progress posted before the end can be delivered after finish_scan with the same generation;
  // without this test it would overwrite the final status text.
  if (!scan_) return;
  const std::string text =
      fill_placeholders(translate_plural("Scanning… {count} item, {size}", "Scanning… {count} items, {size}", items),
                        {{"count", format_count(items)}, {"size", format_size_compact(bytes)}});
  gtk_label_set_text(status_label_, text.c_str());
}

// Takes the result of the current scan. On failure the message is shown and the tree stays empty,
// as start_scan left it.
void DiskUsageWindow::finish_scan(std::expected<SizeTree, SizeScanError> result, std::optional<std::string> return_to) {
  scan_ = {};
  gtk_widget_set_visible(cancel_button_, FALSE);
  gtk_widget_set_visible(rescan_button_, TRUE);
  if (!result) {
    gtk_label_set_text(status_label_, result.error().message().c_str());
    gtk_label_set_text(total_label_, "");
    return;
  }
  // Kept in a member because show_folder displays it again for later folders, not just the first.
  note_ = scan_outcome_text(result->outcome);
  TreemapPath path;
  if (return_to)
    if (auto found = size_tree_path_of(*result, *return_to)) path = std::move(*found);
  *tree_ = std::move(*result);
  show_folder(path);
}

// Makes a folder the displayed one, with path counted from the root. A path that no longer
// resolves, or that leads to something other than a folder, leaves the window unchanged, so
// callers need not check.
void DiskUsageWindow::show_folder(const TreemapPath& path) {
  const SizeNode* node = resolve(path);
  if (node == nullptr || node->kind != SizeNodeKind::Folder) return;
  const SizeNode& root = (*tree_)->root;
  const std::string root_uri = size_node_uri(root, {});
  std::string first = display_base_name(root_uri);
  if (first == root_uri) first = root.name;
  std::vector<Crumb> crumbs{{first, {}}};
  const SizeNode* step = &root;
  for (std::size_t k = 0; k < path.size(); ++k) {
    // Indexing without checks is fine here, since resolve has already followed the same path.
    step = &step->children[path[k]];
    // Each crumb stores the path up to its own level: for {2, 0} they are {}, {2} and {2, 0}.
    crumbs.push_back({step->name, TreemapPath(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(k + 1))});
  }
  // The notice about omitted children concerns this folder and takes precedence over the note on
  // the scan as a whole.
  gtk_label_set_text(status_label_, node->children_omitted
                                        ? translate("This folder holds too many items to list them all.").c_str()
                                        : note_.c_str());
  shown_path_ = path;
  fill_list(node);
  TreemapView::of(treemap_).show(tree_, path);
  const std::string label = translate_format("Treemap of {name}", {{"name", node->name}});
  gtk_accessible_update_property(GTK_ACCESSIBLE(treemap_), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  gtk_widget_queue_allocate(GTK_WIDGET(treemap_));
  gtk_widget_set_sensitive(up_button_, !path.empty());
  const std::string total =
      fill_placeholders(translate_plural("{size} · {count} item", "{size} · {count} items", node->item_count),
                        {{"size", format_size_compact(node->size)}, {"count", format_count(node->item_count)}});
  gtk_label_set_text(total_label_, total.c_str());
  set_crumbs(crumbs);
  set_title(node->name);
}

void DiskUsageWindow::set_crumbs(const std::vector<Crumb>& crumbs) {
  while (GtkWidget* child = gtk_widget_get_first_child(crumb_box_)) gtk_box_remove(GTK_BOX(crumb_box_), child);
  WeakWindow weak(self_);
  for (std::size_t i = 0; i < crumbs.size(); ++i) {
    if (i > 0) {
      GtkWidget* chevron = new_glyph_image("ChevronRight", 12);
      gtk_widget_add_css_class(chevron, "disk-usage-chevron");
      gtk_box_append(GTK_BOX(crumb_box_), chevron);
    }
    GtkWidget* button = gtk_button_new_with_label(crumbs[i].label.c_str());
    gtk_widget_add_css_class(button, "disk-usage-crumb");
    if (i + 1 == crumbs.size()) gtk_widget_add_css_class(button, "current");
    // Each button holds its own copy of the path, as the crumbs vector belongs to the caller and
    // is gone by the time of a click.
    connect(button, "clicked", [weak, path = crumbs[i].path](GtkButton*) {
      if (auto w = weak.get()) of(w.get()).show_folder(path);
    }).release();
    gtk_box_append(GTK_BOX(crumb_box_), button);
  }
}

void DiskUsageWindow::go_up() {
  if (shown_path_.empty()) return;
  show_folder(TreemapPath(shown_path_.begin(), shown_path_.end() - 1));
}

// Selects a treemap cell and the list row containing it. The treemap can select deeper than the
// list: for {3, 1} the list marks row 3 while the treemap keeps {3, 1}.
void DiskUsageWindow::select_from_view(const TreemapPath& relative) {
  if (relative.empty()) return;
  // Without this guard the list's handler would answer with {3} and lose the deeper step.
  syncing_ = true;
  select_row(relative.front());
  syncing_ = false;
  TreemapView::of(treemap_).set_selected_path(relative);
}

// Opens a folder, or selects the item if it is not one. The relative path may have several steps,
// since a treemap cell can lie more than one level down.
void DiskUsageWindow::enter(const TreemapPath& relative) {
  TreemapPath full = shown_path_;
  full.insert(full.end(), relative.begin(), relative.end());
  if (const SizeNode* node = resolve(full); node != nullptr && node->kind == SizeNodeKind::Folder) {
    show_folder(full);
    return;
  }
  select_from_view(relative);
}

// Replaces the list's contents, with null meaning an empty list. syncing_ covers both the splice
// and the clearing of the selection, as either can trigger the selection handler.
void DiskUsageWindow::fill_list(const SizeNode* folder) {
  if (list_store_ == nullptr) return;
  syncing_ = true;
  std::vector<GObject*> items;
  if (folder != nullptr) {
    for (auto& row : usage_rows(*folder)) {
      auto* object = TW_USAGE_ROW(g_object_new(tw_usage_row_get_type(), nullptr));
      object->row = new UsageRow(std::move(row));
      items.push_back(G_OBJECT(object));
    }
  }
  // One splice removes the old rows and adds the new ones, so the view updates once instead of row
  // by row.
  g_list_store_splice(list_store_, 0, g_list_model_get_n_items(G_LIST_MODEL(list_store_)),
                      reinterpret_cast<gpointer*>(items.data()), static_cast<guint>(items.size()));
  // The store took its own references, so the creating ones are dropped here.
  for (GObject* item : items) g_object_unref(item);
  gtk_single_selection_set_selected(selection_, GTK_INVALID_LIST_POSITION);
  syncing_ = false;
}

void DiskUsageWindow::select_row(std::size_t index) {
  // GTK list positions are 32-bit, so a larger index would be cut to a wrong row. The view is null
  // once dispose has run.
  if (index > G_MAXUINT32 || column_view_ == nullptr) return;
  gtk_single_selection_set_selected(selection_, static_cast<guint>(index));
  gtk_column_view_scroll_to(column_view_, static_cast<guint>(index), nullptr, GTK_LIST_SCROLL_FOCUS, nullptr);
}

void DiskUsageWindow::item_menu_at(const TreemapPath& relative, GtkWidget* source, double x, double y) {
  TreemapPath full = shown_path_;
  full.insert(full.end(), relative.begin(), relative.end());
  const SizeNode* node = resolve(full);
  // The grouped smaller files have no location of their own to offer a menu for.
  if (node == nullptr || node->kind == SizeNodeKind::SmallerFiles || !owner_.item_menu) return;
  graphene_point_t at{};
  const graphene_point_t from{static_cast<float>(x), static_cast<float>(y)};
  // The owner places the menu relative to content_, so the point is translated from the widget it
  // was measured in. If the two share no common ancestor, the menu falls back to the top left
  // corner.
  if (!gtk_widget_compute_point(source, content_, &from, &at)) at = {};
  owner_.item_menu(content_, size_node_uri((*tree_)->root, full), node->kind == SizeNodeKind::Folder, at.x, at.y);
}

// Opens the menu for the current selection. The treemap is asked first because its selection may
// be deeper than the list's.
void DiskUsageWindow::keyboard_item_menu() {
  std::optional<TreemapPath> relative = TreemapView::of(treemap_).selected_path();
  if (!relative && selection_ != nullptr) {
    const guint position = gtk_single_selection_get_selected(selection_);
    if (position != GTK_INVALID_LIST_POSITION) relative = TreemapPath{position};
  }
  if (!relative || relative->empty() || column_view_ == nullptr) return;
  // For a nested treemap selection, the menu is placed at the list row that contains it.
  if (GtkWidget* cell = find_row_cell(GTK_WIDGET(column_view_), relative->front())) {
    item_menu_at(*relative, cell, 12, gtk_widget_get_height(cell) / 2.0);
    return;
  }
  // The row has no cell right now, as when it is scrolled away, so the menu opens near the top
  // left of the list.
  item_menu_at(*relative, GTK_WIDGET(column_view_), 24, 24);
}

// Carries out one of the item actions on behalf of the owner. The root is refused as well, since
// its path is empty.
void DiskUsageWindow::run_item_command(std::string_view action, const std::string& location) {
  // An exported action's parameter must name an item of the tree.
  if (!*tree_ || !size_tree_path_of(**tree_, location) || size_tree_path_of(**tree_, location)->empty()) {
    g_message("Refused a disk-usage item command for a location outside the tree");
    return;
  }
  auto* owner = static_cast<GtkWindow*>(g_weak_ref_get(&owner_ref_));
  // With the owner gone there is nobody to carry out the command, so it is dropped.
  if (owner == nullptr) return;
  Ref<GtkWindow> held = Ref<GtkWindow>::adopt(owner);
  if (action == "trash-folder") {
    gtk_window_present(owner);
    if (!owner_.trash) return;
    WeakWindow weak(self_);
    // The callback may come much later, so it captures the location rather than a path: indexes
    // can change through a rescan or another removal in the meantime.
    owner_.trash(location, [weak, location] {
      Ref<TwDiskUsageWindow> w = weak.get();
      if (!w) {
        g_debug("Failed to upgrade `window`");
        return;
      }
      auto file = adopt(g_file_new_for_uri(location.c_str()));
      // Being called back is not taken as proof of removal; the item leaves the tree only once its
      // file no longer exists.
      if (!g_file_query_exists(file.get(), nullptr)) of(w.get()).remove_item(location);
    });
    return;
  }
  const std::string detailed = "win." + std::string(action);
  gtk_widget_activate_action(GTK_WIDGET(owner), detailed.c_str(), "s", location.c_str());
  // The owner comes to the front for the navigation commands but not for "properties-of".
  if (action != "properties-of") gtk_window_present(owner);
}

void DiskUsageWindow::remove_item(const std::string& location) {
  if (!*tree_) return;
  auto path = size_tree_path_of(**tree_, location);
  if (!path || path->empty()) return;
  size_tree_remove_node(**tree_, *path);
  // The removal shifts indexes and changes the totals of ancestors, so the corrected path is shown
  // at once, even if the shown folder itself did not move.
  show_folder(shown_path_after_removal(shown_path_, *path));
}

// Lets the C-style class functions below work on the private state of DiskUsageWindow.
struct DiskUsageWindowAccess {
  static void allocate(TwDiskUsageWindow* self, int width, int height) {
    DiskUsageWindow& state = *self->state;
    ResizeEdges::size_allocate(GTK_WINDOW(self), width, height);
    if (state.allocated_once_) return;
    state.allocated_once_ = true;
    auto* ref = new GWeakRef;
    g_weak_ref_init(ref, self);
    // Sets the divider once, after the first allocation, when the real width is known. It waits
    // for an idle moment because changing the position requests a new layout, which should not
    // happen in the middle of one. Later resizes leave the user's divider alone.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
      auto* r = static_cast<GWeakRef*>(data);
      if (auto* window = static_cast<TwDiskUsageWindow*>(g_weak_ref_get(r))) {
        GtkPaned* paned = window->state->paned_;
        const int width = paned != nullptr ? gtk_widget_get_width(GTK_WIDGET(paned)) : 0;
        // Gives the list 45 percent of the width: 920 pixels give 414.
        if (width > 0) gtk_paned_set_position(paned, static_cast<int>(std::lround(0.45 * width)));
        g_object_unref(window);
      }
      return G_SOURCE_REMOVE;
    }, ref, +[](gpointer data) {
      auto* r = static_cast<GWeakRef*>(data);
      g_weak_ref_clear(r);
      delete r;
    });
  }
  static void constructed(TwDiskUsageWindow* self) { self->state->build(); }
  // Stops a running scan when the window closes. Emptying scan_ also makes progress that arrives
  // later be ignored.
  static void close_request(TwDiskUsageWindow* self) {
    DiskUsageWindow& state = *self->state;
    if (state.scan_) {
      Ref<GCancellable> old = std::move(state.scan_);
      g_cancellable_cancel(old.get());
    }
  }
  // Drops the references build_list kept. g_clear_object nulls the pointers, so a second dispose
  // is harmless, and fill_list, select_row and keyboard_item_menu test for these nulls.
  static void dispose(TwDiskUsageWindow* self) {
    DiskUsageWindow& state = *self->state;
    state.column_view_ = nullptr;  // held by its scroller
    g_clear_object(&state.selection_);
    g_clear_object(&state.list_store_);
  }
};

}  // namespace tw

static void tw_disk_usage_window_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_disk_usage_window_parent_class)->constructed(object);
  // The parent must be constructed first. The state already exists, because instance init runs
  // before constructed.
  tw::DiskUsageWindowAccess::constructed(TW_DISK_USAGE_WINDOW(object));
}

static void tw_disk_usage_window_dispose(GObject* object) {
  auto* self = TW_DISK_USAGE_WINDOW(object);
  // A window can be destroyed without a close request, so the scan is cancelled here too.
  if (self->state->scanning()) tw::DiskUsageWindowAccess::close_request(self);
  // Releases the content while the state is still intact; the borrowed column view pointer is
  // cleared right after.
  gtk_window_set_child(GTK_WINDOW(object), nullptr);
  tw::DiskUsageWindowAccess::dispose(self);
  G_OBJECT_CLASS(tw_disk_usage_window_parent_class)->dispose(object);
}

static void tw_disk_usage_window_finalize(GObject* object) {
  auto* self = TW_DISK_USAGE_WINDOW(object);
  // Ends the lifetime begun by placement new. It must precede the parent's finalize, as the
  // storage is part of the instance that is about to be freed.
  self->state->~DiskUsageWindow();
  G_OBJECT_CLASS(tw_disk_usage_window_parent_class)->finalize(object);
}

static void tw_disk_usage_window_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
  GTK_WIDGET_CLASS(tw_disk_usage_window_parent_class)->size_allocate(widget, width, height, baseline);
  tw::DiskUsageWindowAccess::allocate(TW_DISK_USAGE_WINDOW(widget), width, height);
}

static gboolean tw_disk_usage_window_close_request(GtkWindow* window) {
  tw::DiskUsageWindowAccess::close_request(TW_DISK_USAGE_WINDOW(window));
  // The parent's answer is passed on, so the default handling still decides whether the window is
  // destroyed.
  return GTK_WINDOW_CLASS(tw_disk_usage_window_parent_class)->close_request(window);
}

static void tw_disk_usage_window_class_init(TwDiskUsageWindowClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_disk_usage_window_constructed;
  G_OBJECT_CLASS(klass)->dispose = tw_disk_usage_window_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_disk_usage_window_finalize;
  GTK_WIDGET_CLASS(klass)->size_allocate = tw_disk_usage_window_size_allocate;
  GTK_WINDOW_CLASS(klass)->close_request = tw_disk_usage_window_close_request;
}

static void tw_disk_usage_window_init(TwDiskUsageWindow* self) {
  // Instance init is the earliest hook, so the state is in place before constructed or any other
  // function of this class uses it.
  self->state = new (self->storage) tw::DiskUsageWindow(self);
}
