#include "tw-app/window/file_drop/item_drag.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/gallery/gallery_canvas_widget.hpp"
#include "tw-app/window/announce.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_drop/archive_copies.hpp"
#include "tw-app/window/file_drop/drag_icon.hpp"
#include "tw-app/window/file_drop/zip_drag_content.hpp"
#include "tw-app/window/folder_pane/click_mode.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/window/quiet_tooltips.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

bool press_starts_rubber_band(BrowserWindow&, TwFolderPane* pane, GtkWidget* view, double x,
                              double y) {
  // The gallery's background is wherever no tile stands.
  if (is_gallery_canvas(view)) return !gallery_canvas::tile_at(TW_GALLERY_CANVAS(view), x, y);
  std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
  if (!owners) return false;
  GtkWidget* picked = gtk_widget_pick(view, x, y, GTK_PICK_DEFAULT);
  if (picked == nullptr || heading_slot_at_widget(picked) != nullptr) return false;
  // A row's free area (beside its cells) draws a band like the background does.
  if (owners->is_beside_cell_at(view, x, y)) return true;
  if (owners->position_at_pick(view, picked).has_value())
    return point_past_name_end(view, *owners, FolderPane::of(pane).model(), x, y);
  return true;
}

CurrentItemDrag& current_item_drag() {
  thread_local CurrentItemDrag drag;
  return drag;
}

bool is_own_secondary_drag() { return current_item_drag().active && current_item_drag().secondary; }

void prepare_item_drag(BrowserWindow& window) {
  suppress_clicks_for(window, kSuppressAfterDragBegin);
  cancel_type_to_select(window);
  cancel_slow_click(window);
}

void end_item_drag(BrowserWindow& window) {
  suppress_clicks_for(window, kSuppressAfterDragEnd);
}

void show_item_drag_icon(BrowserWindow& window, GdkDrag* drag) {
  const CurrentItemDrag& current = current_item_drag();
  if (!current.pending) return;
  announce_to_screen_reader(GTK_WIDGET(window.widget()), drag_icon_label(current.uris),
                            GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_MEDIUM);
  if (drag == nullptr) return;
  GtkWidget* icon = gtk_drag_icon_get_for_drag(drag);
  gtk_drag_icon_set_child(GTK_DRAG_ICON(icon), new_drag_icon(current.art, current.uris.size()));
}

void finish_item_drag_icon(BrowserWindow& window) {
  forget_drag_hint_row();
  if (!std::exchange(current_item_drag().pending, false)) return;
  announce_to_screen_reader(GTK_WIDGET(window.widget()), translate("Drag ended"),
                            GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_MEDIUM);
}

GdkContentProvider* file_list_content(std::span<const std::string> uris) {
  GSList* files = nullptr;
  for (auto it = uris.rbegin(); it != uris.rend(); ++it) files = g_slist_prepend(files, g_file_new_for_uri(it->c_str()));
  GdkFileList* list = gdk_file_list_new_from_list(files);
  g_slist_free_full(files, g_object_unref);
  GdkContentProvider* files_form = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
  g_boxed_free(GDK_TYPE_FILE_LIST, list);
  auto bytes_form = [](const char* mime, const std::string& text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    GdkContentProvider* form = gdk_content_provider_new_for_bytes(mime, bytes);
    g_bytes_unref(bytes);
    return form;
  };
  std::string kde;
  for (const std::string& uri : uris) kde += (kde.empty() ? "" : "\r\n") + uri;
  DraggedItems items{std::vector<std::string>(uris.begin(), uris.end())};
  GdkContentProvider* forms[] = {gdk_content_provider_new_typed(dragged_items_get_type(), &items), files_form,
                                 bytes_form("text/plain;charset=utf-8", item_drag_text(uris)),
                                 bytes_form("application/x-kde4-urilist", kde)};
  return gdk_content_provider_new_union(forms, 4);
}

GType dragged_items_get_type() {
  static const GType type = g_boxed_type_register_static(
      "TwDraggedItems", +[](gpointer p) -> gpointer { return new DraggedItems(*static_cast<DraggedItems*>(p)); },
      +[](gpointer p) { delete static_cast<DraggedItems*>(p); });
  return type;
}

std::vector<std::string> dragged_items_of(const GValue* value) {
  if (value == nullptr) return {};
  if (G_VALUE_HOLDS(value, dragged_items_get_type())) {
    const auto* items = static_cast<const DraggedItems*>(g_value_get_boxed(value));
    return items != nullptr ? items->uris : std::vector<std::string>{};
  }
  std::vector<std::string> out;
  if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return out;
  auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
  GSList* files = list != nullptr ? gdk_file_list_get_files(list) : nullptr;
  for (GSList* l = files; l != nullptr; l = l->next) {
    gchar* uri = g_file_get_uri(G_FILE(l->data));
    out.emplace_back(uri);
    g_free(uri);
  }
  g_slist_free(files);
  return out;
}

std::string item_drag_text(std::span<const std::string> uris) {
  std::string text;
  for (const std::string& uri : uris) {
    GFile* file = g_file_new_for_uri(uri.c_str());
    gchar* path = g_file_get_path(file);
    g_object_unref(file);
    std::string line = path != nullptr ? path : uri;
    if (path != nullptr && std::ranges::any_of(line, [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
      gchar* escaped = g_filename_to_uri(path, nullptr, nullptr);
      if (escaped != nullptr) line = escaped;
      g_free(escaped);
    }
    g_free(path);
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

void connect_item_drag_ends(BrowserWindow& window, GtkDragSource* source) {
  WeakObject<TwBrowserWindow> weak(window.widget());
  connect(source, "drag-begin", [weak](GtkDragSource*, GdkDrag* drag) {
    Ref<TwBrowserWindow> w = weak.lock();
    if (!w) return;
    prepare_item_drag(BrowserWindow::of(w.get()));
    show_item_drag_icon(BrowserWindow::of(w.get()), drag);
  }).release();
  connect(source, "drag-end", [weak](GtkDragSource*, GdkDrag*, gboolean) {
    Ref<TwBrowserWindow> w = weak.lock();
    if (!w) {
      forget_drag_hint_row();
      current_item_drag().pending = false;
      return;
    }
    finish_item_drag_icon(BrowserWindow::of(w.get()));
    end_item_drag(BrowserWindow::of(w.get()));
  }).release();
}

namespace {

constexpr GdkDragAction kItemDragActions = GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);

// One drag of a view's items: what it carries, for the dragged marks, while it is under way.
struct ItemDragState {
  std::vector<std::string> uris;
  std::weak_ptr<CellOwners> owners;
  bool under_way = false;
  std::uint64_t generation = 0;
};

void begin_drag_marks(const std::shared_ptr<ItemDragState>& drag) {
  drag->under_way = true;
  const std::uint64_t generation = ++drag->generation;
  if (std::shared_ptr<CellOwners> owners = drag->owners.lock())
    owners->set_dragged_uris(std::unordered_set<std::string>(drag->uris.begin(), drag->uris.end()));
  // Tooltips go quiet once the drag has really begun, and only while it lasts.
  struct Check {
    std::weak_ptr<ItemDragState> drag;
    std::uint64_t generation;
  };
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
    auto* check = static_cast<Check*>(data);
    std::shared_ptr<ItemDragState> d = check->drag.lock();
    if (d && d->under_way && d->generation == check->generation) QuietTooltips::set_all_windows(true);
    return G_SOURCE_REMOVE;
  }, new Check{drag, generation}, [](gpointer data) { delete static_cast<Check*>(data); });
}

void end_drag_marks(const std::shared_ptr<ItemDragState>& drag) {
  const bool was = std::exchange(drag->under_way, false);
  if (std::shared_ptr<CellOwners> owners = drag->owners.lock()) owners->set_dragged_uris({});
  if (was) QuietTooltips::set_all_windows(false);
}

}  // namespace

void install_item_drag_source(BrowserWindow& window, TwFolderPane* pane, GtkWidget* view) {
  auto drag = std::make_shared<ItemDragState>();
  GtkDragSource* source = gtk_drag_source_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(source), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(source), GTK_PHASE_CAPTURE);
  gtk_drag_source_set_actions(source, kItemDragActions);
  WeakObject<TwBrowserWindow> weak(window.widget());
  WeakObject<TwFolderPane> weak_pane(pane);
  connect(source, "prepare",
          [weak, weak_pane, drag](GtkDragSource* s, double x, double y) -> GdkContentProvider* {
            Ref<TwBrowserWindow> w = weak.lock();
            Ref<TwFolderPane> p = weak_pane.lock();
            GtkWidget* view = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(s));
            if (!w || !p) return nullptr;
            BrowserWindow& browser = BrowserWindow::of(w.get());
            if (press_starts_rubber_band(browser, p.get(), view, x, y)) return nullptr;
            std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(p.get());
            if (!owners) return nullptr;
            const auto position = item_position_at_point(view, *owners, x, y);
            if (!position) return nullptr;
            FolderModel& model = FolderPane::of(p.get()).model();
            // The selection goes when the pressed item is part of it, else the item alone.
            std::vector<std::string> uris;
            std::vector<TwFileItem*> items;
            if (gtk_selection_model_is_selected(model.selection(), *position)) {
              uris = model.selected_uris();
              items = model.selected_items();
            } else if (auto entry = FolderPane::of(p.get()).entry_at(*position)) {
              uris.push_back(entry->uri);
              if (TwFileItem* item = model.item(*position)) items.push_back(item);
            }
            if (uris.empty()) return nullptr;
            drag->uris = uris;
            drag->owners = owners;
            CurrentItemDrag& current = current_item_drag();
            current.uris = uris;
            ++current.generation;
            current.secondary = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(s)) == GDK_BUTTON_SECONDARY;
            current.active = true;
            current.art = items.empty() ? 7u : shown_art_code(items.front());
            current.has_non_folder = std::ranges::any_of(items, [](TwFileItem* item) { return !file_item::entry(item).entry.is_dir; });
            current.pending = true;
            // Members of an archive go out as copies made when the drop asks; a link to a member
            // or a question about one would mean nothing.
            if (auto members = archive_members_of(uris)) {
              gtk_drag_source_set_actions(s, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
              return GDK_CONTENT_PROVIDER(
                  zip_drag_content::create(zip_drag_content::window_preparer(browser, std::move(*members))));
            }
            gtk_drag_source_set_actions(s, kItemDragActions);
            return file_list_content(uris);
          })
      .release();
  // The marks come on after the window's own drag start and go before its drag end.
  connect(source, "drag-end", [drag](GtkDragSource*, GdkDrag*, gboolean) {
    end_drag_marks(drag);
    current_item_drag().active = false;
  }).release();
  connect_item_drag_ends(window, source);
  connect(source, "drag-begin", [drag](GtkDragSource*, GdkDrag*) { begin_drag_marks(drag); }).release();
  gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(source));
}

}  // namespace tw
