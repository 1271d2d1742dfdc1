#include "tw-app/window/this_pc/this_pc_page.hpp"

#include <limits>
#include <memory>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/settings_store/window_bindings.hpp"
#include "tw-app/window/group_headings/group_headings.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/widget_helpers/widget_helpers.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/place_popup/place_popup.hpp"
#include "tw-app/window/sidebar/menu.hpp"
#include "tw-app/window/sidebar/row_details.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {
namespace {

constexpr const char* kTileKey = "tw-drive-tile";

DriveTile* record_of(GtkFlowBoxChild* child) {
  return static_cast<DriveTile*>(g_object_get_data(G_OBJECT(child), kTileKey));
}

void clear_children(GtkBox* box) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box))) gtk_box_remove(box, child);
}

// The capacity comes from the drive's file system, off the main loop; the tile may be gone by then.
void load_capacity(GtkFlowBoxChild* child, GtkBox* column) {
  const DriveTile* tile = record_of(child);
  if (tile == nullptr || tile->address.empty()) return;
  Ref<GFile> file = adopt(g_file_new_for_uri(tile->address.c_str()));
  auto* weak = new std::pair<WeakObject<GtkFlowBoxChild>, WeakObject<GtkBox>>(child, column);
  g_file_query_filesystem_info_async(
      file.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE "," G_FILE_ATTRIBUTE_FILESYSTEM_SIZE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::pair<WeakObject<GtkFlowBoxChild>, WeakObject<GtkBox>>> held(
            static_cast<std::pair<WeakObject<GtkFlowBoxChild>, WeakObject<GtkBox>>*>(data));
        GFileInfo* info = g_file_query_filesystem_info_finish(G_FILE(source), result, nullptr);
        const std::optional<FilesystemCapacity> capacity = filesystem_capacity_of_info(info);
        if (info != nullptr) g_object_unref(info);
        Ref<GtkFlowBoxChild> alive = held->first.lock();
        Ref<GtkBox> box = held->second.lock();
        if (!capacity || !alive || !box) return;
        DriveTile* record = record_of(alive.get());
        if (record == nullptr) return;
        record->free_text = format_size_compact(capacity->free);
        record->capacity_text = free_of_size_text(capacity->free, capacity->size);
        gtk_box_append(box.get(), capacity_bar(capacity->size, capacity->free));
        GtkWidget* text = gtk_label_new(record->capacity_text->c_str());
        gtk_label_set_xalign(GTK_LABEL(text), 0);
        gtk_widget_add_css_class(text, "drive-capacity");
        gtk_box_append(box.get(), text);
      },
      weak);
}

std::vector<DriveTile> window_drives(BrowserWindow& window) {
  std::vector<DriveTile> drives;
  drives.push_back(DriveTile{translate("Local Disk"), "file:///", std::nullopt, std::nullopt, 0, 0});
  for (const SidebarDrive& drive : window_sidebar_places(window).drives) {
    DriveTile tile;
    tile.name = drive.name;
    tile.address = drive.address;
    tile.drive_kind = 1;
    tile.media_kind = drive.can_eject ? 1 : 0;
    drives.push_back(std::move(tile));
  }
  return drives;
}

// The drives group's header: the heading menu from a secondary press or the Menu and
// Shift+F10 keys, and the page's "-collapsed" mark while the group is folded.
constexpr const char* kDrivesPrefix = "drives";

void wire_group_header(GtkWidget* header, GtkBox* landing) {
  gtk_widget_add_css_class(header, (std::string(kDrivesPrefix) + "-header").c_str());
  const std::string collapsed_class = std::string(kDrivesPrefix) + "-collapsed";
  WeakObject<GtkWidget> page(GTK_WIDGET(landing));
  connect(header, "notify::active", [page, collapsed_class](GtkToggleButton* button, GParamSpec*) {
    if (Ref<GtkWidget> p = page.lock()) {
      if (gtk_toggle_button_get_active(button))
        gtk_widget_add_css_class(p.get(), collapsed_class.c_str());
      else
        gtk_widget_remove_css_class(p.get(), collapsed_class.c_str());
    }
  }).release();
  GtkGesture* press = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), GDK_BUTTON_SECONDARY);
  connect(press, "pressed", [page](GtkGestureClick* gesture, int, double x, double y) {
    Ref<GtkWidget> p = page.lock();
    if (!p) return;
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    const bool shift =
        (gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture)) & GDK_SHIFT_MASK) != 0;
    if (auto at = heading_menu_point(GTK_GESTURE(gesture), p.get(), kDrivesPrefix, x, y))
      popup_heading_menu(p.get(), kDrivesPrefix, shift, at->x, at->y);
  }).release();
  gtk_widget_add_controller(header, GTK_EVENT_CONTROLLER(press));
  // Menu opens in the window's style; Shift+F10 in the style the window keeps for it.
  GtkEventController* keys = gtk_event_controller_key_new();
  connect(keys, "key-pressed", [page](GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state) -> gboolean {
    const bool menu_key = keyval == GDK_KEY_Menu && (state & GDK_MODIFIER_MASK & ~GDK_LOCK_MASK) == 0;
    const bool shift_f10 = keyval == GDK_KEY_F10 && (state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK)) == GDK_SHIFT_MASK;
    Ref<GtkWidget> p = page.lock();
    if ((!menu_key && !shift_f10) || !p) return FALSE;
    GtkWidget* header = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    bool classic = false;
    if (GtkRoot* root = gtk_widget_get_root(p.get()); shift_f10 && root != nullptr && TW_IS_BROWSER_WINDOW(root))
      classic = shift_f10_menu_style(TW_BROWSER_WINDOW(root)) == ContextMenuStyle::Win10;
    graphene_point_t at = GRAPHENE_POINT_INIT(24, float(gtk_widget_get_height(header))), out;
    if (!gtk_widget_compute_point(header, p.get(), &at, &out)) return FALSE;
    popup_heading_menu(p.get(), kDrivesPrefix, classic, out.x, out.y);
    return TRUE;
  }).release();
  gtk_widget_add_controller(header, keys);
}

// Drives come and go while the page shows: the page is built again once the burst settles.
void watch_volumes(BrowserWindow& window, GtkBox* landing, GtkFlowBox* area) {
  struct Watch {
    Ref<GVolumeMonitor> monitor = adopt(g_volume_monitor_get());
    std::vector<Connection> handlers;
    guint idle = 0;
    ~Watch() {
      if (idle != 0) g_source_remove(idle);
    }
  };
  auto* watch = new Watch();
  g_object_set_data_full(G_OBJECT(area), "tw-volume-watch", watch, +[](gpointer data) { delete static_cast<Watch*>(data); });
  auto rebuild = [watch, weak_window = WeakObject<TwBrowserWindow>(window.widget()), weak_landing = WeakObject<GtkBox>(landing)] {
    if (watch->idle != 0) return;
    struct Pending {
      WeakObject<TwBrowserWindow> window;
      WeakObject<GtkBox> landing;
      Watch* watch;
    };
    watch->idle = g_timeout_add_full(
        G_PRIORITY_DEFAULT, 200,
        +[](gpointer data) -> gboolean {
          auto* pending = static_cast<Pending*>(data);
          pending->watch->idle = 0;
          Ref<TwBrowserWindow> alive = pending->window.lock();
          Ref<GtkBox> box = pending->landing.lock();
          // The page may be rebuilt here, which frees this watch: nothing of it is read after.
          if (alive && box && gtk_widget_has_css_class(GTK_WIDGET(box.get()), "this-pc"))
            show_this_pc_page(BrowserWindow::of(alive.get()), box.get());
          return G_SOURCE_REMOVE;
        },
        new Pending{weak_window, weak_landing, watch}, +[](gpointer data) { delete static_cast<Pending*>(data); });
  };
  for (const char* signal : {"mount-added", "mount-removed", "volume-added", "volume-removed"})
    watch->handlers.push_back(connect(watch->monitor.get(), signal, [rebuild](GVolumeMonitor*, GObject*) { rebuild(); }));
}

}  // namespace

GtkFlowBoxChild* new_drive_tile(const DriveTile& tile) {
  GtkFlowBoxChild* child = GTK_FLOW_BOX_CHILD(gtk_flow_box_child_new());
  gtk_widget_add_css_class(GTK_WIDGET(child), "drive-tile");
  g_object_set_data_full(G_OBJECT(child), kTileKey, new DriveTile(tile),
                         +[](gpointer data) { delete static_cast<DriveTile*>(data); });
  GtkWidget* art = new_glyph_image(tile.drive_kind == 0 ? "HardDrive" : "Drive", 32);
  GtkBox* column = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 2));
  GtkWidget* name = gtk_label_new(tile.name.c_str());
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
  gtk_widget_add_css_class(name, "name");
  if (tile.capacity_text) {
    GtkWidget* text = gtk_label_new(tile.capacity_text->c_str());
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_widget_add_css_class(text, "drive-capacity");
    gtk_box_append(column, text);
  }
  GtkBox* row = pc_tile_box(art, name, column);
  gtk_widget_set_size_request(GTK_WIDGET(row), 240, -1);
  gtk_flow_box_child_set_child(child, GTK_WIDGET(row));
  gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, tile.name.c_str(), -1);
  if (!tile.capacity_text) load_capacity(child, column);
  return child;
}

const DriveTile* drive_tile_of(GtkFlowBoxChild* child) { return child != nullptr ? record_of(child) : nullptr; }

void clear_this_pc_page(GtkBox* landing) {
  if (!gtk_widget_has_css_class(GTK_WIDGET(landing), "this-pc")) return;
  clear_children(landing);
  gtk_widget_remove_css_class(GTK_WIDGET(landing), "this-pc");
  gtk_widget_set_margin_start(GTK_WIDGET(landing), 0);
  gtk_widget_set_margin_top(GTK_WIDGET(landing), 0);
}

void show_this_pc_page(BrowserWindow& window, GtkBox* landing) {
  clear_children(landing);
  gtk_widget_add_css_class(GTK_WIDGET(landing), "this-pc");
  gtk_widget_set_margin_start(GTK_WIDGET(landing), 12);
  gtk_widget_set_margin_top(GTK_WIDGET(landing), 8);
  GtkWidget* header = gtk_toggle_button_new_with_label(translate("Devices and drives").c_str());
  gtk_widget_add_css_class(header, "group-header");
  gtk_widget_add_css_class(header, "flat");
  gtk_widget_set_halign(header, GTK_ALIGN_START);
  wire_group_header(header, landing);
  gtk_box_append(landing, header);
  GtkFlowBox* area = GTK_FLOW_BOX(gtk_flow_box_new());
  gtk_flow_box_set_homogeneous(area, TRUE);
  gtk_flow_box_set_max_children_per_line(area, 4);
  gtk_widget_set_valign(GTK_WIDGET(area), GTK_ALIGN_START);
  gtk_flow_box_set_selection_mode(area, GTK_SELECTION_MULTIPLE);
  gtk_flow_box_set_activate_on_single_click(area, FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(area), "drive-tiles");
  for (const DriveTile& tile : window_drives(window)) gtk_flow_box_append(area, GTK_WIDGET(new_drive_tile(tile)));
  // A folded header hides its tiles.
  g_object_bind_property(header, "active", area, "visible", GBindingFlags(G_BINDING_INVERT_BOOLEAN | G_BINDING_SYNC_CREATE));
  gtk_box_append(landing, GTK_WIDGET(area));
  WeakObject<TwBrowserWindow> weak(window.widget());
  connect(area, "selected-children-changed", [weak](GtkFlowBox*) {
    if (Ref<TwBrowserWindow> alive = weak.lock()) queue_details_update(BrowserWindow::of(alive.get()));
  }).release();
  GtkGesture* menu_click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(menu_click), GDK_BUTTON_SECONDARY);
  connect(menu_click, "pressed", [weak](GtkGestureClick* gesture, int, double x, double y) {
    Ref<TwBrowserWindow> alive = weak.lock();
    auto* tiles = GTK_FLOW_BOX(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)));
    if (alive && popup_drive_tile_menu(BrowserWindow::of(alive.get()), tiles, x, y) != nullptr)
      gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(area), GTK_EVENT_CONTROLLER(menu_click));
  watch_volumes(window, landing, area);
  connect(area, "child-activated", [weak](GtkFlowBox*, GtkFlowBoxChild* child) {
    const DriveTile* tile = drive_tile_of(child);
    Ref<TwBrowserWindow> alive = weak.lock();
    if (tile == nullptr || tile->address.empty() || !alive) return;
    if (auto failure = BrowserWindow::of(alive.get()).navigate_to(tile->address))
      BrowserWindow::of(alive.get()).show_toast(*failure);
  }).release();
}

std::optional<ThisPcTiles> this_pc_selected_tiles(GtkWidget* landing) {
  if (landing == nullptr || !gtk_widget_has_css_class(landing, "this-pc")) return std::nullopt;
  ThisPcTiles out;
  for (GtkWidget* c = gtk_widget_get_first_child(landing); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (!GTK_IS_FLOW_BOX(c)) continue;
    for (int i = 0;; ++i) {
      GtkFlowBoxChild* child = gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(c), i);
      if (child == nullptr) break;
      if (out.tile_count < std::numeric_limits<std::uint32_t>::max()) ++out.tile_count;
      if (!gtk_flow_box_child_is_selected(child)) continue;
      if (const DriveTile* tile = drive_tile_of(child)) out.selected.push_back(*tile);
    }
  }
  return out;
}

bool set_landing_sections_collapsed(GtkWidget* landing, bool collapsed) {
  if (landing == nullptr || !gtk_widget_has_css_class(landing, "this-pc")) return false;
  for (GtkWidget* c = gtk_widget_get_first_child(landing); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_TOGGLE_BUTTON(c) && gtk_widget_has_css_class(c, "group-header"))
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), collapsed);
  return true;
}

TwMenuPopover* popup_drive_tile_menu(BrowserWindow& window, GtkFlowBox* area, double x, double y) {
  GtkFlowBoxChild* child = gtk_flow_box_get_child_at_pos(area, int(x), int(y));
  const DriveTile* tile = drive_tile_of(child);
  if (tile == nullptr || tile->address.empty()) return nullptr;
  // The menu acts on the tile it was opened on.
  if (!gtk_flow_box_child_is_selected(child)) {
    gtk_flow_box_unselect_all(area);
    gtk_flow_box_select_child(area, child);
  }
  PlaceMenuTarget target = place_target::Drive{tile->address};
  if (std::optional<SidebarDrive> drive = drive_at(tile->address))
    if (auto known = sidebar_place_target(window.parts().sidebar, drive_row(location_environment(window), *drive)))
      target = std::move(*known);
  const bool modern = window.preferences_snapshot().context_menu == ContextMenuStyle::Win11;
  return popup_place_menu_at(target, GTK_WIDGET(area), modern, x, y);
}

std::vector<std::string> this_pc_tile_addresses(BrowserWindow& window) {
  std::vector<std::string> out;
  if (classify_location_text(window.current_location()) != PageKind::ThisPc) return out;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return out;
  if (auto tiles = this_pc_selected_tiles(GTK_WIDGET(FolderPane::of(pane).landing())))
    for (const DriveTile& tile : tiles->selected)
      if (!tile.address.empty()) out.push_back(tile.address);
  return out;
}

}  // namespace tw
