/*
 * Builds the home page inside a box it is given: foldable Quick access tiles above tabs that
 * switch between the Recent and Favorites lists. show_home_page empties the box and builds it
 * anew, capturing focus and selection before and restoring them after. The box carries the page's
 * state: CSS classes record folds, the shown tab and which handlers are installed, and object data
 * holds the tiles and a selection waiting for its rows. Flow boxes carry their own items, which
 * activation, menus, keys and drags look up by child pointer.
 */
#include "tw-app/window/home_page/home_page.hpp"

#include "tw-app/window/file_ops/availability.hpp"

#include "tw-app/window/file_drop/drag_source.hpp"
#include "tw-app/window/shortcut_registry/installers.hpp"
#include "tw-core/location/titles.hpp"

#include <array>
#include <string_view>
#include <memory>

#include "tw-app/folder_view/tile_drop.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/known_folders.hpp"
#include "tw-app/folder_view/recent_privacy.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_drop/item_drag.hpp"
#include "tw-app/window/file_drop/targets.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/window/pane_content/pane_content.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/place_popup/place_popup.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/input/window_bindings.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/home_page/home_files.hpp"
#include "tw-app/window/home_page/tile_drop_position.hpp"
#include "tw-core/i18n/catalogue.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tw {

// The place flag is tested first because a place uses its kind as an argument of the network art,
// where the same number would otherwise be read as a known folder. Kind 8 is the plain folder.
std::uint32_t home_tile_art(const QuickAccessPlace& place) {
  if (place.is_place) return art_code(ArtKind::NetworkTile, 0, place.kind);
  if (place.kind == 8) return art_code(ArtKind::PlainFolder);
  return art_code(ArtKind::KnownFolderArt, place.kind);
}

// Returns 0 for no emblem, which build_home_pin_tile takes as "add no second picture". Places and
// plain folders have none.
std::uint32_t home_tile_emblem_art(const QuickAccessPlace& place) {
  // The icon codes of the known folders' emblems, Desktop to Videos.
  static constexpr std::array<std::uint8_t, 6> kEmblemIcons{58, 23, 65, 89, 104, 147};
  if (place.is_place || place.kind == 8) return 0;
  // The bound check must come before the index, as the table has six entries and kinds 6 and 7 lie
  // past its end. Kind 0 takes icon 58, kind 6 goes on to the program icon and kind 7 to the plain
  // folder.
  if (place.kind < kEmblemIcons.size()) return art_code(ArtKind::TintedKnownFolder, place.kind, kEmblemIcons[place.kind]);
  if (place.kind == 6) return art_code(ArtKind::ProgramIcon, 65);
  return art_code(ArtKind::PlainFolder);
}

// A widget that is not in a window has no root and counts as not compact. The tiles' height is
// fixed when they are built, so the page has to be in its window by then to get the compact one.
bool root_is_compact(GtkWidget* widget) {
  GtkRoot* root = gtk_widget_get_root(widget);
  return root != nullptr && gtk_widget_has_css_class(GTK_WIDGET(root), "compact-density");
}

// Makes the widget of one tile and the record that goes with it. Nothing is connected to the page
// here except the middle click; selection, menus and dragging come from the flow box the child is
// later put in.
HomePinTile build_home_pin_tile(const QuickAccessPlace& place, const Environment& naming, bool compact) {
  TwArtImage* picture = ArtImage::create();
  ArtImage::set_art(picture, home_tile_art(place), 48);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_widget_set_valign(GTK_WIDGET(picture), GTK_ALIGN_CENTER);
  gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(picture));
  if (std::uint32_t emblem_art = home_tile_emblem_art(place)) {
    TwArtImage* emblem = ArtImage::create();
    ArtImage::set_art(emblem, emblem_art, 20);
    gtk_widget_set_halign(GTK_WIDGET(emblem), GTK_ALIGN_CENTER);
    gtk_widget_set_valign(GTK_WIDGET(emblem), GTK_ALIGN_END);
    gtk_widget_set_margin_bottom(GTK_WIDGET(emblem), 6);
    gtk_widget_add_css_class(GTK_WIDGET(emblem), "home-emblem");
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), GTK_WIDGET(emblem));
    ArtImage::hide_while_user_icon(picture, GTK_WIDGET(emblem));
  }

  GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
  gtk_widget_set_valign(text, GTK_ALIGN_CENTER);
  gtk_widget_set_hexpand(text, TRUE);
  auto line = [text](const std::string& words, const char* css_class) {
    GtkWidget* label = gtk_label_new(words.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_widget_add_css_class(label, css_class);
    gtk_box_append(GTK_BOX(text), label);
  };
  line(place.name, "tile-name");
  const auto parent = parent_location(place.location);
  // A location without a parent still gets this label, with empty text, so that its tile has the
  // same lines as its neighbours.
  line(parent ? location_home_title(naming, *parent) : std::string(), "home-tile-location");
  GtkWidget* pin = new_glyph_image("PinnedFill", 12);
  gtk_widget_set_halign(pin, GTK_ALIGN_START);
  gtk_widget_add_css_class(pin, "home-pin");
  gtk_widget_set_margin_top(pin, 2);
  // The pin is a picture without text, so a screen reader needs this label to announce it. The -1
  // ends the property list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(pin), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Pinned").c_str(), -1);
  gtk_box_append(GTK_BOX(text), pin);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_set_margin_start(row, 74);
  gtk_box_append(GTK_BOX(row), overlay);
  gtk_box_append(GTK_BOX(row), text);
  gtk_widget_set_size_request(row, 186, compact ? 48 : 54);

  GtkWidget* child = gtk_flow_box_child_new();
  gtk_flow_box_child_set_child(GTK_FLOW_BOX_CHILD(child), row);
  // The widget name is the tile's address. Captured focus and selection, and
  // selected_quick_access_folder, read it back from here, so it must not be used for styling.
  gtk_widget_set_name(child, place.location.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, place.name.c_str(), -1);
  install_middle_click_open(child, place.location);

  HomePinTile tile;
  tile.location = place.location;
  tile.pinned_location = place.location;
  tile.plain_folder = place.kind == 8;
  tile.place = place_target::PinnedFolder{.address = place.location};
  tile.child = GTK_FLOW_BOX_CHILD(child);
  return tile;
}

namespace {

// Object data key of the tile records. The box owns the vector, and setting the key again or to
// null frees it, so a reference obtained through home_page_tiles lasts only until the next draw or
// clear.
constexpr const char* kTilesKey = "tw-home-tiles";

std::uint64_t g_home_draws = 0;

// Takes the first child again after each removal, because a removed child no longer leads to its
// next sibling.
void clear_box(GtkBox* box) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box))) gtk_box_remove(box, child);
}

}  // namespace

// Does nothing unless the box shows the home page. The classes for folds, the Favorites tab and
// installed handlers are left in place, so a later draw in the same box keeps the folds and the
// tab and does not install its handlers twice. Those handlers test for the classes removed here
// and so stay idle meanwhile.
void clear_home_page(GtkBox* landing) {
  if (!gtk_widget_has_css_class(GTK_WIDGET(landing), "home")) return;
  clear_box(landing);
  g_object_set_data(G_OBJECT(landing), kTilesKey, nullptr);
  gtk_widget_remove_css_class(GTK_WIDGET(landing), "home");
  gtk_widget_remove_css_class(GTK_WIDGET(landing), "home-page");
}

// The address of the selected tile, or nothing when the box is null or not a home page, when no
// tile is selected, or when the tile is a network server or share. Only the grandchildren of the
// box are searched, since the tiles' flow box sits directly inside the section body. Selected rows
// of the file lists do not count.
std::optional<std::string> selected_quick_access_folder(GtkBox* landing) {
  if (landing == nullptr || !gtk_widget_has_css_class(GTK_WIDGET(landing), "home")) return std::nullopt;
  std::vector<GtkWidget*> flows;
  for (GtkWidget* at = gtk_widget_get_first_child(GTK_WIDGET(landing)); at != nullptr; at = gtk_widget_get_next_sibling(at))
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_FLOW_BOX(c) && gtk_widget_has_css_class(c, "home-tiles")) flows.push_back(c);
  for (GtkWidget* flow : flows) {
    GList* selected = gtk_flow_box_get_selected_children(GTK_FLOW_BOX(flow));
    GtkWidget* child = selected != nullptr ? GTK_WIDGET(selected->data) : nullptr;
    // This frees the list cells only; the child belongs to the flow box and stays valid. Selection
    // is single, so looking at the first cell is enough.
    g_list_free(selected);
    const char* address = child != nullptr ? gtk_widget_get_name(child) : nullptr;
    // Servers and shares of the network are places, not folders to work on.
    if (address != nullptr && *address != '\0' && !is_smb_server_or_share(address)) return std::string(address);
  }
  return std::nullopt;
}

namespace {

// Object data key of a flow box's items. The vector is stored when the flow box is made and is not
// shortened when a row is removed later, so use it to look up a child that is present and not to
// count rows.
constexpr const char* kItemsKey = "tw-home-items";

// These names are what the settings store for a folded section. show_home_page compares them with
// the saved list and set_home_section_folded writes them, so changing one would lose the folds
// people have saved.
const char* fold_name(HomeSection section) { return section == HomeSection::QuickAccess ? "quickAccess" : "files"; }
const char* header_class(HomeSection section) {
  return section == HomeSection::QuickAccess ? "home-quick-fold" : "home-files-fold";
}
const char* folded_class(HomeSection section) {
  return section == HomeSection::QuickAccess ? "home-quick-folded" : "home-files-folded";
}

// Null for a null widget, for one outside any window and for one in a window of another type.
// Callers then skip the window's part of their work.
BrowserWindow* home_window(GtkWidget* widget) {
  GtkRoot* root = widget != nullptr ? gtk_widget_get_root(widget) : nullptr;
  return root != nullptr && TW_IS_BROWSER_WINDOW(root) ? &BrowserWindow::of(TW_BROWSER_WINDOW(root)) : nullptr;
}

// True when no modifier is held. Caps Lock and pressed mouse buttons count as held too, so an
// arrow key pressed with Caps Lock on is left to GTK's own handling.
bool plain_key(GdkModifierType state) {
  constexpr int held = GDK_SHIFT_MASK | GDK_LOCK_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK |
                       GDK_HYPER_MASK | GDK_META_MASK | GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK |
                       GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;
  return (state & held) == 0;
}

// Focus moved from code after use of the mouse may show no ring, so the key handler turns the ring
// on before it moves focus.
void show_focus(GtkWidget* widget) {
  if (GtkRoot* root = gtk_widget_get_root(widget); root != nullptr && GTK_IS_WINDOW(root))
    gtk_window_set_focus_visible(GTK_WINDOW(root), TRUE);
}

// Buttons are looked up by class on each use and not kept as pointers, since every draw replaces
// them. The result is null while the page is not built.
GtkToggleButton* tab_button(GtkBox* landing, bool favorites) {
  GtkWidget* tab = home_first_with_class(GTK_WIDGET(landing), favorites ? "home-tab-favorites" : "home-tab-recent");
  return tab != nullptr && GTK_IS_TOGGLE_BUTTON(tab) ? GTK_TOGGLE_BUTTON(tab) : nullptr;
}

// The shown tab is read from the box's class and not from the buttons, because show_home_files_tab
// updates the class first.
void focus_active_tab(GtkBox* landing) {
  const bool favorites = gtk_widget_has_css_class(GTK_WIDGET(landing), "home-favorites-shown");
  if (GtkToggleButton* tab = tab_button(landing, favorites)) gtk_widget_grab_focus(GTK_WIDGET(tab));
}

GtkWidget* header_of(GtkBox* landing, HomeSection section) {
  GtkWidget* header = home_first_with_class(GTK_WIDGET(landing), header_class(section));
  return header != nullptr && GTK_IS_BUTTON(header) ? header : nullptr;
}

// Used when Up is pressed below the tiles, so it enters at the last tile, the end nearest to where
// focus came from. With no tiles it goes to the section's header.
void focus_quick_access(GtkBox* landing) {
  GtkFlowBox* tiles = home_section_flow_box(GTK_WIDGET(landing), HomeSection::QuickAccess);
  if (tiles != nullptr && gtk_widget_get_first_child(GTK_WIDGET(tiles)) != nullptr) {
    if (GtkWidget* last = gtk_widget_get_last_child(GTK_WIDGET(tiles))) {
      gtk_widget_child_focus(last, GTK_DIR_TAB_FORWARD);
      return;
    }
  }
  if (GtkWidget* header = header_of(landing, HomeSection::QuickAccess)) gtk_widget_grab_focus(header);
}

// Used when Down is pressed on a header or tab, so it enters at the first item. If Quick access
// has no items, focus moves past it to the active tab; an empty file list leaves focus where it
// was, as nothing lies below it.
void focus_section_items(GtkBox* landing, HomeSection section) {
  GtkFlowBox* flow = home_section_flow_box(GTK_WIDGET(landing), section);
  if (flow != nullptr) {
    if (GtkFlowBoxChild* first = gtk_flow_box_get_child_at_index(flow, 0)) {
      gtk_widget_child_focus(GTK_WIDGET(first), GTK_DIR_TAB_FORWARD);
      gtk_widget_grab_focus(GTK_WIDGET(first));
      return;
    }
  }
  if (section == HomeSection::QuickAccess) focus_active_tab(landing);
}

using WeakBox = WeakObject<GtkBox>;

// Searches depth first and in display order. set_home_section_folded relies on this to find the
// chevron, so the chevron has to stay the first image inside its header.
GtkWidget* first_image(GtkWidget* root) {
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (GTK_IS_IMAGE(c)) return c;
    if (GtkWidget* found = first_image(c)) return found;
  }
  return nullptr;
}

GtkWidget* chevron(bool folded) { return new_glyph_image(folded ? "ChevronRight" : "ChevronDown", 16); }

void set_expanded_state(GtkWidget* header, bool expanded) {
  gtk_accessible_update_state(GTK_ACCESSIBLE(header), GTK_ACCESSIBLE_STATE_EXPANDED, expanded ? TRUE : FALSE, -1);
}

// Calls the handler for an arrow key without modifiers and passes it the page's box, found by
// walking up from the focused control at the time of the press. The handler's result decides
// whether the key stops here or goes on to GTK.
void add_key_handler(GtkWidget* widget, std::function<bool(GtkBox*, guint)> handler) {
  GtkEventController* keys = gtk_event_controller_key_new();
  connect(keys, "key-pressed",
          [weak = WeakBox(nullptr), handler = std::move(handler)](GtkEventControllerKey* controller, guint keyval,
                                                                  guint, GdkModifierType state) -> gboolean {
            (void)weak;
            if (!plain_key(state)) return FALSE;
            if (keyval != GDK_KEY_Left && keyval != GDK_KEY_Right && keyval != GDK_KEY_Up && keyval != GDK_KEY_Down)
              return FALSE;
            GtkWidget* at = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
            GtkWidget* landing = at;
            while (landing != nullptr && !(GTK_IS_BOX(landing) && gtk_widget_has_css_class(landing, "home-page")))
              landing = gtk_widget_get_parent(landing);
            if (landing == nullptr) {
              g_debug("Failed to upgrade `page`");
              return FALSE;
            }
            show_focus(at);
            return handler(GTK_BOX(landing), keyval) ? TRUE : FALSE;
          })
      .release();
  gtk_widget_add_controller(widget, keys);
}

// A click flips the fold and saves it. On the keyboard Left only folds and Right only unfolds, so
// repeating either key changes nothing more. Up leaves the lower header for Quick access, and Down
// enters the section's items.
void wire_fold_button(GtkBox* landing, GtkWidget* header, HomeSection section) {
  connect(header, "clicked", [weak = WeakBox(landing), section](GtkButton*) {
    Ref<GtkBox> box = weak.lock();
    if (!box) return g_debug("Failed to upgrade `page`");
    const bool folded = gtk_widget_has_css_class(GTK_WIDGET(box.get()), folded_class(section));
    set_home_section_folded(box.get(), section, !folded, true);
  }).release();
  add_key_handler(header, [section](GtkBox* box, guint keyval) {
    const bool folded = gtk_widget_has_css_class(GTK_WIDGET(box), folded_class(section));
    switch (keyval) {
      case GDK_KEY_Left:
        if (!folded) set_home_section_folded(box, section, true, true);
        break;
      case GDK_KEY_Right:
        if (folded) set_home_section_folded(box, section, false, true);
        break;
      case GDK_KEY_Up:
        if (section == HomeSection::Files) focus_quick_access(box);
        break;
      default: focus_section_items(box, section); break;
    }
    // The arrows are consumed even when they had nothing to do, such as Left on a folded section;
    // otherwise GTK would move focus sideways to another control.
    return true;
  });
}

// Takes the untranslated text and translates it here, for both the label and the accessible name.
// Callers therefore mark their text for translation without translating it.
GtkWidget* tab_toggle(const char* label, const char* glyph, const char* css_class) {
  GtkWidget* toggle = gtk_toggle_button_new();
  gtk_widget_add_css_class(toggle, "home-tab");
  gtk_widget_add_css_class(toggle, css_class);
  GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_append(GTK_BOX(inner), new_glyph_image(glyph, 16));
  gtk_box_append(GTK_BOX(inner), gtk_label_new(translate(label).c_str()));
  gtk_button_set_child(GTK_BUTTON(toggle), inner);
  gtk_accessible_update_property(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_PROPERTY_LABEL, translate(label).c_str(), -1);
  return toggle;
}

void wire_tab(GtkBox* landing, GtkWidget* toggle, bool favorites) {
  connect(toggle, "toggled", [weak = WeakBox(landing), favorites](GtkToggleButton* button) {
    Ref<GtkBox> box = weak.lock();
    if (!box) return g_debug("Failed to upgrade `page`");
    // In a group of two, one click makes both buttons emit "toggled". The one that was switched
    // off is ignored here.
    if (!gtk_toggle_button_get_active(button)) return;
    // show_home_files_tab sets the class before it touches the buttons, so when its own change of
    // a button arrives here the class already matches and the call does not repeat.
    if (gtk_widget_has_css_class(GTK_WIDGET(box.get()), "home-favorites-shown") != favorites)
      show_home_files_tab(box.get(), favorites);
  }).release();
  // Left leads from Favorites to Recent and Right leads back. Focus has to follow by hand, because
  // switching the list does not move it. At either end the key is consumed without effect.
  add_key_handler(toggle, [favorites](GtkBox* box, guint keyval) {
    switch (keyval) {
      case GDK_KEY_Left:
        if (favorites) {
          show_home_files_tab(box, false);
          focus_active_tab(box);
        }
        break;
      case GDK_KEY_Right:
        if (!favorites) {
          show_home_files_tab(box, true);
          focus_active_tab(box);
        }
        break;
      case GDK_KEY_Up: focus_quick_access(box); break;
      default: focus_section_items(box, HomeSection::Files); break;
    }
    return true;
  });
}

void install_blank_space_click(GtkBox* landing) {
  GtkGesture* press = gtk_gesture_click_new();
  // Button 0 stands for every mouse button, so a middle or secondary press on blank space clears
  // the selection as well.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
  connect(press, "pressed", [](GtkGestureClick* gesture, int, double x, double y) {
    GtkWidget* box = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    if (!gtk_widget_has_css_class(box, "home-page")) return;
    // Walks up from the widget under the pointer. Meeting a tile or row first means the press
    // belongs to an item, and its selection is kept; reaching the page's box first means the press
    // hit blank space.
    for (GtkWidget* at = gtk_widget_pick(box, x, y, GTK_PICK_DEFAULT); at != nullptr; at = gtk_widget_get_parent(at)) {
      if (GTK_IS_FLOW_BOX_CHILD(at)) return;
      if (at == box) break;
    }
    // The flow boxes are reached through their children. An empty one is missed, which is harmless
    // because it has nothing selected.
    for (GtkFlowBoxChild* child : flow_box_children(box)) {
      GtkWidget* flow = gtk_widget_get_parent(GTK_WIDGET(child));
      if (GTK_IS_FLOW_BOX(flow)) gtk_flow_box_unselect_all(GTK_FLOW_BOX(flow));
    }
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(landing), GTK_EVENT_CONTROLLER(press));
}

void watch_recent_files(GtkBox* landing) {
  // The handler has to know its own id to disconnect itself, but the id exists only once the
  // connection is made. Both sides therefore share a small heap cell that is filled in afterwards.
  auto id = std::make_shared<gulong>(0);
  GtkRecentManager* manager = gtk_recent_manager_get_default();
  *id = connect(manager, "changed", [weak = WeakBox(landing), id](GtkRecentManager* recent) {
    if (Ref<GtkBox> box = weak.lock()) return schedule_home_recent_reload(box.get());
    g_debug("Failed to upgrade `page`");
    // The recent manager outlives any page, so the first change after the box is gone removes the
    // handler. The id is set to 0 in the same step, which prevents a second disconnect.
    if (*id != 0) g_signal_handler_disconnect(recent, std::exchange(*id, 0));
  }).release();
  // The desktop's leave to remember opened files decides whether Recent lists anything at all.
  GSettings* privacy = privacy_settings();
  // Without these settings the page follows the recent files list alone.
  if (privacy == nullptr) return;
  auto privacy_id = std::make_shared<gulong>(0);
  *privacy_id = connect(privacy, "changed", [weak = WeakBox(landing), privacy_id](GSettings* settings, const char* key) {
    const std::string_view changed = key != nullptr ? key : "";
    // The signal comes for each key of this settings object, and only these two affect which
    // recent files may be listed.
    if (changed != "remember-recent-files" && changed != "recent-files-max-age") return;
    if (Ref<GtkBox> box = weak.lock()) return schedule_home_recent_reload(box.get());
    g_debug("Failed to upgrade `page`");
    if (*privacy_id != 0) g_signal_handler_disconnect(settings, std::exchange(*privacy_id, 0));
  }).release();
}

// Null for a flow box that was not made by home_item_flow_box.
std::vector<HomeItem>* items_of(GtkFlowBox* flow) {
  return static_cast<std::vector<HomeItem>*>(g_object_get_data(G_OBJECT(flow), kItemsKey));
}

// The pointer leads into the vector owned by the flow box and must not be kept beyond it. Null
// means that nothing is selected or that the selected child has no item.
const HomeItem* selected_item(GtkFlowBox* flow) {
  GList* selected = gtk_flow_box_get_selected_children(flow);
  GtkFlowBoxChild* child = selected != nullptr ? GTK_FLOW_BOX_CHILD(selected->data) : nullptr;
  g_list_free(selected);
  const std::vector<HomeItem>* items = items_of(flow);
  if (child == nullptr || items == nullptr) return nullptr;
  for (const HomeItem& item : *items)
    if (item.child == child) return &item;
  return nullptr;
}

// Starts with the widget itself and walks up to the box with the "home" class. Null means that the
// widget is not on a drawn home page.
GtkBox* landing_of(GtkWidget* widget) {
  while (widget != nullptr && !(GTK_IS_BOX(widget) && gtk_widget_has_css_class(widget, "home")))
    widget = gtk_widget_get_parent(widget);
  return widget != nullptr ? GTK_BOX(widget) : nullptr;
}

// Up in the first row and Down in the last leave the flow box for the header or the tabs.
void install_edge_moves(GtkFlowBox* flow, bool rows) {
  GtkEventController* keys = gtk_event_controller_key_new();
  // The capture phase lets this handler see the key before the flow box's own arrow handling,
  // which would otherwise use it up.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect(keys, "key-pressed", [rows](GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state) -> gboolean {
    if ((keyval != GDK_KEY_Up && keyval != GDK_KEY_Down) || !plain_key(state)) return FALSE;
    auto* box = GTK_FLOW_BOX(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
    GtkBox* landing = landing_of(GTK_WIDGET(box));
    if (landing == nullptr) {
      g_debug("Failed to upgrade `page`");
      return FALSE;
    }
    GtkWidget* focus = gtk_widget_get_focus_child(GTK_WIDGET(box));
    GtkWidget* edge = keyval == GDK_KEY_Up ? gtk_widget_get_first_child(GTK_WIDGET(box))
                                           : gtk_widget_get_last_child(GTK_WIDGET(box));
    if (focus == nullptr || edge == nullptr) return FALSE;
    graphene_rect_t a, b;
    const bool known_a = gtk_widget_compute_bounds(focus, GTK_WIDGET(box), &a);
    const bool known_b = gtk_widget_compute_bounds(edge, GTK_WIDGET(box), &b);
    // Two children are in one row when their tops are equal. With seven tiles in three columns,
    // the rows hold 3, 3 and 1: Down on the fifth tile finds the last tile lower and leaves the
    // move to the flow box, while Down on the seventh leaves the tiles. If neither position is
    // known, the child counts as being at the edge; if only one is, it does not.
    const bool edge_row = (known_a && known_b && a.origin.y == b.origin.y) || (!known_a && !known_b);
    if (!edge_row) return FALSE;
    if (keyval == GDK_KEY_Up) {
      if (!rows) {
        if (GtkWidget* header = header_of(landing, HomeSection::QuickAccess)) gtk_widget_grab_focus(header);
      } else {
        focus_active_tab(landing);
      }
      return TRUE;
    }
    // Nothing follows the file lists on the page, so Down in their last row is passed on. Below
    // the tiles come the tabs.
    if (rows) return FALSE;
    focus_active_tab(landing);
    return TRUE;
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(flow), keys);
}

// A tile drags as the text that names it, to be moved within Quick access only: a drop on a
// folder or on another program takes no folder from it. The icon is the tile itself.
void install_home_drag_source(BrowserWindow& window, GtkFlowBox* flow) {
  GtkDragSource* source = new_drag_source();
  gtk_drag_source_set_actions(source, GDK_ACTION_MOVE);
  connect(source, "prepare", [weak = WeakObject<TwBrowserWindow>(window.widget())](GtkDragSource* s, double x,
                                                                                  double y) -> GdkContentProvider* {
    Ref<TwBrowserWindow> w = weak.lock();
    auto* tiles = GTK_FLOW_BOX(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(s)));
    GtkFlowBoxChild* child = gtk_flow_box_get_child_at_pos(tiles, int(x), int(y));
    // Remembers the tile for "drag-begin", which is not told where the press was. It is stored
    // even when null, so a press between tiles clears the tile of an earlier drag. No reference is
    // taken.
    g_object_set_data(G_OBJECT(s), "tw-home-dragged", child);
    const std::vector<HomeItem>* items = items_of(tiles);
    if (!w) g_debug("Failed to upgrade `window`");
    // Returning null from "prepare" keeps the drag from starting. This happens between tiles, for
    // an item without a key and when the window is gone.
    if (!w || child == nullptr || items == nullptr) return nullptr;
    const auto item = std::ranges::find(*items, child, &HomeItem::child);
    if (item == items->end() || item->key.empty()) return nullptr;
    return quick_access_tile_content(item->key);
  }).release();
  connect(source, "drag-begin", [](GtkDragSource* s, GdkDrag*) {
    if (auto* tile = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(s), "tw-home-dragged")))
      home_tile_drag_icon(s, tile);
  }).release();
  connect_item_drag_ends(window, source);
  gtk_widget_add_controller(GTK_WIDGET(flow), GTK_EVENT_CONTROLLER(source));

  // A tile dropped on the tiles moves before or after the tile nearest the pointer, or to the end.
  GtkDropTarget* target = gtk_drop_target_new(G_TYPE_STRING, GDK_ACTION_MOVE);
  connect(target, "drop", [weak = WeakObject<TwBrowserWindow>(window.widget())](GtkDropTarget* t, const GValue* value,
                                                                                double x, double y) -> gboolean {
    Ref<TwBrowserWindow> alive = weak.lock();
    auto* tiles = GTK_FLOW_BOX(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(t)));
    const std::vector<HomeItem>* items = items_of(tiles);
    if (!alive) g_debug("Failed to upgrade `window`");
    if (!alive || items == nullptr) return FALSE;
    // The keys are listed in the order shown, so that the dropped text can be checked against the
    // tiles of this page. A text that yields no key is refused.
    std::vector<std::string> pins;
    for (const HomeItem& item : *items) pins.push_back(item.key);
    const std::optional<std::string> dragged = quick_access_drop_key(t, value, pins);
    if (!dragged) return FALSE;
    const std::optional<TileDropPlace> place = tile_drop_place(tiles, *items, x, y);
    // A tile dropped in front of itself is already in place. The drop is accepted, but the pins
    // are not written again.
    if (!place || place->before == dragged) return TRUE;
    pin_dropped(BrowserWindow::of(alive.get()), {*dragged}, place->before);
    return TRUE;
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(flow), GTK_EVENT_CONTROLLER(target));
}

}  // namespace

void home_tile_drag_icon(GtkDragSource* source, GtkWidget* tile) {
  // The new paintable comes with a reference that this function owns. The drag source takes its
  // own, so dropping ours at the end is right.
  Ref<GdkPaintable> icon = adopt(gtk_widget_paintable_new(tile));
  gtk_drag_source_set_icon(source, icon.get(), 24, 24);
}

// Searches below the root, depth first, and does not test the root itself. The first match wins,
// so a class used to find a part of the page should occur only once on it.
GtkWidget* home_first_with_class(GtkWidget* root, const char* css_class) {
  if (root == nullptr) return nullptr;
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (gtk_widget_has_css_class(c, css_class)) return c;
    if (GtkWidget* found = home_first_with_class(c, css_class)) return found;
  }
  return nullptr;
}

// Calls the rule with the width of the scrolled window around the widget, once when the widget is
// mapped and again when that width changes. The call waits for an idle moment, because the width
// changes during layout and a rule that alters the layout must not run inside it.
void track_scroller_width(GtkWidget* widget, std::function<void(int)> rule) {
  // Shared by the map, unmap and width handlers. The width handler holds this cell and the cell
  // holds the adjustment, a cycle that drop() breaks by disconnecting.
  struct Cell {
    Ref<GtkAdjustment> adjustment;
    gulong handler = 0;
    std::function<void(int)> rule;
    void drop() {
      if (adjustment && handler != 0) g_signal_handler_disconnect(adjustment.get(), handler);
      adjustment.reset();
      handler = 0;
    }
  };
  auto cell = std::make_shared<Cell>();
  cell->rule = std::move(rule);
  auto later = [](std::shared_ptr<Cell> c, int width, GtkWidget* scroller) {
    auto* data = new std::pair<std::shared_ptr<Cell>, WeakObject<GtkWidget>>(std::move(c), WeakObject<GtkWidget>(scroller));
    auto* w = new int(width);
    // The newest width is kept on the scroller and replaces the one before. If 800 and then 700
    // arrive before the idle calls run, both calls read 700, so the rule never acts on an outdated
    // width.
    g_object_set_data_full(G_OBJECT(scroller), "tw-home-width", w, +[](gpointer p) { delete static_cast<int*>(p); });
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer p) -> gboolean {
          auto* d = static_cast<std::pair<std::shared_ptr<Cell>, WeakObject<GtkWidget>>*>(p);
          // The scroller may be destroyed before the idle call runs; the rule is then skipped. The
          // waiting data is freed either way, by the function given with the source.
          if (Ref<GtkWidget> s = d->second.lock()) {
            const int* shown = static_cast<int*>(g_object_get_data(G_OBJECT(s.get()), "tw-home-width"));
            // A width of 0 means that the scroller has no size yet, and the rule is not asked
            // about it.
            if (shown != nullptr && *shown > 0) d->first->rule(*shown);
          }
          return G_SOURCE_REMOVE;
        },
        data, +[](gpointer p) { delete static_cast<std::pair<std::shared_ptr<Cell>, WeakObject<GtkWidget>>*>(p); });
  };
  // The scroller is looked up on each map, because the widget has no such ancestor while it is
  // being built and may be in another one by the next time.
  connect(widget, "map", [cell, later](GtkWidget* self) {
    GtkWidget* scroller = gtk_widget_get_ancestor(self, GTK_TYPE_SCROLLED_WINDOW);
    if (scroller == nullptr) return;
    // Releases an earlier connection first, so that mapping again cannot leave two handlers
    // running.
    cell->drop();
    GtkAdjustment* adjustment = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller));
    cell->adjustment = share(adjustment);
    auto weak_scroller = std::make_shared<WeakObject<GtkWidget>>(scroller);
    cell->handler = connect(adjustment, "notify::page-size", [cell, later, weak_scroller](GtkAdjustment* a, GParamSpec*) {
      Ref<GtkWidget> s = weak_scroller->lock();
      if (!s) return;
      const double size = gtk_adjustment_get_page_size(a);
      // The value is limited to the range of int before the conversion, since converting a double
      // outside that range is undefined. A page size of 799.6 becomes 800, and one that is not a
      // number becomes 0, which is ignored later.
      const int width = std::isnan(size) ? 0 : static_cast<int>(std::clamp(std::round(size), double(INT_MIN), double(INT_MAX)));
      later(cell, width, s.get());
    }).release();
    // The signal reports changes only, so the width at the time of mapping has to be passed on
    // separately.
    later(cell, gtk_widget_get_width(scroller), scroller);
  }).release();
  // A hidden widget, for example in a folded section, follows no width. It catches up through the
  // map handler when it is shown again.
  connect(widget, "unmap", [cell](GtkWidget*) { cell->drop(); }).release();
}

// Makes the flow box that shows either Quick access tiles (several in a line) or file rows (one in
// a line) and connects everything an item can do. It takes over the items; each item's child must
// not have a parent yet.
GtkFlowBox* home_item_flow_box(GtkBox* landing, std::vector<HomeItem> items, bool rows) {
  (void)landing;
  GtkFlowBox* flow = GTK_FLOW_BOX(gtk_flow_box_new());
  gtk_flow_box_set_selection_mode(flow, GTK_SELECTION_SINGLE);
  // One click only selects. Opening takes a double click or the keyboard, so that an item can be
  // chosen for a command.
  gtk_flow_box_set_activate_on_single_click(flow, FALSE);
  gtk_flow_box_set_homogeneous(flow, TRUE);
  gtk_flow_box_set_min_children_per_line(flow, 1);
  // For tiles, 32 is only a starting limit. The width rule below replaces it once the page is
  // mapped.
  gtk_flow_box_set_max_children_per_line(flow, rows ? 1 : 32);
  gtk_flow_box_set_column_spacing(flow, rows ? 0 : 20);
  gtk_flow_box_set_row_spacing(flow, rows ? 0 : 2);
  gtk_widget_set_valign(GTK_WIDGET(flow), GTK_ALIGN_START);
  gtk_widget_add_css_class(GTK_WIDGET(flow), "drive-tiles");
  gtk_widget_add_css_class(GTK_WIDGET(flow), rows ? "home-rows" : "home-tiles");
  // The children have to be added before the next line, which moves the items away and leaves this
  // vector empty.
  for (const HomeItem& item : items) gtk_flow_box_append(flow, GTK_WIDGET(item.child));
  auto* kept = new std::vector<HomeItem>(std::move(items));
  g_object_set_data_full(G_OBJECT(flow), kItemsKey, kept, +[](gpointer data) { delete static_cast<std::vector<HomeItem>*>(data); });
  if (!rows) {
    gtk_widget_set_halign(GTK_WIDGET(flow), GTK_ALIGN_START);
    track_scroller_width(GTK_WIDGET(flow), [weak = WeakObject<GtkFlowBox>(flow)](int width) {
      Ref<GtkFlowBox> box = weak.lock();
      if (!box) return g_debug("Failed to upgrade `flow`");
      const guint columns = static_cast<guint>(home_tiles_columns(width));
      // The limit is set only when it differs, which avoids a new layout for each small change of
      // width.
      if (gtk_flow_box_get_max_children_per_line(box.get()) != columns)
        gtk_flow_box_set_max_children_per_line(box.get(), columns);
    });
  }
  wire_home_item_menus(flow);
  install_edge_moves(flow, rows);
  connect(flow, "child-activated", [](GtkFlowBox* box, GtkFlowBoxChild* child) {
    const std::vector<HomeItem>* list = items_of(box);
    if (list == nullptr) return;
    // The item names its own action and the key is the action's string parameter; a tile, for
    // instance, runs "win.go-to" with its address. An item with an empty key cannot be opened.
    for (const HomeItem& item : *list)
      if (item.child == child && !item.key.empty())
        gtk_widget_activate_action(GTK_WIDGET(child), item.action.c_str(), "s", item.key.c_str());
  }).release();
  // One selected item on the whole page; commands that act on it follow.
  connect(flow, "selected-children-changed", [](GtkFlowBox* box) {
    GList* selected = gtk_flow_box_get_selected_children(box);
    const bool any = selected != nullptr;
    g_list_free(selected);
    GtkBox* landing = landing_of(GTK_WIDGET(box));
    // Clearing the other flow boxes makes each cleared one emit this signal too. Its selection is
    // empty by then, so it clears nothing further and the calls end.
    if (any && landing != nullptr)
      for (GtkFlowBoxChild* child : flow_box_children(GTK_WIDGET(landing))) {
        GtkWidget* other = gtk_widget_get_parent(GTK_WIDGET(child));
        if (other != GTK_WIDGET(box) && GTK_IS_FLOW_BOX(other)) gtk_flow_box_unselect_all(GTK_FLOW_BOX(other));
      }
    if (BrowserWindow* window = home_window(GTK_WIDGET(box))) {
      window->update_action_states();
      update_properties_actions(*window, selected_item_addresses(*window).size());
    }
  }).release();
  return flow;
}

// Describes the focus in terms that survive a redraw: an item by its address, a header or tab by
// its kind. The widgets themselves are about to be destroyed. Focus outside the page gives an
// empty result, so a redraw does not pull it in.
HomeFocus capture_home_focus(GtkBox* landing) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(landing));
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  if (focus == nullptr || !gtk_widget_is_ancestor(focus, GTK_WIDGET(landing))) return {};
  if (GtkWidget* child = gtk_widget_get_ancestor(focus, GTK_TYPE_FLOW_BOX_CHILD);
      child != nullptr && gtk_widget_is_ancestor(child, GTK_WIDGET(landing)))
    return {HomeFocus::Kind::Item, gtk_widget_get_name(child)};
  if (GTK_IS_FLOW_BOX_CHILD(focus)) return {HomeFocus::Kind::Item, gtk_widget_get_name(focus)};
  const std::pair<const char*, HomeFocus::Kind> classes[] = {{"home-quick-fold", HomeFocus::Kind::QuickHeader},
                                                             {"home-files-fold", HomeFocus::Kind::FilesHeader},
                                                             {"home-tab-recent", HomeFocus::Kind::RecentTab},
                                                             {"home-tab-favorites", HomeFocus::Kind::FavoritesTab}};
  // Focus may be on something inside a header or tab, so the classes are looked for on the focused
  // widget and on everything above it.
  for (auto [css_class, kind] : classes)
    for (GtkWidget* at = focus; at != nullptr; at = gtk_widget_get_parent(at))
      if (gtk_widget_has_css_class(at, css_class)) return {kind, {}};
  return {};
}

namespace {

// Object data key of a Recent selection whose row was not there yet when the page was drawn. The
// box owns the value.
constexpr const char* kPendingSelectionKey = "tw-home-pending-selection";
// The section is remembered along with the address, because one file can be listed in both Recent
// and Favorites.
constexpr const char* kSelectionSections[] = {"home-quick-body", "home-recent", "home-favorites"};

bool page_has_selection(GtkBox* landing) {
  for (GtkFlowBoxChild* child : flow_box_children(GTK_WIDGET(landing)))
    if (gtk_flow_box_child_is_selected(child)) return true;
  return false;
}

}  // namespace

// Notes the first selected item as its section and address, which can be found again after the
// widgets are replaced.
std::optional<HomeSelection> capture_home_selection(GtkBox* landing) {
  for (const char* section : kSelectionSections) {
    GtkWidget* body = home_first_with_class(GTK_WIDGET(landing), section);
    if (body == nullptr) continue;
    for (GtkFlowBoxChild* child : flow_box_children(body))
      if (gtk_flow_box_child_is_selected(child)) return HomeSelection{section, gtk_widget_get_name(GTK_WIDGET(child))};
  }
  return std::nullopt;
}

// Selects the same address again within the same section. A page that already has a selection is
// left alone, because the person's newer choice must win over the remembered one. An address that
// is no longer listed selects nothing.
void restore_home_selection(GtkBox* landing, const std::optional<HomeSelection>& selection, bool recent_pending) {
  if (!selection || page_has_selection(landing)) return;
  GtkWidget* body = home_first_with_class(GTK_WIDGET(landing), selection->section.c_str());
  if (body == nullptr) return;
  for (GtkFlowBoxChild* child : flow_box_children(body)) {
    GtkWidget* flow = gtk_widget_get_parent(GTK_WIDGET(child));
    if (selection->name == gtk_widget_get_name(GTK_WIDGET(child)) && flow != nullptr && GTK_IS_FLOW_BOX(flow)) {
      gtk_flow_box_select_child(GTK_FLOW_BOX(flow), child);
      return;
    }
  }
  // The Recent rows come from a read that may not be over yet.
  if (recent_pending && selection->section == "home-recent")
    g_object_set_data_full(G_OBJECT(landing), kPendingSelectionKey, new HomeSelection(*selection),
                           +[](gpointer data) { delete static_cast<HomeSelection*>(data); });
}

std::optional<HomeSelection> take_pending_home_selection(GtkBox* landing) {
  auto* pending = static_cast<HomeSelection*>(g_object_get_data(G_OBJECT(landing), kPendingSelectionKey));
  if (pending == nullptr) return std::nullopt;
  // Copied before the next line, which frees the stored value. Taking it also clears it, so a
  // waiting selection is used once.
  std::optional<HomeSelection> taken = *pending;
  g_object_set_data(G_OBJECT(landing), kPendingSelectionKey, nullptr);
  return taken;
}

void restore_home_focus(GtkBox* landing, const HomeFocus& focus) {
  using K = HomeFocus::Kind;
  switch (focus.kind) {
    case K::None: return;
    case K::QuickHeader:
    case K::FilesHeader:
      if (GtkWidget* header = header_of(landing, focus.kind == K::QuickHeader ? HomeSection::QuickAccess : HomeSection::Files))
        gtk_widget_grab_focus(header);
      return;
    case K::RecentTab:
    case K::FavoritesTab:
      if (GtkToggleButton* tab = tab_button(landing, focus.kind == K::FavoritesTab)) gtk_widget_grab_focus(GTK_WIDGET(tab));
      return;
    case K::Item:
      // Looks for the item by its address. If it is gone, for example because its pin was removed,
      // focus goes to the active tab and is not lost from the page.
      for (GtkFlowBoxChild* child : flow_box_children(GTK_WIDGET(landing)))
        if (focus.name == gtk_widget_get_name(GTK_WIDGET(child))) {
          if (!gtk_widget_child_focus(GTK_WIDGET(child), GTK_DIR_TAB_FORWARD)) gtk_widget_grab_focus(GTK_WIDGET(child));
          return;
        }
      focus_active_tab(landing);
      return;
  }
}

// The class on the box is the record of the fold; the body's visibility, the chevron and the
// accessible state are brought in line with it. Parts that are missing are skipped. With save
// false the settings are not touched, which the redraw needs because it only applies a known state
// again.
void set_home_section_folded(GtkBox* landing, HomeSection section, bool folded, bool save) {
  GtkWidget* box = GTK_WIDGET(landing);
  if (folded) gtk_widget_add_css_class(box, folded_class(section));
  else gtk_widget_remove_css_class(box, folded_class(section));
  if (GtkWidget* body = home_page_section(box, section)) gtk_widget_set_visible(body, !folded);
  if (GtkWidget* header = header_of(landing, section)) {
    if (GtkWidget* image = first_image(header)) set_icon_image(GTK_IMAGE(image), folded ? "ChevronRight" : "ChevronDown", 16);
    set_expanded_state(header, !folded);
  }
  if (!save) return;
  BrowserWindow* window = home_window(box);
  if (window == nullptr) return;
  update_settings(
      *window,
      [name = std::string(fold_name(section)), folded](Settings& settings) -> SettingsResult {
        // The setter's result has another type than the one expected here, so success becomes an
        // empty result and an error is passed on.
        auto done = Settings::set_home_folded(settings, name, folded);
        if (!done) return std::unexpected(done.error());
        return {};
      },
      nullptr, false);
}

std::uint64_t home_page_draws() { return g_home_draws; }

namespace {

// In a tile this finds the name: the picture beside it holds no label, and the name line is added
// before the location line.
GtkWidget* first_label(GtkWidget* root) {
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (GTK_IS_LABEL(c)) return c;
    if (GtkWidget* found = first_label(c)) return found;
  }
  return nullptr;
}

// Finds the first item whose first label equals the text exactly. It does not look inside an item
// for further ones.
GtkFlowBoxChild* child_labelled(GtkWidget* root, std::string_view text) {
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (GTK_IS_FLOW_BOX_CHILD(c)) {
      GtkWidget* box = gtk_widget_get_ancestor(c, GTK_TYPE_BOX);
      GtkWidget* label = first_label(c);
      // The box around the item has to be on screen, so an item in a folded section or under the
      // other tab is not found.
      if (box != nullptr && gtk_widget_is_drawable(box) && label != nullptr && text == gtk_label_get_text(GTK_LABEL(label)))
        return GTK_FLOW_BOX_CHILD(c);
      continue;
    }
    if (GtkFlowBoxChild* found = child_labelled(c, text)) return found;
  }
  return nullptr;
}

}  // namespace

// Moves focus to the tab, header or item that shows the given text, and returns false when there
// is none. The titles are compared in the current language and come first, so an item named like
// one of them is not reached. A page that is not on screen is refused.
bool focus_named(GtkBox* landing, std::string_view text) {
  GtkWidget* page = GTK_WIDGET(landing);
  if (!gtk_widget_has_css_class(page, "home-page") || !gtk_widget_is_drawable(page)) return false;
  for (bool favorites : {false, true})
    if (text == translate(favorites ? "Favorites" : "Recent")) {
      show_home_files_tab(landing, favorites);
      focus_active_tab(landing);
      return true;
    }
  if (text == translate("Quick access")) {
    GtkWidget* header = header_of(landing, HomeSection::QuickAccess);
    return header != nullptr && gtk_widget_grab_focus(header);
  }
  GtkFlowBoxChild* child = child_labelled(page, text);
  if (child == nullptr) return false;
  // The item is selected as well as focused, so that the commands for the chosen item apply to it
  // at once.
  if (GtkWidget* flow = gtk_widget_get_parent(GTK_WIDGET(child)); flow != nullptr && GTK_IS_FLOW_BOX(flow))
    gtk_flow_box_select_child(GTK_FLOW_BOX(flow), child);
  if (!gtk_widget_child_focus(GTK_WIDGET(child), GTK_DIR_TAB_FORWARD)) gtk_widget_grab_focus(GTK_WIDGET(child));
  return true;
}

// Switches between the two lists, which both stay built; only their visibility changes. The class
// goes first, because the buttons' handler compares against it and would otherwise call this
// function again.
void show_home_files_tab(GtkBox* landing, bool favorites) {
  GtkWidget* box = GTK_WIDGET(landing);
  if (favorites) gtk_widget_add_css_class(box, "home-favorites-shown");
  else gtk_widget_remove_css_class(box, "home-favorites-shown");
  for (bool which : {false, true}) {
    if (GtkWidget* list = home_first_with_class(box, which ? "home-favorites" : "home-recent"))
      gtk_widget_set_visible(list, which == favorites);
    if (GtkToggleButton* tab = tab_button(landing, which); tab != nullptr && gtk_toggle_button_get_active(tab) != (which == favorites))
      gtk_toggle_button_set_active(tab, which == favorites);
  }
  // Cut of a chosen tile depends on the tab shown.
  if (BrowserWindow* window = home_window(box)) window->schedule_action_state_update();
  notify_home_window(landing);
}

// Counts the rows of Favorites, and gives nothing unless that tab is shown. An empty or missing
// list is 0, which differs from no answer.
std::optional<std::uint32_t> home_favorites_count(GtkBox* landing) {
  GtkWidget* box = GTK_WIDGET(landing);
  if (!gtk_widget_has_css_class(box, "home-page") || !gtk_widget_has_css_class(box, "home-favorites-shown"))
    return std::nullopt;
  GtkWidget* shown = home_first_with_class(box, "home-favorites");
  const std::size_t count = shown != nullptr ? flow_box_children(shown).size() : 0;
  if (count > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(count);
}

void notify_home_window(GtkBox* landing) {
  if (BrowserWindow* window = home_window(GTK_WIDGET(landing))) {
    window->update_status_counts();
    queue_details_update(*window);
  }
}

// Draws the page from the current settings, whether the box is new or already holds the page.
// Quick access and Favorites are filled here; the Recent rows may arrive later, from a read that
// is started here.
void show_home_page(BrowserWindow& window, GtkBox* landing) {
  GtkWidget* page = GTK_WIDGET(landing);
  TwAppContext* context = window.context();
  const Preferences prefs = window.preferences_snapshot();
  const Environment env = location_environment(window);
  std::vector<KnownFolder> places;
  if (context != nullptr) {
    AppContext& app = AppContext::of(context);
    places = quick_access_entries(app.settings()->copy_data(), app.known_folders);
  }
  ++g_home_draws;
  // Focus and selection have to be read before the box is emptied, as both are found through
  // widgets that do not survive that.
  const HomeFocus focus = capture_home_focus(landing);
  // A redraw keeps what the person chose; a selection still waiting for the Recent list counts.
  std::optional<HomeSelection> selection = capture_home_selection(landing);
  // A waiting selection is taken off the box in any case, so an old one cannot come back later. It
  // is used only when nothing is selected at present.
  if (std::optional<HomeSelection> pending = take_pending_home_selection(landing); !selection) selection = pending;
  clear_box(landing);
  gtk_widget_add_css_class(page, "home");
  gtk_widget_add_css_class(page, "home-page");
  // These handlers sit on the box itself and survive its emptying. The class marks them as
  // installed; without it each redraw would add another set, and a single key press would be
  // handled several times.
  if (!gtk_widget_has_css_class(page, "home-blank-space")) {
    gtk_widget_add_css_class(page, "home-blank-space");
    install_blank_space_click(landing);
    install_home_item_keys(landing);
  }
  g_object_set_data(G_OBJECT(landing), kTilesKey, nullptr);
  // Once drawn, the box keeps what the user folded since; a new box takes the saved folds.
  bool folded[2];
  for (HomeSection section : {HomeSection::QuickAccess, HomeSection::Files}) {
    const bool saved = std::ranges::find(prefs.home_folded, fold_name(section)) != prefs.home_folded.end();
    // A person may have folded a section in this box since the settings were read, and the class
    // knows that. The saved list counts only for the first draw, before "home-drawn" is set.
    folded[int(section)] = gtk_widget_has_css_class(page, "home-drawn") ? gtk_widget_has_css_class(page, folded_class(section))
                                                                        : saved;
  }

  GtkWidget* quick_header = gtk_button_new();
  gtk_widget_set_halign(quick_header, GTK_ALIGN_START);
  gtk_widget_set_margin_start(quick_header, 14);
  for (const char* css_class : {"group-header", "home-heading", "home-quick-fold"}) gtk_widget_add_css_class(quick_header, css_class);
  GtkWidget* quick_inner = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_append(GTK_BOX(quick_inner), chevron(folded[0]));
  GtkWidget* title = gtk_label_new(translate("Quick access").c_str());
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_widget_add_css_class(title, "group-title");
  gtk_box_append(GTK_BOX(quick_inner), title);
  gtk_button_set_child(GTK_BUTTON(quick_header), quick_inner);
  gtk_box_append(landing, quick_header);
  wire_fold_button(landing, quick_header, HomeSection::QuickAccess);

  GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_margin_start(body, 8);
  gtk_widget_set_margin_top(body, 7);
  gtk_widget_add_css_class(body, "home-quick-body");
  gtk_box_append(landing, body);
  auto* tiles = new std::vector<HomePinTile>();
  // The box takes ownership before the loop fills the vector. The plain pointer stays valid
  // meanwhile, because the key is not set again during the draw.
  g_object_set_data_full(G_OBJECT(landing), kTilesKey, tiles,
                         +[](gpointer data) { delete static_cast<std::vector<HomePinTile>*>(data); });
  std::vector<HomeItem> items;
  const bool compact = root_is_compact(page);
  for (const KnownFolder& entry : places) {
    // Kinds 0 to 7 are kept and anything else becomes 8, the plain folder. The test comes before
    // the narrowing, which would turn -1 into 255.
    QuickAccessPlace place{entry.name, place_path_address(entry.path), false,
                           std::uint8_t(entry.kind >= 0 && entry.kind < 8 ? entry.kind : 8)};
    HomePinTile tile = build_home_pin_tile(place, env, compact);
    // The item copies what it needs from the tile and must therefore come before the next line,
    // which moves the tile away.
    items.push_back({tile.location, "win.go-to", tile.place, tile.child});
    tiles->push_back(std::move(tile));
  }
  if (items.empty()) {
    GtkWidget* empty = home_empty_label(translate("Folders you pin to Quick access show here."));
    gtk_widget_set_margin_start(empty, 68);
    gtk_box_append(GTK_BOX(body), empty);
  } else {
    GtkFlowBox* flow = home_item_flow_box(landing, std::move(items), false);
    install_home_drag_source(window, flow);
    gtk_box_append(GTK_BOX(body), GTK_WIDGET(flow));
  }

  GtkWidget* switcher = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_set_margin_start(switcher, 14);
  gtk_widget_set_margin_top(switcher, 21);
  gtk_widget_add_css_class(switcher, "home-switcher");
  GtkWidget* files_header = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(files_header), chevron(folded[1]));
  gtk_widget_add_css_class(files_header, "group-header");
  gtk_widget_add_css_class(files_header, "home-files-fold");
  const std::string files_title = translate("Recent and Favorites");
  gtk_widget_set_tooltip_text(files_header, files_title.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(files_header), GTK_ACCESSIBLE_PROPERTY_LABEL, files_title.c_str(), -1);
  gtk_box_append(GTK_BOX(switcher), files_header);
  GtkWidget* recent_tab = tab_toggle(mark_translatable("Recent"), "History", "home-tab-recent");
  GtkWidget* favorites_tab = tab_toggle(mark_translatable("Favorites"), "FavoriteStar", "home-tab-favorites");
  // Grouping the buttons lets GTK switch one off when the other is switched on.
  gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(favorites_tab), GTK_TOGGLE_BUTTON(recent_tab));
  gtk_box_append(GTK_BOX(switcher), recent_tab);
  gtk_box_append(GTK_BOX(switcher), favorites_tab);
  gtk_box_append(landing, switcher);
  wire_fold_button(landing, files_header, HomeSection::Files);
  wire_tab(landing, recent_tab, false);
  wire_tab(landing, favorites_tab, true);

  GtkWidget* files = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_margin_start(files, 48);
  gtk_widget_add_css_class(files, "home-files-body");
  GtkWidget* recent = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(recent, "home-recent");
  GtkWidget* favorites = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(favorites, "home-favorites");
  gtk_box_append(GTK_BOX(files), recent);
  gtk_box_append(GTK_BOX(files), favorites);
  gtk_box_append(landing, files);
  // Both lists receive the favorites from the same snapshot of the settings, so they cannot
  // disagree within one draw.
  build_home_favorites(landing, GTK_BOX(favorites), prefs.favorites);
  load_home_recent(landing, GTK_BOX(recent), prefs.favorites);
  // Marked by a class for the same reason as the handlers above: the watch belongs to the box, and
  // one for each draw would start several reads for one change.
  if (!gtk_widget_has_css_class(page, "home-recent-watched")) {
    gtk_widget_add_css_class(page, "home-recent-watched");
    watch_recent_files(landing);
  }

  // Applied only now, since the new bodies and headers have to exist. Nothing is saved, because
  // nothing was changed.
  set_home_section_folded(landing, HomeSection::QuickAccess, folded[0], false);
  set_home_section_folded(landing, HomeSection::Files, folded[1], false);
  // The tab is kept across redraws by the class on the box. A new box does not have it and starts
  // on Recent.
  show_home_files_tab(landing, gtk_widget_has_css_class(page, "home-favorites-shown"));
  // Set after the folds have been read, as it decides which source they come from at the next
  // draw.
  gtk_widget_add_css_class(page, "home-drawn");
  // The Recent rows may not be there yet, so a selection in that list is kept with the box when it
  // cannot be found now.
  restore_home_selection(landing, selection, true);
  if (focus.kind != HomeFocus::Kind::None) restore_home_focus(landing, focus);
  notify_home_window(landing);
}

namespace {

// Goes on below a match and collects nested ones too, unlike home_first_with_class, which stops at
// the first.
void collect_with_class(GtkWidget* root, const char* css_class, std::vector<GtkWidget*>& out) {
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    if (gtk_widget_has_css_class(child, css_class)) out.push_back(child);
    collect_with_class(child, css_class, out);
  }
}

// Gathers the matches without changing anything. The caller removes them afterwards, because
// removing a child during this walk would cut off the way to its siblings.
void collect_children_named(GtkWidget* root, const std::string& name, std::vector<GtkWidget*>& out) {
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_FLOW_BOX_CHILD(child) && name == gtk_widget_get_name(child)) out.push_back(child);
    else collect_children_named(child, name, out);
  }
}

}  // namespace

// Takes one file out of the Recent list in each pane of the window that shows the home page,
// without reading the recent files again. Rows for the same address under Favorites stay.
void refresh_home_recent(BrowserWindow& window, const std::string& uri) {
  for (TwFolderPane* pane : PanePool::of(window).panes()) {
    GtkBox* landing = FolderPane::of(pane).landing();
    if (landing == nullptr || (!gtk_widget_has_css_class(GTK_WIDGET(landing), "home") &&
                               !gtk_widget_has_css_class(GTK_WIDGET(landing), "home-page")))
      continue;
    std::vector<GtkWidget*> sections;
    collect_with_class(GTK_WIDGET(landing), "home-recent", sections);
    for (GtkWidget* section : sections) {
      if (!GTK_IS_BOX(section)) continue;
      std::vector<GtkWidget*> rows;
      collect_children_named(section, uri, rows);
      bool emptied = false;
      for (GtkWidget* row : rows) {
        GtkWidget* flow = gtk_widget_get_parent(row);
        if (!GTK_IS_FLOW_BOX(flow)) continue;
        gtk_flow_box_remove(GTK_FLOW_BOX(flow), row);
        // Tested after each removal. With two rows, of which one matches, a child remains and the
        // list stays as it is; when the last row goes, the whole section is replaced by its empty
        // text.
        emptied = emptied || gtk_widget_get_first_child(flow) == nullptr;
      }
      if (!emptied) continue;
      // The header goes with the last row; the filter does not change what an empty list says.
      clear_box(GTK_BOX(section));
      gtk_box_append(GTK_BOX(section), home_empty_label(translate("Files you open recently show here.")));
    }
    notify_home_window(landing);
  }
}

namespace {

// The window's context menu style, or the one it keeps for Shift+F10.
bool home_menu_modern(GtkWidget* widget, bool shift_f10) {
  GtkRoot* root = gtk_widget_get_root(widget);
  // Outside a browser window there is no setting to ask, and the modern look is the default.
  if (root == nullptr || !TW_IS_BROWSER_WINDOW(root)) return true;
  const ContextMenuStyle style = shift_f10 ? shift_f10_menu_style(TW_BROWSER_WINDOW(root))
                                           : BrowserWindow::of(TW_BROWSER_WINDOW(root)).preferences_snapshot().context_menu;
  return style == ContextMenuStyle::Win11;
}

}  // namespace

// Opens the menu for one item at a point given in the flow box's coordinates. The item is selected
// and focused first, so that the page shows what the menu is about. Null means that no menu was
// opened: the flow box is not on a home page, or the child is null or has no item.
TwMenuPopover* popup_home_item_menu(GtkFlowBox* flow, GtkFlowBoxChild* child, bool modern, double x, double y) {
  if (landing_of(GTK_WIDGET(flow)) == nullptr || child == nullptr) return nullptr;
  const std::vector<HomeItem>* items = items_of(flow);
  if (items == nullptr) return nullptr;
  for (const HomeItem& item : *items)
    if (item.child == child) {
      gtk_flow_box_select_child(flow, child);
      gtk_widget_grab_focus(GTK_WIDGET(child));
      return popup_place_menu_at(item.place, GTK_WIDGET(flow), modern, x, y);
    }
  return nullptr;
}

void wire_home_item_menus(GtkFlowBox* flow) {
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
  connect(click, "pressed", [](GtkGestureClick* gesture, int, double x, double y) {
    auto* tiles = GTK_FLOW_BOX(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)));
    GtkFlowBoxChild* child = gtk_flow_box_get_child_at_pos(tiles, int(x), int(y));
    // A press between items is not claimed, so it can still reach the page's handler for blank
    // space.
    if (child == nullptr) return;
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    // Shift always asks for the classic menu.
    const bool shift = (gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture)) & GDK_SHIFT_MASK) != 0;
    popup_home_item_menu(tiles, child, !shift && home_menu_modern(GTK_WIDGET(tiles), false), x, y);
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(flow), GTK_EVENT_CONTROLLER(click));
}

namespace {

// The page's selected item and the flow box that shows it; one item is selected on the whole page.
std::pair<GtkFlowBox*, const HomeItem*> page_selected_item(GtkWidget* landing) {
  for (GtkFlowBoxChild* child : flow_box_children(landing)) {
    GtkWidget* flow = gtk_widget_get_parent(GTK_WIDGET(child));
    // A selected child without an item is passed over and the search goes on, so a result always
    // has both its parts.
    if (!gtk_flow_box_child_is_selected(child) || flow == nullptr || !GTK_IS_FLOW_BOX(flow)) continue;
    if (const HomeItem* item = selected_item(GTK_FLOW_BOX(flow))) return {GTK_FLOW_BOX(flow), item};
  }
  return {nullptr, nullptr};
}

// Opens the menu at the middle of the selected item, as a key press has no position of its own. An
// item at 100, 60 that measures 186 by 54 gives the point 193, 87. FALSE lets the key go on when
// nothing is selected.
gboolean open_selected_item_menu(GtkWidget* landing, GVariant*, gpointer data) {
  if (!gtk_widget_has_css_class(landing, "home")) return FALSE;
  auto [flow, item] = page_selected_item(landing);
  if (item == nullptr) return FALSE;
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(GTK_WIDGET(item->child), GTK_WIDGET(flow), &bounds)) return FALSE;
  const bool shift_f10 = GPOINTER_TO_INT(data) != 0;
  return popup_home_item_menu(flow, item->child, home_menu_modern(landing, shift_f10),
                              bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2) != nullptr;
}

}  // namespace

// Installs the keys that act on the selected item, once for each box. They run the item's own
// actions with its address; whenever a handler returns FALSE, the key goes on to the window's
// commands.
void install_home_item_keys(GtkBox* landing) {
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_widget_add_controller(GTK_WIDGET(landing), keys);
  for (const char* trigger : {"Menu", "<Shift>F10"}) {
    // The two keys may open different looks of the menu, so the callback is told which one was
    // pressed through its data pointer.
    const bool shift_f10 = std::string_view(trigger) == "<Shift>F10";
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger),
                         gtk_callback_action_new(open_selected_item_menu, GINT_TO_POINTER(shift_f10 ? 1 : 0), nullptr)));
  }
  struct Key {
    const char* command;
    AccelList defaults;
    const char* action;
  };
  // Copy on a tile copies its folder, as the tile's Copy entry does; a server or share of the
  // network is no item to copy, and the key goes on.
  const Key table[] = {
      {"win.properties", {"<Alt>Return", "<Alt>KP_Enter"}, "win.properties-of"},
      {"win.copy-path", {"<Primary><Shift>c"}, "win.copy-path-of"},
      {"win.copy", {"<Primary>c", "<Primary>Insert"}, "win.copy-folder"},
      {"win.cut", {"<Primary>x"}, "win.cut-folder"},
      {"win.rename", {"F2"}, "win.rename-folder"},
      {"win.trash", {"Delete", "KP_Delete"}, "win.trash-folder"},
      {"win.delete-permanently", {"<Shift>Delete", "<Shift>KP_Delete"}, "win.delete-folder"},
  };
  // Each entry joins the command whose shortcut applies with the action that is run for an item.
  // The callback keeps only a pointer to the action's name, which must therefore be a string
  // literal that outlives this table.
  for (const Key& key : table) {
    GtkShortcutAction* run = gtk_callback_action_new(
        +[](GtkWidget* widget, GVariant*, gpointer data) -> gboolean {
          if (!gtk_widget_has_css_class(widget, "home")) return FALSE;
          auto [flow, item] = page_selected_item(widget);
          // Without a selected item, or with one that has no address, the key is not ours to use.
          if (item == nullptr || item->key.empty()) return FALSE;
          const std::string_view action = static_cast<const char*>(data);
          const bool row = gtk_widget_has_css_class(GTK_WIDGET(flow), "home-rows");
          // Only tiles are held back here; a row of the file lists is copied whatever its address
          // is.
          if (action == "win.copy-folder" && !row && is_smb_server_or_share(item->key)) return FALSE;
          // A chosen Quick access tile is cut, renamed or deleted only beside the favourites; the key
          // goes on to the window's own commands otherwise, which refuse it there.
          const bool changes = action == "win.cut-folder" || action == "win.rename-folder" ||
                               action == "win.trash-folder" || action == "win.delete-folder";
          if (changes && !row) {
            GtkRoot* root = gtk_widget_get_root(widget);
            TwBrowserWindow* window = GTK_IS_WINDOW(root) ? BrowserWindow::from(GTK_WINDOW(root)) : nullptr;
            if (window != nullptr && !home_favourites_shown(BrowserWindow::of(window))) return FALSE;
          }
          // The view was made from a whole C string, so its data is terminated and can be passed
          // as the action's name.
          gtk_widget_activate_action(GTK_WIDGET(item->child), action.data(), "s", item->key.c_str());
          return TRUE;
        },
        const_cast<char*>(key.action), nullptr);
    install_refreshable(GTK_SHORTCUT_CONTROLLER(keys), run, command_rebuild(key.command, key.defaults));
    g_object_unref(run);
  }
}

// Returns a shared empty list when the page is not drawn, so callers need no null test. Do not
// keep the reference across a draw.
const std::vector<HomePinTile>& home_page_tiles(GtkBox* landing) {
  static const std::vector<HomePinTile> none;
  auto* tiles = static_cast<std::vector<HomePinTile>*>(g_object_get_data(G_OBJECT(landing), kTilesKey));
  return tiles != nullptr ? *tiles : none;
}

}  // namespace tw
