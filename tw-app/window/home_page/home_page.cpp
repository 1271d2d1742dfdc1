#include "tw-app/window/home_page/home_page.hpp"

#include "tw-app/window/shortcut_registry/installers.hpp"
#include "tw-core/location/titles.hpp"

#include <array>
#include <memory>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/known_folders.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/window/pane_content/pane_content.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/place_popup/place_popup.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/input/window_bindings.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

std::uint32_t home_tile_art(const QuickAccessPlace& place) {
  if (place.is_place) return art_code(ArtKind::NetworkTile, 0, place.kind);
  if (place.kind == 8) return art_code(ArtKind::PlainFolder);
  return art_code(ArtKind::KnownFolderArt, place.kind);
}

std::uint32_t home_tile_emblem_art(const QuickAccessPlace& place) {
  // The icon codes of the known folders' emblems, Desktop to Videos.
  static constexpr std::array<std::uint8_t, 6> kEmblemIcons{58, 23, 65, 89, 104, 147};
  if (place.is_place || place.kind == 8) return 0;
  if (place.kind < kEmblemIcons.size()) return art_code(ArtKind::TintedKnownFolder, place.kind, kEmblemIcons[place.kind]);
  if (place.kind == 6) return art_code(ArtKind::ProgramIcon, 65);
  return art_code(ArtKind::PlainFolder);
}

bool root_is_compact(GtkWidget* widget) {
  GtkRoot* root = gtk_widget_get_root(widget);
  return root != nullptr && gtk_widget_has_css_class(GTK_WIDGET(root), "compact-density");
}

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
  line(parent ? location_home_title(naming, *parent) : std::string(), "home-tile-location");
  GtkWidget* pin = new_glyph_image("PinnedFill", 12);
  gtk_widget_set_halign(pin, GTK_ALIGN_START);
  gtk_widget_add_css_class(pin, "home-pin");
  gtk_widget_set_margin_top(pin, 2);
  gtk_accessible_update_property(GTK_ACCESSIBLE(pin), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Pinned").c_str(), -1);
  gtk_box_append(GTK_BOX(text), pin);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_set_margin_start(row, 74);
  gtk_box_append(GTK_BOX(row), overlay);
  gtk_box_append(GTK_BOX(row), text);
  gtk_widget_set_size_request(row, 186, compact ? 48 : 54);

  GtkWidget* child = gtk_flow_box_child_new();
  gtk_flow_box_child_set_child(GTK_FLOW_BOX_CHILD(child), row);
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

constexpr const char* kTilesKey = "tw-home-tiles";

void clear_box(GtkBox* box) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box))) gtk_box_remove(box, child);
}

}  // namespace

void clear_home_page(GtkBox* landing) {
  if (!gtk_widget_has_css_class(GTK_WIDGET(landing), "home")) return;
  clear_box(landing);
  g_object_set_data(G_OBJECT(landing), kTilesKey, nullptr);
  gtk_widget_remove_css_class(GTK_WIDGET(landing), "home");
}

std::optional<std::string> selected_quick_access_folder(GtkBox* landing) {
  if (landing == nullptr || !gtk_widget_has_css_class(GTK_WIDGET(landing), "home")) return std::nullopt;
  std::vector<GtkWidget*> flows;
  for (GtkWidget* at = gtk_widget_get_first_child(GTK_WIDGET(landing)); at != nullptr; at = gtk_widget_get_next_sibling(at))
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_FLOW_BOX(c) && gtk_widget_has_css_class(c, "home-tiles")) flows.push_back(c);
  for (GtkWidget* flow : flows) {
    GList* selected = gtk_flow_box_get_selected_children(GTK_FLOW_BOX(flow));
    GtkWidget* child = selected != nullptr ? GTK_WIDGET(selected->data) : nullptr;
    g_list_free(selected);
    const char* address = child != nullptr ? gtk_widget_get_name(child) : nullptr;
    // Servers and shares of the network are places, not folders to work on.
    if (address != nullptr && *address != '\0' && !is_smb_server_or_share(address)) return std::string(address);
  }
  return std::nullopt;
}

void show_home_page(BrowserWindow& window, GtkBox* landing) {
  clear_box(landing);
  gtk_widget_add_css_class(GTK_WIDGET(landing), "home");
  GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(body, "home-quick-body");
  GtkWidget* title = gtk_label_new(translate("Quick access").c_str());
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_widget_add_css_class(title, "home-section-title");
  gtk_box_append(GTK_BOX(body), title);
  GtkFlowBox* flow = GTK_FLOW_BOX(gtk_flow_box_new());
  gtk_flow_box_set_selection_mode(flow, GTK_SELECTION_SINGLE);
  gtk_flow_box_set_activate_on_single_click(flow, FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(flow), "home-tiles");
  gtk_box_append(GTK_BOX(body), GTK_WIDGET(flow));
  gtk_box_append(landing, body);

  auto* tiles = new std::vector<HomePinTile>();
  g_object_set_data_full(G_OBJECT(landing), kTilesKey, tiles,
                         +[](gpointer data) { delete static_cast<std::vector<HomePinTile>*>(data); });
  if (TwAppContext* context = window.context()) {
    AppContext& app = AppContext::of(context);
    const SettingsData data = app.settings()->copy_data();
    const Environment env = location_environment(window);
    const bool compact = root_is_compact(GTK_WIDGET(landing));
    for (const KnownFolder& entry : quick_access_entries(data, app.known_folders)) {
      QuickAccessPlace place{entry.name, place_path_address(entry.path), false,
                             std::uint8_t(entry.kind >= 0 && entry.kind < 8 ? entry.kind : 8)};
      HomePinTile tile = build_home_pin_tile(place, env, compact);
      gtk_flow_box_append(flow, GTK_WIDGET(tile.child));
      tiles->push_back(std::move(tile));
    }
  }
  wire_home_item_menus(flow);
  // Commands that act on the selected tile's folder follow the selection.
  connect(flow, "selected-children-changed", [weak = WeakObject<TwBrowserWindow>(window.widget())](GtkFlowBox*) {
    if (Ref<TwBrowserWindow> alive = weak.lock()) BrowserWindow::of(alive.get()).update_action_states();
  }).release();
  connect(flow, "child-activated", [](GtkFlowBox*, GtkFlowBoxChild* child) {
    const char* location = gtk_widget_get_name(GTK_WIDGET(child));
    if (location != nullptr && *location != '\0')
      gtk_widget_activate_action(GTK_WIDGET(child), "win.go-to", "s", location);
  }).release();
}

namespace {

void collect_with_class(GtkWidget* root, const char* css_class, std::vector<GtkWidget*>& out) {
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    if (gtk_widget_has_css_class(child, css_class)) out.push_back(child);
    collect_with_class(child, css_class, out);
  }
}

void collect_children_named(GtkWidget* root, const std::string& name, std::vector<GtkWidget*>& out) {
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_FLOW_BOX_CHILD(child) && name == gtk_widget_get_name(child)) out.push_back(child);
    else collect_children_named(child, name, out);
  }
}

}  // namespace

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
        emptied = emptied || gtk_widget_get_first_child(flow) == nullptr;
      }
      if (!emptied) continue;
      // The header goes with the last row; the filter does not change what an empty list says.
      clear_box(GTK_BOX(section));
      gtk_box_append(GTK_BOX(section), home_empty_label(translate("Files you open recently show here.")));
    }
  }
}

namespace {

// The window's context menu style, or the one it keeps for Shift+F10.
bool home_menu_modern(GtkWidget* widget, bool shift_f10) {
  GtkRoot* root = gtk_widget_get_root(widget);
  if (root == nullptr || !TW_IS_BROWSER_WINDOW(root)) return true;
  const ContextMenuStyle style = shift_f10 ? shift_f10_menu_style(TW_BROWSER_WINDOW(root))
                                           : BrowserWindow::of(TW_BROWSER_WINDOW(root)).preferences_snapshot().context_menu;
  return style == ContextMenuStyle::Win11;
}

}  // namespace

TwMenuPopover* popup_home_item_menu(GtkFlowBox* flow, GtkFlowBoxChild* child, bool modern, double x, double y) {
  GtkWidget* landing = gtk_widget_get_parent(GTK_WIDGET(flow));
  while (landing != nullptr && !(GTK_IS_BOX(landing) && gtk_widget_has_css_class(landing, "home")))
    landing = gtk_widget_get_parent(landing);
  if (landing == nullptr || child == nullptr) return nullptr;
  for (const HomePinTile& tile : home_page_tiles(GTK_BOX(landing)))
    if (tile.child == child) {
      gtk_flow_box_select_child(flow, child);
      gtk_widget_grab_focus(GTK_WIDGET(child));
      return popup_place_menu_at(tile.place, GTK_WIDGET(flow), modern, x, y);
    }
  return nullptr;
}

void wire_home_item_menus(GtkFlowBox* flow) {
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
  connect(click, "pressed", [](GtkGestureClick* gesture, int, double x, double y) {
    auto* tiles = GTK_FLOW_BOX(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)));
    GtkFlowBoxChild* child = gtk_flow_box_get_child_at_pos(tiles, int(x), int(y));
    if (child == nullptr) return;
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    const bool shift = (gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture)) & GDK_SHIFT_MASK) != 0;
    popup_home_item_menu(tiles, child, home_menu_modern(GTK_WIDGET(tiles), false) != shift, x, y);
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(flow), GTK_EVENT_CONTROLLER(click));
  GtkEventController* shortcuts = gtk_shortcut_controller_new();
  for (const char* trigger : {"Menu", "<Shift>F10"}) {
    const bool shift_f10 = std::string_view(trigger) == "<Shift>F10";
    auto* data = new bool(shift_f10);
    GtkShortcutAction* action = gtk_callback_action_new(
        +[](GtkWidget* widget, GVariant*, gpointer user_data) -> gboolean {
          auto* tiles = GTK_FLOW_BOX(widget);
          GList* selected = gtk_flow_box_get_selected_children(tiles);
          GtkFlowBoxChild* child = selected != nullptr ? GTK_FLOW_BOX_CHILD(selected->data) : nullptr;
          g_list_free(selected);
          graphene_rect_t bounds;
          if (child == nullptr || !gtk_widget_compute_bounds(GTK_WIDGET(child), widget, &bounds)) return FALSE;
          return popup_home_item_menu(tiles, child, home_menu_modern(widget, *static_cast<bool*>(user_data)),
                                      bounds.origin.x + bounds.size.width / 2,
                                      bounds.origin.y + bounds.size.height / 2) != nullptr;
        },
        data, +[](gpointer d) { delete static_cast<bool*>(d); });
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                         gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger), action));
  }
  gtk_widget_add_controller(GTK_WIDGET(flow), shortcuts);
  install_home_copy_key(flow);
}

void install_home_copy_key(GtkFlowBox* flow) {
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_widget_add_controller(GTK_WIDGET(flow), keys);
  // The copy key on a selected tile copies its folder, as the tile's Copy entry does. A server
  // or share of the network is no item to copy: the key goes on.
  GtkShortcutAction* copy = gtk_callback_action_new(
      +[](GtkWidget* widget, GVariant*, gpointer) -> gboolean {
        GList* selected = gtk_flow_box_get_selected_children(GTK_FLOW_BOX(widget));
        GtkWidget* child = selected != nullptr ? GTK_WIDGET(selected->data) : nullptr;
        g_list_free(selected);
        const char* address = child != nullptr ? gtk_widget_get_name(child) : nullptr;
        if (address == nullptr || *address == '\0' || is_smb_server_or_share(address)) return FALSE;
        gtk_widget_activate_action(widget, "win.copy-folder", "s", address);
        return TRUE;
      },
      nullptr, nullptr);
  install_refreshable(GTK_SHORTCUT_CONTROLLER(keys), copy, command_rebuild("win.copy", {"<Primary>c", "<Primary>Insert"}));
  g_object_unref(copy);
}

const std::vector<HomePinTile>& home_page_tiles(GtkBox* landing) {
  static const std::vector<HomePinTile> none;
  auto* tiles = static_cast<std::vector<HomePinTile>*>(g_object_get_data(G_OBJECT(landing), kTilesKey));
  return tiles != nullptr ? *tiles : none;
}

}  // namespace tw
