/*
 * Builds the This PC page inside a pane's landing box: a list of drive and network items becomes
 * tiles in flow boxes, one per section, each under a folding header when the pane groups them.
 * show_this_pc_page rebuilds everything from scratch, so what must last is kept as object data and
 * CSS classes on the landing box, in a process-wide capacity cache, or in a PageMemory taken
 * before the old widgets go. Each tile owns a copy of its PcItem, which sorting, menus, activation
 * and the details texts read back. Capacities arrive later through load_capacity, which fills the
 * tile and then either re-sorts its section or, when the tile belongs elsewhere now, schedules one
 * rebuild. A change of sort alone goes through resort_this_pc_page, which keeps the tiles.
 */
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-app/window/this_pc/capacity_queries.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include "tw-app/folder_view/model.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/input/window_bindings.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/group_headings/group_headings.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/widget_helpers/widget_helpers.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/place_popup/place_popup.hpp"
#include "tw-app/window/sidebar/menu.hpp"
#include "tw-app/window/sidebar/row_details.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/pages/pane_pages.hpp"
#include "tw-app/window/shortcuts_window/shortcuts_content.hpp"
#include "tw-app/window/shortcut_registry/installers.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-app/window/this_pc/pc_tiles.hpp"
#include "tw-app/window/width_classes/text_scale_layout.hpp"
#include "tw-core/drives/drive_info.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {
namespace {

// Object data key for the PcItem a tile owns. new_pc_tile sets it with a destroy function, so the
// pointers item_of and record_of hand out are borrowed and end with the tile.
constexpr const char* kTileKey = "tw-drive-tile";

PcItem* item_of(GtkFlowBoxChild* child) { return static_cast<PcItem*>(g_object_get_data(G_OBJECT(child), kTileKey)); }

// Points into the tile's own PcItem, not at a copy, so a change made through it is what the
// details pane and the menus read next. Null for a flow box child that carries no item.
DriveTile* record_of(GtkFlowBoxChild* child) {
  PcItem* item = item_of(child);
  return item != nullptr ? &item->tile : nullptr;
}

// Set while a rebuilt page selects its earlier tiles again: the one-section rule stays out.
bool restoring_selection = false;

// Asks for the first child again after each removal, because removing a child ends its place in
// the sibling chain.
void clear_children(GtkBox* box) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box))) gtk_box_remove(box, child);
}

// What each drive's file system last said, so a rebuilt page shows and groups it at once.
std::map<std::string, PcSpace>& capacity_cache() {
  // One map for the whole process, keyed by tile address, so a page in another pane or window
  // profits from an answer too. A newer answer overwrites the older one.
  static std::map<std::string, PcSpace> cache;
  return cache;
}

// The PcGrouping the page was last built with. A capacity that arrives later is judged by this
// value, so the tile's section is compared under the rule that placed it.
constexpr const char* kGroupingKey = "tw-pc-grouping";
constexpr const char* kSortKey = "tw-pc-sort";  // the column, plus 0x100 when descending

// The page is found through the tile's parents, tile to flow box to landing box, so the function
// needs no user data and reads the sort stored at that moment. A missing item or page makes the
// two tiles count as equal.
int sort_tiles(GtkFlowBoxChild* a, GtkFlowBoxChild* b, gpointer) {
  const PcItem* x = item_of(a);
  const PcItem* y = item_of(b);
  GtkWidget* area = gtk_widget_get_parent(GTK_WIDGET(a));
  GtkWidget* landing = area != nullptr ? gtk_widget_get_parent(area) : nullptr;
  if (x == nullptr || y == nullptr || landing == nullptr) return 0;
  // Undoes the packing of store_sort: for 0x302 the low byte gives column 2 and the 0x100 bit says
  // descending. The 0x200 bit carries nothing for the order and is left out by both masks.
  const int sort = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(landing), kSortKey));
  return compare_pc_items(*x, *y, PcColumn(sort & 0xff), (sort & 0x100) != 0);
}

// Counts full builds and re-sorts of a page. It sits on the landing box, so clearing the tiles
// does not reset it.
constexpr const char* kDrawsKey = "tw-pc-draws";

void count_draw(GtkBox* landing) {
  const auto draws = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(landing), kDrawsKey));
  g_object_set_data(G_OBJECT(landing), kDrawsKey, GUINT_TO_POINTER(draws + 1));
}

// Whether the page's stored sort changed.
bool store_sort(GtkBox* landing, const PcViewOptions& options) {
  // The 0x200 bit is in every stored value because missing object data reads as 0: column 0
  // ascending becomes 0x200, so the first store on a page still counts as a change. The column
  // must fit in the low byte; column 1 descending gives 0x301.
  const int value = int(options.sort_column) | (options.descending ? 0x100 : 0) | 0x200;
  const int before = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(landing), kSortKey));
  g_object_set_data(G_OBJECT(landing), kSortKey, GINT_TO_POINTER(value));
  return before != value;
}

// The text size the page lays out with: the look's effective step.
TextSize page_text_size(BrowserWindow& window) {
  const double scale = window_text_scale(window);
  // The scale is turned into a whole percentage, so 1.25 becomes 125. A scale of zero or less
  // falls back to the default TextSize.
  return scale > 0 ? TextSize::from_percent(std::lround(scale * 100)) : TextSize();
}

// These are the groupings in which a new capacity can move a tile to another section. With the
// others load_capacity skips the comparison and only sorts again.
bool groups_by_space(PcGrouping grouping) {
  return grouping == PcGrouping::TotalSize || grouping == PcGrouping::FreeSpace || grouping == PcGrouping::PercentFull;
}

// The record keeps the texts the details pane and the menus read.
void note_capacity(DriveTile& record, const PcSpace& space) {
  record.free_text = format_size_compact(space.free);
  record.capacity_text = free_of_size_text(space.free, space.total);
}

// Declared ahead because load_capacity needs it, while its definition further down calls
// show_this_pc_page, which in turn builds the tiles that call load_capacity.
void rebuild_soon(GtkBox* landing);

// The capacity comes from the drive's file system, off the main loop; the tile may be gone by
// then. A tile that showed a known capacity keeps it until the next build; an answer that moves
// the tile to another section builds the page again.
void load_capacity(GtkFlowBoxChild* child, bool known_at_build) {
  const DriveTile* tile = record_of(child);
  // An unmounted volume has no address and so no file system to ask. Its tile stays without a bar
  // until a rebuild finds it mounted.
  if (tile == nullptr || tile->address.empty()) return;
  // What the answer needs once the tile may be gone. The child is held weakly so that a pending
  // query does not keep a removed tile alive, and the address is copied because the tile's record
  // dies with it.
  struct Pending {
    WeakObject<GtkFlowBoxChild> child;
    std::string address;
    bool known_at_build;
  };
  query_capacity(tile->address,
      [held = std::make_shared<Pending>(WeakObject<GtkFlowBoxChild>(child), tile->address, known_at_build)](
          std::optional<FilesystemSpace> capacity) {
        // Without an answer both the cache and the tile keep what they had; an earlier figure is
        // not wiped.
        if (!capacity) return;
        const PcSpace space{capacity->total, capacity->free};
        // Stored before the tile is looked up, so that an answer for a tile which a rebuild has
        // since replaced still serves the next build.
        capacity_cache()[held->address] = space;
        Ref<GtkFlowBoxChild> alive = held->child.lock();
        PcItem* item = alive ? item_of(alive.get()) : nullptr;
        if (item == nullptr) return;
        // The section the tile was built in: another build's answer may have filled the cache first.
        const std::optional<PcSpace> before = std::exchange(item->space, space);
        // The record takes the new texts even when the visible bar is left alone below, so the
        // details pane can show newer figures than the tile until the next build.
        note_capacity(item->tile, space);
        if (!held->known_at_build) fill_capacity(item->cell, space.total, space.free);
        GtkWidget* area = gtk_widget_get_parent(GTK_WIDGET(alive.get()));
        // The tile's parent is its flow box and that box's parent is the landing box. The checks
        // that follow end the work when the tile has been taken out or the landing box no longer
        // shows this page.
        GtkWidget* landing = area != nullptr ? gtk_widget_get_parent(area) : nullptr;
        if (landing == nullptr || !GTK_IS_BOX(landing) || !gtk_widget_has_css_class(landing, "this-pc")) return;
        const auto grouping = PcGrouping(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(landing), kGroupingKey)));
        // Compares the section key under the old and the new capacity. A figure that stays within
        // its section costs a re-sort, while a changed key needs a rebuild, since a tile cannot
        // change flow boxes by sorting. For a tile built without a capacity the old side is empty,
        // which is a case of its own for pc_group_of.
        if (groups_by_space(grouping) && pc_group_of(item->tile, before, grouping, item->file_system).key !=
                                            pc_group_of(item->tile, space, grouping, item->file_system).key)
          return rebuild_soon(GTK_BOX(landing));
        // Free space, total size or percentage may be the sort column, so the tile's place among
        // its neighbours can change with the answer.
        gtk_flow_box_invalidate_sort(GTK_FLOW_BOX(area));
        if (GtkRoot* root = gtk_widget_get_root(landing); root != nullptr && TW_IS_BROWSER_WINDOW(root))
          queue_details_update(BrowserWindow::of(TW_BROWSER_WINDOW(root)));
      });
}

std::string without_slash(std::string_view address) {
  // Removes one slash at most: "a/b/" becomes "a/b", and "a/b//" becomes "a/b/". The result is for
  // comparing addresses, not for opening them.
  if (address.ends_with('/')) address.remove_suffix(1);
  return std::string(address);
}

// Left folds an open section and Right opens a folded one; Up goes to the section above (its
// last tile, else its header), Down into this section's first tile. Keys with modifiers pass.
// The four arrows are always taken on a header, also when the focus cannot move, so that the
// page never scrolls under a header the user is working with.
gboolean section_header_key(GtkWidget* header, guint keyval, GdkModifierType state) {
  // The mask also covers Caps Lock and held mouse buttons, so with any of these the arrows go on
  // to other handlers, unlike the menu keys in wire_group_header.
  if ((state & GDK_MODIFIER_MASK) != 0) return FALSE;
  auto* toggle = GTK_TOGGLE_BUTTON(header);
  const bool collapsed = gtk_toggle_button_get_active(toggle);
  // Relies on build_section, which appends a header and its flow box one right after the other. A
  // widget put between the two would break the moves of Up and Down.
  GtkWidget* tiles = gtk_widget_get_next_sibling(header);
  // The header of an open section is normally not focusable, and grabbing the focus would then
  // fail, so it is made focusable first. The header's focus "leave" handler takes that back when
  // the focus moves on.
  const auto focus_header = [](GtkWidget* other) {
    if (other == nullptr || !GTK_IS_BUTTON(other)) return;
    gtk_widget_set_focusable(other, TRUE);
    gtk_widget_grab_focus(other);
  };
  switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      // Active means folded. Changing the state is enough: the notify::active handler updates the
      // page's mark, the chevron and the accessible state, and the property binding hides the
      // tiles.
      if (!collapsed) gtk_toggle_button_set_active(toggle, TRUE);
      return TRUE;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      if (collapsed) gtk_toggle_button_set_active(toggle, FALSE);
      return TRUE;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: {
      if (tiles == nullptr || !GTK_IS_FLOW_BOX(tiles)) return TRUE;
      // A folded section's tiles are hidden and cannot take the focus, so Down then skips them. An
      // open section without tiles falls through to the next header in the same way.
      if (!collapsed)
        if (GtkFlowBoxChild* first = gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(tiles), 0)) {
          gtk_widget_grab_focus(GTK_WIDGET(first));
          return TRUE;
        }
      focus_header(gtk_widget_get_next_sibling(tiles));
      return TRUE;
    }
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: {
      GtkWidget* above = gtk_widget_get_prev_sibling(header);
      // Above the first header there is nothing, or the details title row. The key is still taken,
      // and the focus stays where it is.
      if (above == nullptr || !GTK_IS_FLOW_BOX(above)) return TRUE;
      // Visibility stands for the fold here, because build_section binds the flow box's "visible"
      // to the inverse of its header's "active".
      if (gtk_widget_get_visible(above)) {
        GtkFlowBoxChild* last = nullptr;
        // Walks by index until there is no child left, so the last one found is the last in sorted
        // order. An empty section leaves it null, and the focus goes to that section's header
        // instead.
        for (int i = 0; GtkFlowBoxChild* c = gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(above), i); ++i) last = c;
        if (last != nullptr) {
          gtk_widget_grab_focus(GTK_WIDGET(last));
          return TRUE;
        }
      }
      focus_header(gtk_widget_get_prev_sibling(above));
      return TRUE;
    }
    default: return FALSE;
  }
}

// A section's header: the heading menu from a secondary press or the Menu and Shift+F10 keys,
// and the page's "{key}-collapsed" mark while the section is folded, which outlives rebuilds.
void wire_group_header(GtkWidget* header, GtkBox* landing, const std::string& key) {
  // For the key "abc" this is "abc-header". remember_page reads this class off the focused header
  // and restore_page looks for it on the rebuilt one, so the ending must stay the same in all
  // three places.
  gtk_widget_add_css_class(header, (key + "-header").c_str());
  const std::string collapsed_class = key + "-collapsed";
  WeakObject<GtkWidget> page(GTK_WIDGET(landing));
  connect(header, "notify::active", [page, collapsed_class](GtkToggleButton* button, GParamSpec*) {
    const bool collapsed = gtk_toggle_button_get_active(button);
    if (Ref<GtkWidget> p = page.lock()) {
      if (collapsed)
        gtk_widget_add_css_class(p.get(), collapsed_class.c_str());
      else
        gtk_widget_remove_css_class(p.get(), collapsed_class.c_str());
    }
    // The chevron must be the first child of the row, as new_group_header makes it. It is replaced
    // by removing that child and prepending a new image, which leaves the title label untouched.
    GtkWidget* row = gtk_button_get_child(GTK_BUTTON(button));
    if (GtkWidget* chevron = row != nullptr ? gtk_widget_get_first_child(row) : nullptr) {
      gtk_box_remove(GTK_BOX(row), chevron);
      gtk_box_prepend(GTK_BOX(row), new_glyph_image(collapsed ? "ChevronRight16" : "ChevronDown16", 16));
    }
    gtk_accessible_update_state(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_STATE_EXPANDED, !collapsed, -1);
    // A folded section is reached by its header; an open one by its tiles.
    if (collapsed || !gtk_widget_has_focus(GTK_WIDGET(button))) gtk_widget_set_focusable(GTK_WIDGET(button), collapsed);
  }).release();
  // When the focus leaves an open section's header, the header drops out of the focus chain again.
  // It cannot do so while it is focused, which is why the handler above leaves a focused header
  // alone when its section opens.
  GtkEventController* focus = gtk_event_controller_focus_new();
  connect(focus, "leave", [](GtkEventControllerFocus* controller) {
    GtkWidget* button = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) gtk_widget_set_focusable(button, FALSE);
  }).release();
  gtk_widget_add_controller(header, focus);
  GtkGesture* press = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), GDK_BUTTON_SECONDARY);
  connect(press, "pressed", [page, key](GtkGestureClick* gesture, int, double x, double y) {
    Ref<GtkWidget> p = page.lock();
    if (!p) return;
    // Claimed before the menu's place is known, so the press stays with the header even when
    // heading_menu_point gives no point and no menu opens.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    const bool shift =
        (gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture)) & GDK_SHIFT_MASK) != 0;
    if (auto at = heading_menu_point(GTK_GESTURE(gesture), p.get(), key, x, y))
      popup_heading_menu(p.get(), key, shift, at->x, at->y);
  }).release();
  gtk_widget_add_controller(header, GTK_EVENT_CONTROLLER(press));
  // Menu opens in the window's style; Shift+F10 in the style the window keeps for it.
  GtkEventController* keys = gtk_event_controller_key_new();
  connect(keys, "key-pressed", [page, key](GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state) -> gboolean {
    // Menu ignores Caps Lock but no other modifier. Shift+F10 looks at Shift, Control and Alt
    // alone, so Caps Lock does not stop it either.
    const bool menu_key = keyval == GDK_KEY_Menu && (state & GDK_MODIFIER_MASK & ~GDK_LOCK_MASK) == 0;
    const bool shift_f10 = keyval == GDK_KEY_F10 && (state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK)) == GDK_SHIFT_MASK;
    Ref<GtkWidget> p = page.lock();
    GtkWidget* header = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    // Every other key is offered to the arrow handling. Once the page is gone, nothing is handled
    // and the key passes on.
    if (p && !menu_key && !shift_f10) return section_header_key(header, keyval, state);
    if ((!menu_key && !shift_f10) || !p) return FALSE;
    bool classic = false;
    if (GtkRoot* root = gtk_widget_get_root(p.get()); shift_f10 && root != nullptr && TW_IS_BROWSER_WINDOW(root))
      classic = shift_f10_menu_style(TW_BROWSER_WINDOW(root)) == ContextMenuStyle::Win10;
    // The menu opens 24 pixels in from the header's left edge at its lower edge. A header 30
    // pixels high gives (24, 30), which is then translated into the page's coordinates, as the
    // popup is placed on the page.
    graphene_point_t at = GRAPHENE_POINT_INIT(24, float(gtk_widget_get_height(header))), out;
    if (!gtk_widget_compute_point(header, p.get(), &at, &out)) return FALSE;
    popup_heading_menu(p.get(), key, classic, out.x, out.y);
    return TRUE;
  }).release();
  gtk_widget_add_controller(header, keys);
}

GtkWidget* new_group_header(GtkBox* landing, const PcGroup& group) {
  // The fold is read from the page's mark, not from an old header, because the old headers are
  // already gone when a rebuild gets here.
  const bool collapsed = gtk_widget_has_css_class(GTK_WIDGET(landing), (group.key + "-collapsed").c_str());
  GtkWidget* header = gtk_toggle_button_new();
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  GtkWidget* chevron = new_glyph_image(collapsed ? "ChevronRight16" : "ChevronDown16", 16);
  GtkWidget* title = gtk_label_new(group.title.c_str());
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_widget_set_hexpand(title, TRUE);
  gtk_widget_add_css_class(title, "group-title");
  gtk_box_append(GTK_BOX(row), chevron);
  gtk_box_append(GTK_BOX(row), title);
  gtk_button_set_child(GTK_BUTTON(header), row);
  gtk_widget_add_css_class(header, "group-header");
  gtk_widget_add_css_class(header, "flat");
  gtk_widget_set_halign(header, GTK_ALIGN_START);
  // Set before wire_group_header connects notify::active, so the handler does not run for the
  // initial state. That is why the chevron, the focusability and the accessible state are set by
  // hand in this function and must match what the handler does.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(header), collapsed);
  gtk_widget_set_focusable(header, collapsed);
  gtk_accessible_update_state(GTK_ACCESSIBLE(header), GTK_ACCESSIBLE_STATE_EXPANDED, !collapsed, -1);
  wire_group_header(header, landing, group.key);
  return header;
}

}  // namespace

PcGrouping pc_grouping_for(std::optional<GroupBy> group_by) {
  // No grouping chosen gives one section without a header. A grouping that has no counterpart on
  // this page falls back to sections by kind.
  if (!group_by) return PcGrouping::None;
  switch (*group_by) {
    case GroupBy::None: return PcGrouping::None;
    case GroupBy::Name: return PcGrouping::Name;
    case GroupBy::Size: return PcGrouping::TotalSize;
    case GroupBy::FreeSpace: return PcGrouping::FreeSpace;
    case GroupBy::FileSystem: return PcGrouping::FileSystem;
    case GroupBy::PercentFull: return PcGrouping::PercentFull;
    default: return PcGrouping::Kind;
  }
}

PcItem drive_tile(const Environment& env, const NetworkPlaceRecord& place, const PlaceMount& mount,
                  bool show_drive_letters, const std::vector<MountRecord>* mounts) {
  const bool mapped = place.kind == NetworkPlaceKind::MappedDrive;
  const SidebarEntry row = network_place_row(env, place, mount, true, show_drive_letters);
  PcItem item;
  item.tile.name = row.name;
  item.tile.address = place.address;
  item.tile.network = true;
  // A mapped drive also counts as connected when its mount is there, even if its record does not
  // say so; for other kinds the record alone decides. The flag then picks the picture and the
  // note, and decides whether file system and capacity are asked for.
  item.tile.connected = place.connected || (mapped && mount.mounted);
  item.key = place.address;
  item.action = "go-to";
  // The full title: its drive letter tells a mapped drive even while the letters are hidden.
  item.art = place_art(true, place.title, !item.tile.connected);
  item.tooltip = location_title(env, place.address);
  if (!item.tile.connected) item.note = translate("Connect on open");
  item.menu = place_target::NetworkPlace{place.address, row.name, place.saved, item.tile.connected,
                                         std::uint8_t(place.kind)};
  item.drag_source = mapped;
  // This translated text is compared with the kind text from read_drive_info below, so both must
  // come out in the same wording, or the tile gets no file system.
  item.type_label = translate("Network Drive");
  // A mounted share's own facts only when its file system says it is a network drive.
  if (item.tile.connected)
    if (const std::optional<DriveInfo> info = read_drive_info(place.address, mounts);
        info && info->kind_text == item.type_label)
      item.file_system = info->file_system;
  item.network_location = item.tooltip;
  return item;
}

std::vector<PcItem> network_drive_tiles(const Environment& env, const SidebarPlaces& places,
                                        const std::vector<MountRecord>* mounts) {
  // The mounts run parallel to the places by index. Where the list of mounts is shorter, the place
  // gets a default PlaceMount.
  const auto tile = [&](std::size_t i) {
    const PlaceMount mount = i < places.network_mounts.size() ? places.network_mounts[i] : PlaceMount{};
    return drive_tile(env, places.network[i], mount, places.show_drive_letters, mounts);
  };
  std::vector<PcItem> items;
  // Addresses of the saved places, without their final slash, so the second pass can leave out a
  // mapped drive already listed. A saved "a/share/" and a mapped "a/share" give one tile, the
  // saved one.
  std::vector<std::string> saved;
  for (std::size_t i = 0; i < places.network.size(); ++i)
    if (places.network[i].saved) {
      saved.push_back(without_slash(places.network[i].address));
      items.push_back(tile(i));
    }
  // Runs after all saved places are collected, so the order of the input does not matter for the
  // duplicates. Network places that are neither saved nor mapped drives get no tile.
  for (std::size_t i = 0; i < places.network.size(); ++i)
    if (places.network[i].kind == NetworkPlaceKind::MappedDrive &&
        std::ranges::find(saved, without_slash(places.network[i].address)) == saved.end())
      items.push_back(tile(i));
  return items;
}

std::vector<PcItem> this_pc_items(const Environment& env, const SidebarPlaces& places,
                                  const std::vector<MountRecord>* mounts) {
  // Holds the mount table when the caller brought none, so that it is read once for all drives.
  // The pointer then refers into this object, which therefore has to live until the function
  // returns. If the table cannot be read the pointer stays null and describe falls back to "Local
  // Disk".
  std::optional<std::vector<MountRecord>> own;
  if (mounts == nullptr)
    if (auto table = read_mountinfo()) mounts = &own.emplace(std::move(*table));
  // A mounted drive's kind text and file system; "Local Disk" without a mount of its own.
  const auto describe = [&](PcItem& item) {
    const std::optional<DriveInfo> info = mounts != nullptr ? read_drive_info(item.key, mounts) : std::nullopt;
    item.type_label = info ? info->kind_text : translate("Local Disk");
    item.file_system = info ? info->file_system : std::string();
  };
  std::vector<PcItem> items;
  // The root file system is put first without looking at the places, so the list has at least this
  // one item.
  PcItem disk;
  disk.tile = DriveTile{translate("Local Disk"), "file:///", std::nullopt, std::nullopt, 0, 0};
  disk.key = "file:///";
  disk.action = "go-to";
  disk.art = art_code(ArtKind::PlainDrive);
  disk.menu = place_target::Drive{.address = "file:///"};
  disk.drag_source = true;
  // describe looks the drive up by item.key, so the key has to be set before this call.
  describe(disk);
  items.push_back(std::move(disk));
  for (const SidebarDrive& drive : places.drives) {
    const SidebarEntry row = drive_row(env, drive);
    PcItem item;
    item.tile.name = drive.name;
    item.tile.address = drive.address;
    item.tile.drive_kind = 1;
    item.tile.media_kind = drive.can_eject ? 1 : 0;
    // Phones, cloud drives, then a mounted disc, a mounted removable drive (the two variants of
    // the user's icon set) and any other drive, mounted or not, as a plain drive.
    const bool mounted = !drive.address.empty();
    // The first match wins, so the order matters: a mounted disc that can also be ejected takes
    // variant 1, not 0, and a phone keeps its phone picture whether mounted or not.
    item.art = drive.kind == 1                                     ? art_code(ArtKind::ProgramIcon, kIconPhone)
               : drive.kind == 2                                   ? art_code(ArtKind::ProgramIcon, kIconCloud)
               : mounted && drive.optical                          ? art_code(ArtKind::DriveVariant, 1)
               : mounted && (drive.can_eject || drive.can_stop)    ? art_code(ArtKind::DriveVariant, 0)
                                                                   : art_code(ArtKind::PlainDrive);
    // Without an address the volume's id becomes the key and activation mounts instead of
    // navigating. The empty address also keeps the tile out of the capacity query, the
    // middle-click opening and the drag source.
    if (drive.address.empty()) {
      item.key = drive.volume_id;
      item.action = "mount-volume";
      item.note = translate("Click to connect");
      item.menu = place_target::UnmountedVolume{drive.volume_id};
    } else {
      item.key = drive.address;
      item.action = "go-to";
      item.tooltip = row.description;
      item.menu = drive_place(drive);
      item.drag_source = true;
    }
    item.device = drive.kind == 1;
    // These get a fixed text and no file system lookup. The kind is tested before the missing
    // address, so an unmounted phone reads "Portable Device" and not "Local Disk".
    if (drive.kind == 1 || drive.kind == 2 || drive.address.empty())
      item.type_label = translate(drive.kind == 1 ? "Portable Device" : drive.kind == 2 ? "Network Drive" : "Local Disk");
    else
      describe(item);
    // A drive with neither an address nor a volume id could be neither opened nor mounted, so it
    // gets no tile.
    if (!item.key.empty()) items.push_back(std::move(item));
  }
  for (PcItem& item : network_drive_tiles(env, places, mounts)) items.push_back(std::move(item));
  // Numbered once the list is complete, so skipped drives leave no gaps and the network tiles
  // count on from the local ones.
  for (std::size_t i = 0; i < items.size(); ++i) items[i].index = std::uint32_t(i);
  return items;
}

PcColumn pc_column_for(bool by_role, Column column, Role role) {
  // Without a role the pane sorts by one of its ordinary columns: Name and Size have a counterpart
  // here, and each other column becomes Type. With a role, one that this page has no column for
  // becomes Type too.
  if (!by_role) return column == Column::Name ? PcColumn::Name : column == Column::Size ? PcColumn::TotalSize : PcColumn::Type;
  switch (role) {
    case Role::FreeSpace: return PcColumn::FreeSpace;
    case Role::FileSystem: return PcColumn::FileSystem;
    case Role::PercentFull: return PcColumn::PercentFull;
    case Role::NetworkLocation: return PcColumn::NetworkLocation;
    default: return PcColumn::Type;
  }
}

GtkFlowBoxChild* new_pc_tile(const PcItem& item, const PcLayout& layout) {
  const DriveTile& tile = item.tile;
  TwArtImage* art = ArtImage::create();
  ArtImage::set_art(art, item.art, layout.icon_size);
  GtkWidget* icon = GTK_WIDGET(art);
  PcTileParts parts = build_pc_tile(icon, tile.name, item.type_label, item.key, layout);
  GtkFlowBoxChild* child = parts.tile;
  if (item.drag_source) gtk_widget_add_css_class(GTK_WIDGET(child), "drive-tile");
  if (item.device) gtk_widget_add_css_class(GTK_WIDGET(child), "device-tile");
  // The tile gets its own copy, since the items of a build last no longer than show_this_pc_page.
  // Later changes, such as a capacity that arrives, go to this copy and not to the caller's item.
  auto* held = new PcItem(item);
  held->cell = parts.cell;
  g_object_set_data_full(G_OBJECT(child), kTileKey, held, +[](gpointer data) { delete static_cast<PcItem*>(data); });
  // The notes are for the layouts that have room for a second line.
  if (item.note && layout.type != PcLayoutType::List && layout.type != PcLayoutType::Details) {
    GtkWidget* note = gtk_label_new(item.note->c_str());
    gtk_label_set_xalign(GTK_LABEL(note), 0);
    gtk_label_set_ellipsize(GTK_LABEL(note), PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(GTK_LABEL(note), TRUE);
    gtk_widget_add_css_class(note, "card-sub");
    gtk_box_append(parts.text, note);
  }
  // A capacity from the cache wins over a text the tile came with. The texts go into the held
  // copy, because the caller's item is const and is not what the menus read.
  if (item.space) {
    note_capacity(held->tile, *item.space);
    fill_capacity(parts.cell, item.space->total, item.space->free);
  } else if (tile.capacity_text && parts.cell.kind == PcCellKind::BarWithText) {
    // A tile that was given its text but no figures shows it as a plain line, since a bar needs
    // the total and the free bytes.
    GtkWidget* text = gtk_label_new(tile.capacity_text->c_str());
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_widget_add_css_class(text, "card-sub");
    gtk_box_append(parts.text, text);
  }
  if (!item.tooltip.empty()) tw::set_tooltip_text(GTK_WIDGET(child), item.tooltip.c_str());
  // A mounted drive or a connected location opens in a new tab with the middle button.
  if (item.action == "go-to" && !tile.address.empty()) install_middle_click_open(GTK_WIDGET(child), tile.address);
  // A known capacity is shown at once and asked again; a tile that was given its text keeps it.
  if ((item.space || !tile.capacity_text) && (!tile.network || tile.connected)) load_capacity(child, item.space.has_value());
  return child;
}

// For a caller that has just a DriveTile: the address serves as key, and an empty one turns
// dragging off. The layout is left to the default argument of new_pc_tile.
GtkFlowBoxChild* new_drive_tile(const DriveTile& tile) {
  PcItem item;
  item.tile = tile;
  item.key = tile.address;
  item.action = "go-to";
  item.drag_source = !tile.address.empty();
  return new_pc_tile(item);
}

const DriveTile* drive_tile_of(GtkFlowBoxChild* child) { return child != nullptr ? record_of(child) : nullptr; }

void clear_this_pc_page(GtkBox* landing) {
  // The landing box may be showing something else, and then its children and margins are left
  // alone. The "-collapsed" marks, the stored sort and the drag source are not removed, so
  // sections folded before are folded again when the page comes back.
  if (!gtk_widget_has_css_class(GTK_WIDGET(landing), "this-pc")) return;
  clear_children(landing);
  gtk_widget_remove_css_class(GTK_WIDGET(landing), "this-pc");
  gtk_widget_set_margin_start(GTK_WIDGET(landing), 0);
  gtk_widget_set_margin_top(GTK_WIDGET(landing), 0);
}

namespace {

// Looks at the direct children alone, in page order, and so skips headers and the details title
// row. The pointers are borrowed and end with the next rebuild.
std::vector<GtkFlowBox*> tile_areas(GtkBox* landing) {
  std::vector<GtkFlowBox*> out;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(landing)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_FLOW_BOX(c)) out.push_back(GTK_FLOW_BOX(c));
  return out;
}

// The first tile of any section with this widget name.
GtkFlowBoxChild* find_tile(GtkBox* landing, std::string_view key) {
  for (GtkFlowBox* area : tile_areas(landing))
    for (int i = 0;; ++i) {
      GtkFlowBoxChild* child = gtk_flow_box_get_child_at_index(area, i);
      if (child == nullptr) break;
      if (gtk_widget_get_name(GTK_WIDGET(child)) == key) return child;
    }
  return nullptr;
}

// Names instead of widgets, because a rebuild destroys every tile and header. At most one of the
// two focus fields is set.
struct PageMemory {
  std::optional<std::string> focused_tile;
  std::optional<std::string> focused_header;  // the header's "{key}-header" class
  std::vector<std::string> selected;
};

PageMemory remember_page(GtkBox* landing) {
  PageMemory memory;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(landing));
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  // A focus outside the page is not remembered, so a rebuild in the background does not pull it
  // away from another part of the window.
  if (focus != nullptr && gtk_widget_is_ancestor(focus, GTK_WIDGET(landing))) {
    GtkWidget* tile = gtk_widget_get_ancestor(focus, GTK_TYPE_FLOW_BOX_CHILD);
    GtkWidget* header = focus;
    while (header != nullptr && !gtk_widget_has_css_class(header, "group-header")) header = gtk_widget_get_parent(header);
    if (tile != nullptr) {
      memory.focused_tile = gtk_widget_get_name(tile);
    } else if (header != nullptr) {
      // The returned array is a copy that has to be freed, so the name is stored as a string
      // first. "group-header" ends in "-header" as well and must be skipped, or each header would
      // match on restoring.
      GStrv classes = gtk_widget_get_css_classes(header);
      for (char** c = classes; c != nullptr && *c != nullptr; ++c)
        if (std::string_view(*c).ends_with("-header") && std::string_view(*c) != "group-header") {
          memory.focused_header = *c;
          break;
        }
      g_strfreev(classes);
    }
  }
  for (GtkFlowBox* area : tile_areas(landing)) {
    GList* selected = gtk_flow_box_get_selected_children(area);
    for (GList* l = selected; l != nullptr; l = l->next) memory.selected.emplace_back(gtk_widget_get_name(GTK_WIDGET(l->data)));
    g_list_free(selected);
  }
  return memory;
}

void restore_page(GtkBox* landing, const PageMemory& memory) {
  if (memory.focused_header) {
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(landing)); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_BUTTON(c) && gtk_widget_has_css_class(c, memory.focused_header->c_str())) {
        gtk_widget_set_focusable(c, TRUE);
        gtk_widget_grab_focus(c);
        break;
      }
  } else if (memory.focused_tile) {
    if (GtkFlowBoxChild* tile = find_tile(landing, *memory.focused_tile)) gtk_widget_grab_focus(GTK_WIDGET(tile));
  }
  // Each selection below emits selected-children-changed. Without this flag the handler would
  // clear the other sections, and of two selected tiles in two sections just the last one restored
  // would stay selected.
  restoring_selection = true;
  for (GtkFlowBox* area : tile_areas(landing)) gtk_flow_box_unselect_all(area);
  // A name that has no tile any more, such as a drive that was removed, is passed over. The tile
  // is searched in all sections, since regrouping may have moved it.
  for (const std::string& name : memory.selected)
    if (GtkFlowBoxChild* tile = find_tile(landing, name))
      gtk_flow_box_select_child(GTK_FLOW_BOX(gtk_widget_get_parent(GTK_WIDGET(tile))), tile);
  restoring_selection = false;
}

// The place menu of a tile at a point of its tile area; the menu acts on that tile.
TwMenuPopover* popup_tile_menu(GtkFlowBox* area, GtkFlowBoxChild* child, bool modern, double x, double y) {
  const PcItem* item = child != nullptr ? item_of(child) : nullptr;
  if (item == nullptr || (item->tile.address.empty() && !item->menu)) return nullptr;
  // A tile that is already selected keeps the whole selection, as usual for a context menu.
  // Otherwise it becomes the one selected tile of its area before the menu opens.
  if (!gtk_flow_box_child_is_selected(child)) {
    gtk_flow_box_unselect_all(area);
    gtk_flow_box_select_child(area, child);
  }
  gtk_widget_grab_focus(GTK_WIDGET(child));
  // An item without a menu target of its own, as new_drive_tile makes, is treated as a drive at
  // its address. The check above made sure that one of the two is there.
  const PlaceMenuTarget target = item->menu ? *item->menu : PlaceMenuTarget(place_target::Drive{item->tile.address});
  return popup_place_menu_at(target, GTK_WIDGET(area), modern, x, y);
}

// The tile of the area that holds the focus, if any.
GtkFlowBoxChild* focused_tile(GtkFlowBox* area) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(area));
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  GtkWidget* tile = focus != nullptr ? gtk_widget_get_ancestor(focus, GTK_TYPE_FLOW_BOX_CHILD) : nullptr;
  // The focused tile may belong to another section, so its parent has to be this very area.
  return tile != nullptr && gtk_widget_get_parent(tile) == GTK_WIDGET(area) ? GTK_FLOW_BOX_CHILD(tile) : nullptr;
}

// Menu and Shift+F10 open the focused tile's menu at its centre (Shift+F10 in the window's
// style for it); Up from the first row and Down from the last go to the neighbouring header.
void wire_tile_keys(GtkFlowBox* area) {
  GtkEventController* keys = gtk_event_controller_key_new();
  // In the capture phase the keys arrive here before the flow box's own bindings, which would
  // otherwise use up Up and Down at the edge rows. Returning FALSE hands the key on to them.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect(keys, "key-pressed", [](GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state) -> gboolean {
    auto* tiles = GTK_FLOW_BOX(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
    const GdkModifierType held = GdkModifierType(state & GDK_MODIFIER_MASK & ~GDK_LOCK_MASK);
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(tiles));
    GtkWidget* tile = GTK_WIDGET(focused_tile(tiles));
    if (tile == nullptr) return FALSE;
    const bool menu_key = keyval == GDK_KEY_Menu && held == 0;
    const bool shift_f10 = keyval == GDK_KEY_F10 && held == GDK_SHIFT_MASK;
    if (menu_key || shift_f10) {
      if (root == nullptr || !TW_IS_BROWSER_WINDOW(root)) return FALSE;
      const ContextMenuStyle style = shift_f10 ? shift_f10_menu_style(TW_BROWSER_WINDOW(root))
                                               : BrowserWindow::of(TW_BROWSER_WINDOW(root)).preferences_snapshot().context_menu;
      // The menu opens at the middle of the tile in the area's coordinates: a tile at (0, 40) that
      // is 200 wide and 60 high gives (100, 70).
      graphene_rect_t bounds;
      if (!gtk_widget_compute_bounds(tile, GTK_WIDGET(tiles), &bounds)) return FALSE;
      return popup_tile_menu(tiles, GTK_FLOW_BOX_CHILD(tile), style == ContextMenuStyle::Win11,
                             bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2) != nullptr;
    }
    // Caps Lock and a held mouse button count here too: such a key is the flow box's own.
    // The arrow keys alone: the keypad's arrows stay the flow box's.
    if ((keyval != GDK_KEY_Up && keyval != GDK_KEY_Down) || (state & GDK_MODIFIER_MASK) != 0) return FALSE;
    const bool up = keyval == GDK_KEY_Up;
    // On the edge row: level with the first tile (Up) or the last (Down); where neither position
    // can be had, the tile counts as on it.
    GtkFlowBoxChild* edge_tile = gtk_flow_box_get_child_at_index(tiles, 0);
    if (!up)
      for (int i = 1; GtkFlowBoxChild* c = gtk_flow_box_get_child_at_index(tiles, i); ++i) edge_tile = c;
    graphene_point_t at, edge_at;
    const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    const bool known = gtk_widget_compute_point(tile, GTK_WIDGET(tiles), &origin, &at);
    const bool edge_known =
        edge_tile != nullptr && gtk_widget_compute_point(GTK_WIDGET(edge_tile), GTK_WIDGET(tiles), &origin, &edge_at);
    // With five tiles, three to a line, in rows at y 0 and 60, Down on the fourth matches the last
    // tile's 60 and leaves the section. Down on the second has 0 against 60 and stays the flow
    // box's.
    const bool edge = known && edge_known ? at.y == edge_at.y : !known && !edge_known;
    // Going up leads to this section's own header and going down to the next section's. Without
    // groups there is no such button, and the key stays with the flow box.
    GtkWidget* next = up ? gtk_widget_get_prev_sibling(GTK_WIDGET(tiles)) : gtk_widget_get_next_sibling(GTK_WIDGET(tiles));
    if (!edge || next == nullptr || !GTK_IS_BUTTON(next)) return FALSE;
    gtk_widget_set_focusable(next, TRUE);
    gtk_widget_grab_focus(next);
    return TRUE;
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(area), keys);
}

// The focused tile, or else the first selected one, of a tile area.
GtkFlowBoxChild* current_tile(GtkFlowBox* area) {
  if (GtkFlowBoxChild* focused = focused_tile(area)) return focused;
  GList* selected = gtk_flow_box_get_selected_children(area);
  // Taken before the list is freed; the tile itself belongs to the flow box, not to the list.
  GtkFlowBoxChild* first = selected != nullptr ? GTK_FLOW_BOX_CHILD(selected->data) : nullptr;
  g_list_free(selected);
  return first;
}

// The Properties keys (the user's for Properties, else Alt+Enter) open the current tile's
// Properties when it has an address for them.
void wire_tile_properties(GtkFlowBox* area) {
  GtkEventController* shortcuts = gtk_shortcut_controller_new();
  gtk_widget_add_controller(GTK_WIDGET(area), shortcuts);
  Ref<GtkShortcutAction> action = adopt(gtk_callback_action_new(
      +[](GtkWidget* widget, GVariant*, gpointer) -> gboolean {
        GtkFlowBoxChild* tile = current_tile(GTK_FLOW_BOX(widget));
        // build_section gives this class to tiles whose key is their address, so the widget name
        // passed to the action below is an address. For other tiles FALSE lets the key go on.
        if (tile == nullptr || !gtk_widget_has_css_class(GTK_WIDGET(tile), "tile-properties")) return FALSE;
        return gtk_widget_activate_action(GTK_WIDGET(tile), "win.properties-of", "s", gtk_widget_get_name(GTK_WIDGET(tile)));
      },
      nullptr, nullptr));
  install_refreshable(GTK_SHORTCUT_CONTROLLER(shortcuts), action.get(),
                      command_rebuild("win.properties", {"<Alt>Return", "<Alt>KP_Enter"}));
}

GtkFlowBox* build_section(BrowserWindow& window, GtkBox* landing, const std::optional<PcGroup>& group,
                          const std::vector<const PcItem*>& items, const PcLayout& layout) {
  // The header goes into the page before its flow box, the order that the key handling of both
  // relies on. Without a group there is no header, and the area is labelled "This PC" for
  // assistive technology.
  GtkWidget* header = group ? new_group_header(landing, *group) : nullptr;
  if (header != nullptr) gtk_box_append(landing, header);
  GtkFlowBox* area = GTK_FLOW_BOX(gtk_flow_box_new());
  gtk_flow_box_set_homogeneous(area, TRUE);
  gtk_flow_box_set_min_children_per_line(area, 1);
  gtk_flow_box_set_max_children_per_line(area, guint(pc_children_per_line(layout.type)));
  gtk_flow_box_set_column_spacing(area, 0);
  gtk_flow_box_set_row_spacing(area, 0);
  gtk_widget_set_valign(GTK_WIDGET(area), GTK_ALIGN_START);
  gtk_flow_box_set_selection_mode(area, GTK_SELECTION_MULTIPLE);
  gtk_flow_box_set_activate_on_single_click(area, FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(area), "drive-tiles");
  gtk_widget_add_css_class(GTK_WIDGET(area), pc_layout_class(layout.type));
  gtk_flow_box_set_sort_func(area, sort_tiles, nullptr, nullptr);
  const std::string label = group ? group->title : translate("This PC");
  gtk_accessible_update_property(GTK_ACCESSIBLE(area), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  for (const PcItem* item : items) {
    GtkFlowBoxChild* tile = new_pc_tile(*item, layout);
    // Properties and the item commands act on mounted drives and connected locations.
    const DriveTile& t = item->tile;
    if (item->action == "go-to" && !t.address.empty() && (!t.network || t.connected) && item->key == t.address)
      gtk_widget_add_css_class(GTK_WIDGET(tile), "tile-properties");
    gtk_flow_box_append(area, GTK_WIDGET(tile));
  }
  // A folded header hides its tiles.
  if (header != nullptr)
    g_object_bind_property(header, "active", area, "visible", GBindingFlags(G_BINDING_INVERT_BOOLEAN | G_BINDING_SYNC_CREATE));
  gtk_box_append(landing, GTK_WIDGET(area));
  WeakObject<TwBrowserWindow> weak(window.widget());
  WeakObject<GtkBox> page(landing);
  connect(area, "selected-children-changed", [weak, page](GtkFlowBox* changed) {
    // The selection lives in one section at a time.
    if (Ref<GtkBox> box = page.lock(); box && !restoring_selection && !tile_selection_is_programmatic()) {
      GList* selected = gtk_flow_box_get_selected_children(changed);
      // Clearing the other sections makes each of them emit this same signal with an empty
      // selection. Acting on a non-empty selection alone stops that from clearing the section the
      // user has just picked in.
      const bool any = selected != nullptr;
      g_list_free(selected);
      if (any)
        for (GtkFlowBox* other : tile_areas(box.get()))
          if (other != changed) gtk_flow_box_unselect_all(other);
    }
    if (Ref<TwBrowserWindow> alive = weak.lock()) {
      // The commands that act on tiles follow the selection.
      BrowserWindow::of(alive.get()).schedule_action_state_update();
      BrowserWindow::of(alive.get()).update_status_counts();
      queue_details_update(BrowserWindow::of(alive.get()));
    }
  }).release();
  GtkGesture* menu_click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(menu_click), GDK_BUTTON_SECONDARY);
  connect(menu_click, "pressed", [weak](GtkGestureClick* gesture, int, double x, double y) {
    Ref<TwBrowserWindow> alive = weak.lock();
    auto* tiles = GTK_FLOW_BOX(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)));
    // A press on a tile is the tile's, menu or not: the page's own menu never opens under it.
    if (gtk_flow_box_get_child_at_pos(tiles, int(x), int(y)) != nullptr)
      gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    const bool shift = (gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture)) & GDK_SHIFT_MASK) != 0;
    // popup_drive_tile_menu looks up the tile at the point again and opens nothing on empty
    // ground, where the press was left unclaimed for others to handle.
    if (alive) (void)popup_drive_tile_menu(BrowserWindow::of(alive.get()), tiles, x, y, shift);
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(area), GTK_EVENT_CONTROLLER(menu_click));
  wire_tile_keys(area);
  wire_tile_properties(area);
  connect(area, "child-activated", [weak](GtkFlowBox*, GtkFlowBoxChild* child) {
    const PcItem* item = item_of(child);
    Ref<TwBrowserWindow> alive = weak.lock();
    if (item == nullptr || item->key.empty() || !alive) return;
    // For this action the key is a volume id, which navigate_to could not open, so mounting has to
    // be split off before the call below.
    if (item->action == "mount-volume") {
      gtk_widget_activate_action(GTK_WIDGET(child), "win.mount-volume", "s", item->key.c_str());
      return;
    }
    if (auto failure = BrowserWindow::of(alive.get()).navigate_to(item->key)) BrowserWindow::of(alive.get()).show_toast(*failure);
  }).release();
  return area;
}

}  // namespace

void show_this_pc_page(BrowserWindow& window, GtkBox* landing) {
  // Has to be taken before clear_children, while the focused and selected widgets still exist.
  const PageMemory memory = remember_page(landing);
  GtkWidget* pane = gtk_widget_get_ancestor(GTK_WIDGET(landing), TW_TYPE_FOLDER_PANE);
  // Coming to the page gives the pane the page's own view (tiles in sections by kind unless the
  // user chose otherwise); rebuilds keep the pane's view.
  if (pane != nullptr && !gtk_widget_has_css_class(GTK_WIDGET(landing), "this-pc"))
    choose_pane_view_for(window, TW_FOLDER_PANE(pane), "tw:pc");
  clear_children(landing);
  count_draw(landing);
  // Set after the check above, which takes a missing class to mean that the user is just arriving.
  // The class also tells the late capacity answers and rebuild_soon that the page is still shown.
  gtk_widget_add_css_class(GTK_WIDGET(landing), "this-pc");
  gtk_widget_set_margin_start(GTK_WIDGET(landing), 12);
  gtk_widget_set_margin_top(GTK_WIDGET(landing), 8);
  // The landing box survives rebuilds and so does its drag source. The marker class keeps a second
  // one from being added, which would otherwise happen on each build.
  if (!gtk_widget_has_css_class(GTK_WIDGET(landing), "drive-tiles-drag")) {
    gtk_widget_add_css_class(GTK_WIDGET(landing), "drive-tiles-drag");
    install_pc_drag_source(window, landing);
  }
  // The sections follow the pane's grouping, the tiles its view and sort.
  const PcViewOptions options = pc_view_options(window, pane != nullptr ? TW_FOLDER_PANE(pane) : nullptr);
  const auto grouping = PcGrouping(options.grouping);
  g_object_set_data(G_OBJECT(landing), kGroupingKey, GINT_TO_POINTER(int(grouping)));
  // Whether the sort changed does not matter here, as the whole page is new. Storing it lets a
  // later resort_this_pc_page see that there is nothing left to do.
  store_sort(landing, options);
  const PcLayout layout = pc_tile_geometry(options, page_text_size(window));
  if (layout.type == PcLayoutType::Details) gtk_box_append(landing, pc_details_titles(options, layout.column_scale));
  // The groups below keep pointers into this vector, so nothing may be added to it or moved within
  // it until all sections are built.
  std::vector<PcItem> items = this_pc_items(location_environment(window), window_sidebar_places(window));
  // Filled in before grouping, so that a drive already known goes straight to its section by size
  // and needs no second build when the fresh answer agrees.
  for (PcItem& item : items)
    if (auto at = capacity_cache().find(item.tile.address); !item.tile.address.empty() && at != capacity_cache().end())
      item.space = at->second;
  // Sections in order of first appearance, then by their order and title (stable).
  std::vector<std::pair<std::optional<PcGroup>, std::vector<const PcItem*>>> groups;
  for (const PcItem& item : items) {
    std::optional<PcGroup> group;
    // Without grouping this stays empty for each item, and all of them gather in one section with
    // no header.
    if (grouping != PcGrouping::None) group = pc_group_of(item.tile, item.space, grouping, item.file_system);
    auto at = std::ranges::find_if(groups, [&](const auto& g) { return g.first == group; });
    if (at == groups.end()) groups.push_back({group, {&item}});
    else at->second.push_back(&item);
  }
  std::ranges::stable_sort(groups, [](const auto& a, const auto& b) {
    if (!a.first || !b.first) return false;
    // Groups of order 1 "B", order 0 "C" and order 1 "A" come out as C, A, B when the text order
    // puts A before B. Groups equal in both keep the order in which they first appeared.
    if (a.first->order != b.first->order) return a.first->order < b.first->order;
    return pc_text_order(a.first->title, b.first->title) < 0;
  });
  // Drives that come and go reach the page through the window's environment refresh.
  for (const auto& [group, members] : groups) (void)build_section(window, landing, group, members, layout);
  restore_page(landing, memory);
  // The bar counts the drives now listed (and any selection the page put back).
  window.update_status_counts();
}

namespace {

void rebuild_soon(GtkBox* landing) {
  constexpr const char* kPending = "tw-pc-rebuild";
  // The mark on the page lets several answers that arrive close together share one rebuild.
  if (g_object_get_data(G_OBJECT(landing), kPending) != nullptr) return;
  g_object_set_data(G_OBJECT(landing), kPending, GINT_TO_POINTER(1));
  // The idle source owns this weak reference and frees it through its destroy function. Waiting
  // for idle also lets the caller finish with its tile before the rebuild removes it.
  auto* weak = new WeakObject<GtkBox>(landing);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        Ref<GtkBox> box = static_cast<WeakObject<GtkBox>*>(data)->lock();
        if (!box) return G_SOURCE_REMOVE;
        // Cleared before the page is built, so a capacity that arrives from then on can ask for
        // another rebuild. The string must be the same as kPending above.
        g_object_set_data(G_OBJECT(box.get()), "tw-pc-rebuild", nullptr);
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(box.get()));
        // By the time this runs, the pane may have gone to another location or left its window,
        // and building the page then would overwrite what is shown there.
        if (root != nullptr && TW_IS_BROWSER_WINDOW(root) && gtk_widget_has_css_class(GTK_WIDGET(box.get()), "this-pc"))
          show_this_pc_page(BrowserWindow::of(TW_BROWSER_WINDOW(root)), box.get());
        return G_SOURCE_REMOVE;
      },
      weak, +[](gpointer data) { delete static_cast<WeakObject<GtkBox>*>(data); });
}

}  // namespace

void resort_this_pc_page(TwFolderPane* pane) {
  GtkBox* landing = FolderPane::of(pane).landing();
  // Re-sorting touches the order and the title row but not the tiles, so selection, focus and
  // running capacity queries stay intact.
  if (!gtk_widget_has_css_class(GTK_WIDGET(landing), "this-pc")) return;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(landing));
  if (root == nullptr || !TW_IS_BROWSER_WINDOW(root)) return;
  BrowserWindow& window = BrowserWindow::of(TW_BROWSER_WINDOW(root));
  const PcViewOptions options = pc_view_options(window, pane);
  // A page built since the sort changed already shows it.
  if (!store_sort(landing, options)) return;
  count_draw(landing);
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(landing)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (gtk_widget_has_css_class(c, "pc-details-titles")) {
      const PcLayout layout = pc_tile_geometry(options, page_text_size(window));
      GtkWidget* titles = pc_details_titles(options, layout.column_scale);
      // The new row goes in after the old one before that one is removed, as the old row marks the
      // position. The loop must then stop, because the removed widget has no next sibling to go on
      // from.
      gtk_box_insert_child_after(landing, titles, c);
      gtk_box_remove(landing, c);
      break;
    }
  for (GtkFlowBox* area : tile_areas(landing)) gtk_flow_box_invalidate_sort(area);
}

PcViewOptions pc_view_options(BrowserWindow& window, TwFolderPane* pane) {
  PcViewOptions options;
  options.compact = gtk_widget_has_css_class(GTK_WIDGET(window.widget()), "compact-density");
  // Without a pane the options carry the density alone, and view, sort and grouping keep their
  // defaults.
  if (pane == nullptr) return options;
  FolderPane& p = FolderPane::of(pane);
  // A pane without a grid mode shows a list of columns, which is view mode 0 here. The icon size
  // is taken over for the icon view alone.
  if (const std::optional<GridMode> grid = p.grid_mode()) {
    switch (grid->kind) {
      case GridMode::Kind::Compact: options.view_mode = 1; break;
      case GridMode::Kind::Icons:
        options.view_mode = 2;
        options.icon_size = grid->icon_size;
        break;
      case GridMode::Kind::Tiles: options.view_mode = 3; break;
      case GridMode::Kind::Content: options.view_mode = 4; break;
    }
  } else {
    options.view_mode = 0;
  }
  const SortRequest sort = current_pane_sort(pane);
  // The column is stored as one byte, which is what store_sort needs to keep it clear of its flag
  // bits.
  options.sort_column = std::uint8_t(pc_column_for(sort.model_sort, sort.column, sort.role));
  options.descending = sort.descending;
  const auto& chosen = p.model().sort_options().grouping;
  options.grouping = std::uint8_t(pc_grouping_for(chosen ? std::optional<GroupBy>(chosen->by) : std::nullopt));
  return options;
}

unsigned this_pc_page_draws(GtkBox* landing) {
  return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(landing), kDrawsKey));
}

std::optional<ThisPcTiles> this_pc_selected_tiles(GtkWidget* landing) {
  // No value means that the landing box does not show this page, which differs from a page with
  // nothing selected: that gives a value with an empty selection and the tile count.
  if (landing == nullptr || !gtk_widget_has_css_class(landing, "this-pc")) return std::nullopt;
  ThisPcTiles out;
  for (GtkWidget* c = gtk_widget_get_first_child(landing); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (!GTK_IS_FLOW_BOX(c)) continue;
    for (int i = 0;; ++i) {
      GtkFlowBoxChild* child = gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(c), i);
      if (child == nullptr) break;
      // Stops at the largest 32-bit value instead of wrapping round to 0.
      if (out.tile_count < std::numeric_limits<std::uint32_t>::max()) ++out.tile_count;
      if (!gtk_flow_box_child_is_selected(child)) continue;
      // Copies the record, so the result stays usable after a rebuild has destroyed the tile. The
      // texts are those of the latest capacity answer.
      if (const DriveTile* tile = drive_tile_of(child)) out.selected.push_back(*tile);
    }
  }
  return out;
}

bool set_landing_sections_collapsed(GtkWidget* landing, bool collapsed) {
  if (landing == nullptr || !gtk_widget_has_css_class(landing, "this-pc")) return false;
  // Setting the toggle is all that is needed, as each header's own handler and binding do the
  // rest. The result tells that the page is shown, also when it has no headers to fold.
  for (GtkWidget* c = gtk_widget_get_first_child(landing); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_TOGGLE_BUTTON(c) && gtk_widget_has_css_class(c, "group-header"))
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), collapsed);
  return true;
}

TwMenuPopover* popup_drive_tile_menu(BrowserWindow& window, GtkFlowBox* area, double x, double y, bool shift) {
  // The point is in the area's coordinates and is cut to whole pixels, so 10.9 looks at 10. On
  // empty ground there is no tile, and popup_tile_menu returns null.
  GtkFlowBoxChild* child = gtk_flow_box_get_child_at_pos(area, int(x), int(y));
  // Shift always asks for the classic menu.
  const bool modern = !shift && window.preferences_snapshot().context_menu == ContextMenuStyle::Win11;
  return popup_tile_menu(area, child, modern, x, y);
}

std::vector<std::string> this_pc_tile_addresses(BrowserWindow& window) {
  std::vector<std::string> out;
  // The location is checked before the pane's tiles, so a window that is somewhere else gives an
  // empty list at once.
  if (classify_location_text(window.current_location()) != PageKind::ThisPc) return out;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return out;
  // Selected volumes that are not mounted have an empty address and are left out, so the list can
  // be shorter than the selection. The order is that of the sections and the tiles in them.
  if (auto tiles = this_pc_selected_tiles(GTK_WIDGET(FolderPane::of(pane).landing())))
    for (const DriveTile& tile : tiles->selected)
      if (!tile.address.empty()) out.push_back(tile.address);
  return out;
}

}  // namespace tw
