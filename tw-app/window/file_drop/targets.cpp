#include "tw-app/window/file_drop/targets.hpp"

#include <memory>
#include <unordered_set>
#include <vector>

#include "tw-app/dialog/layer.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/crumb_drop.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/file_drop/drop_hint.hpp"
#include "tw-app/window/file_drop/item_drag.hpp"
#include "tw-app/window/file_drop/program_probe.hpp"
#include "tw-app/window/file_drop/zip_drag_content.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/sidebar/drop_spots.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/item_at_point.hpp"
#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-app/window/archive_edit.hpp"

namespace tw {

GdkContentFormats* item_drop_formats() {
  GdkContentFormats* formats = gdk_content_formats_new_for_gtype(GDK_TYPE_FILE_LIST);
  return gdk_content_formats_union_deserialize_mime_types(formats);
}

bool drop_address_accepted(std::span<const std::string> snapshot_roots, const std::string& address) {
  if (is_item_address(address) && location_accepts_new_items(snapshot_roots, address)) return true;
  return is_recycle_bin_root(address) || archive_folder_accepts_changes(address);
}

DropDestination drop_destination_of_spot(const DropSpot& spot) {
  if (spot.new_tab) return DropDestination{DropDestination::Kind::NewTab, {}, std::nullopt};
  if (spot.program) return DropDestination{DropDestination::Kind::Program, spot.destination, spot.program};
  if (spot.recycle_bin) return DropDestination{DropDestination::Kind::RecycleBin, spot.destination, std::nullopt};
  if (spot.volume) return DropDestination{DropDestination::Kind::SidebarPlace, *spot.volume, std::nullopt};
  if (spot.pin) return DropDestination{DropDestination::Kind::QuickAccessPin, {}, std::nullopt, *spot.pin};
  return destination_of_address(spot.destination);
}

std::optional<DropSpot> place_drop_spot(std::span<const std::string> snapshot_roots,
                                        const std::optional<std::string>& address) {
  if (!address || !drop_address_accepted(snapshot_roots, *address)) return std::nullopt;
  if (is_recycle_bin_root(*address)) return DropSpot{*address, {}, false, std::nullopt, true};
  const std::string name = GioNode::from_uri(item_uri(*address)).item_name();
  return DropSpot{*address, translate_format("Drop into {name}", {{"name", name}})};
}

bool is_smb_share(std::string_view address) {
  if (!address.starts_with("smb://")) return false;
  std::string_view rest = address.substr(6);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  rest.remove_prefix(slash + 1);
  return !rest.empty() && rest != "/";
}

GdkContentProvider* location_drag_content(BrowserWindow& window, const std::string& address) {
  if (!is_item_address(address) || !drag_may_start(window)) return nullptr;
  // The root of a named place shows the place's art, any other location a folder's.
  const std::string one[] = {address};
  const bool place = !destination_place_name(window, one).places.empty();
  return offer_item_drag(window, drag_payload({address}), place ? 0x5205u : 0x5207u, false);
}

std::optional<DropSpot> items_drop_spot(std::span<const std::string> snapshot_roots, const std::string& shown_folder,
                                        const std::optional<Entry>& under, bool background_open) {
  // A folder's shortcut takes the drop where it points.
  if (under && (under->is_dir || under->kind == EntryKind::Directory) && !under->is_virtual) {
    const std::string& address = under->target_uri ? *under->target_uri : under->uri;
    if (drop_address_accepted(snapshot_roots, address))
      return DropSpot{address, translate_format("Drop into {name}", {{"name", under->name}})};
  }
  if (!background_open || !drop_address_accepted(snapshot_roots, shown_folder)) return std::nullopt;
  DropSpot spot{shown_folder, {}, false, std::nullopt, is_recycle_bin_root(shown_folder)};
  spot.background = true;
  return spot;
}

namespace {

TwFolderTree* window_folder_tree(BrowserWindow& window) {
  TwSidebar* sidebar = window.parts().sidebar;
  return sidebar != nullptr ? Sidebar::folder_tree(sidebar) : nullptr;
}

// The tree row under a point of the widget that holds the target.
std::optional<FolderTree::RowAtY> tree_row_at(TwFolderTree* tree, GtkWidget* widget, double x, double y) {
  GtkWidget* view = GTK_WIDGET(FolderTree::view(tree));
  graphene_point_t in_view = GRAPHENE_POINT_INIT(float(x), float(y));
  const graphene_point_t point = in_view;
  if (view == nullptr || !gtk_widget_compute_point(widget, view, &point, &in_view)) return std::nullopt;
  if (in_view.x < 0 || in_view.x >= gtk_widget_get_width(view)) return std::nullopt;
  return FolderTree::row_at_y(tree, in_view.y);
}

// The folder of the drag-hover list's row under the point (its rows go to folders).
std::optional<std::string> hover_list_folder(BrowserWindow& window, double y) {
  TwMenuPopover* menu = crumb_drop_menu(window);
  if (menu == nullptr) return std::nullopt;
  const std::optional<MenuItem> entry = MenuPopover::of(menu).entry_at_y(y);
  // Only a plain row that goes to a folder takes the drop.
  if (!entry || !entry->submenu.empty() || entry->action != std::string("win.") + window_action_name(WindowAction::GoTo) || !entry->target ||
      !g_variant_is_of_type(entry->target.get(), G_VARIANT_TYPE_STRING))
    return std::nullopt;
  return std::string(g_variant_get_string(entry->target.get(), nullptr));
}

// Pin positions are offered only while every dragged item is a folder.
std::optional<DropSpot> sidebar_spot(TwSidebar* sidebar, std::span<const std::string> snapshot_roots, double y) {
  const SidebarDropSpot spot = sidebar_drop_spot_at(sidebar, !current_item_drag().has_non_folder, y);
  if (const auto* into = std::get_if<drop_spot::Into>(&spot)) {
    std::optional<DropSpot> place = place_drop_spot(snapshot_roots, into->address);
    if (place) place->sidebar_name = sidebar_entry_name(sidebar, into->row);
    return place;
  }
  DropSpot out;
  if (const auto* mount = std::get_if<drop_spot::Mount>(&spot)) {
    out.volume = mount->volume;
    out.sidebar_name = sidebar_entry_name(sidebar, mount->row);
    return out;
  }
  if (const auto* before = std::get_if<drop_spot::Before>(&spot)) {
    out.pin = before->address;
    out.hint = translate("Pin to Quick access");
    return out;
  }
  return std::nullopt;
}

// The pane whose items view takes a drop at `widget` (the pane itself or inside it).
TwFolderPane* pane_of_drop_widget(BrowserWindow& window, GtkWidget* widget) {
  for (TwFolderPane* pane : window.panes())
    if (GTK_WIDGET(pane) == widget || gtk_widget_is_ancestor(widget, GTK_WIDGET(pane))) return pane;
  return nullptr;
}

// The cell of the item whose row holds `picked` in `pane`'s items view, with its position: in
// a list the row's padding around a cell is the row's item, as it is for clicks.
std::optional<std::pair<Ref<GtkWidget>, std::uint32_t>> cell_under(TwFolderPane* pane, const CellOwners& owners,
                                                                   GtkWidget* picked) {
  GtkWidget* view = picked != nullptr ? FolderPane::of(pane).items_view() : nullptr;
  if (view == nullptr || !gtk_widget_is_ancestor(picked, view)) return std::nullopt;
  return owners.cell_at_pick(view, picked);
}

std::optional<std::pair<Ref<GtkWidget>, std::uint32_t>> item_cell_under(TwFolderPane* pane, const CellOwners& owners,
                                                                        GtkWidget* picked) {
  if (auto at = owners.cell_at_widget(picked)) return at;
  return cell_under(pane, owners, picked);
}

// The item under the pointer in the pane's items view at `widget`, `picked` what lies there.
std::optional<Entry> item_under(BrowserWindow& window, GtkWidget* widget, GtkWidget* picked) {
  if (std::optional<Entry> entry = item_at_picked(widget, picked)) return entry;
  TwFolderPane* pane = picked != nullptr ? pane_of_drop_widget(window, widget) : nullptr;
  std::shared_ptr<CellOwners> owners = pane != nullptr ? FolderPaneWidget::cell_owners(pane) : nullptr;
  if (!owners) return std::nullopt;
  auto under = cell_under(pane, *owners, picked);
  return under ? item_at_picked(under->first.get(), under->first.get()) : std::nullopt;
}

// The shown folder's background takes drops only while the active tab lists it: not before its
// navigation has started a listing, not on a page of other content, not during a folder search.
bool background_takes_drops(BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  if (tab == nullptr || tab->load.state == TabLoadState::NeverListed) return false;
  TwFolderPane* pane = active_pane(window);
  return pane != nullptr && FolderPane::of(pane).state() != PaneState::Landing && !search_active(window);
}

// The spot of a pane's items view with `under` the item under the pointer.
std::optional<DropSpot> pane_items_spot(BrowserWindow& window, std::span<const std::string> snapshot_roots,
                                        GtkWidget* widget, std::optional<Entry> under) {
  // A running operation takes no drop anywhere.
  if (window.file_operations_running()) return std::nullopt;
  std::string shown;
  for (TwFolderPane* pane : window.panes())
    if (GTK_WIDGET(pane) == widget || gtk_widget_is_ancestor(widget, GTK_WIDGET(pane)))
      shown = FolderPane::of(pane).listed_address();
  if (shown.empty()) shown = window.current_location();
  // A dragged item is no spot of its own: the folder behind it is.
  if (under && dragged_uris_contains(under->uri)) under.reset();
  // A program under the pointer takes the items once its probe has answered.
  if (under && !(under->is_dir && !under->is_virtual))
    if (std::optional<DropProgram> program = program_drop_target(window, *under))
      return DropSpot{under->uri, {}, false, std::move(program)};
  return items_drop_spot(snapshot_roots, shown, under, background_takes_drops(window));
}

std::optional<DropSpot> spot_at(BrowserWindow& window, std::span<const std::string> snapshot_roots,
                                DropTargetKind kind, GtkWidget* widget, double x, double y) {
  if (widget == nullptr || window.file_operations_running()) return std::nullopt;
  const BrowserWindowParts& parts = window.parts();
  // The sidebar's list, the crumbs, the tabs, the tree's rows and the hover list's rows say
  // which place lies under the pointer.
  if (kind == DropTargetKind::FolderTree) {
    TwFolderTree* tree = window_folder_tree(window);
    if (tree == nullptr) return std::nullopt;
    const auto row = tree_row_at(tree, widget, x, y);
    return place_drop_spot(snapshot_roots, row ? row->address : std::nullopt);
  }
  if (kind == DropTargetKind::CrumbMenu) return place_drop_spot(snapshot_roots, hover_list_folder(window, y));
  if (kind == DropTargetKind::Sidebar)
    return parts.sidebar != nullptr ? sidebar_spot(parts.sidebar, snapshot_roots, y) : std::nullopt;
  if (kind == DropTargetKind::AddressBar)
    return parts.address_bar != nullptr
               ? place_drop_spot(snapshot_roots, AddressBar::crumb_address_at(parts.address_bar, x, y))
               : std::nullopt;
  if (kind == DropTargetKind::TabStrip) {
    if (parts.tab_strip == nullptr) return std::nullopt;
    const auto tab = TabStrip::tab_at(parts.tab_strip, x, y);
    if (!tab) return DropSpot{{}, {}, true};
    std::optional<DropSpot> spot = place_drop_spot(snapshot_roots, std::optional<std::string>(tab->address));
    if (spot) spot->tab = tab->id;
    return spot;
  }
  if (kind != DropTargetKind::ItemView) return std::nullopt;
  return pane_items_spot(window, snapshot_roots, widget,
                         item_under(window, widget, gtk_widget_pick(widget, x, y, GTK_PICK_DEFAULT)));
}

}  // namespace

std::optional<DropSpot> drop_target_spot(BrowserWindow& window, DropTargetKind kind, GtkWidget* widget, double x,
                                         double y) {
  return spot_at(window, window_snapshot_sources(window), kind, widget, x, y);
}

namespace {

// The folder under the pointer that a drop goes into shows it; elsewhere no row does. `picked`
// is what lies under the pointer in `widget`, `under` its item.
void highlight_items_drop_row(BrowserWindow& window, GtkWidget* widget, const std::optional<DropSpot>& spot,
                              GtkWidget* picked, const std::optional<Entry>& under) {
  for (TwFolderPane* pane : window.panes()) {
    std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
    if (!owners) continue;
    std::optional<std::pair<Ref<GtkWidget>, std::uint32_t>> cell;
    if (spot && widget != nullptr && pane == pane_of_drop_widget(window, widget))
      if (picked != nullptr && under && !spot->background) cell = item_cell_under(pane, *owners, picked);
    owners->set_drop_row(cell.has_value(), cell ? cell->second : 0, cell ? cell->first.get() : nullptr);
  }
}

// The marks of a pane's items view: the row, the background and the pane's hint.
void highlight_items(BrowserWindow& window, GtkWidget* widget, const std::optional<DropSpot>& spot, GtkWidget* picked,
                     const std::optional<Entry>& under) {
  highlight_items_drop_row(window, widget, spot, picked, under);
  TwFolderPane* hovered = widget != nullptr ? pane_of_drop_widget(window, widget) : nullptr;
  for (TwFolderPane* pane : window.panes()) {
    FolderPane& p = FolderPane::of(pane);
    GtkWidget* empty = p.empty_area();
    GtkWidget* view = p.active_view_widget();
    GtkWidget* surface = p.state() == PaneState::Empty ? empty : view;
    const bool marked = spot && spot->background && pane == hovered;
    if (empty != nullptr) {
      if (marked && empty == surface) gtk_widget_add_css_class(empty, "file-drop-active");
      else gtk_widget_remove_css_class(empty, "file-drop-active");
    }
    // The view's mark is a layer over it, so the view's rows keep their styles.
    p.set_view_drop_mark(marked && view != nullptr && view == surface);
  }
  show_pane_drag_hint(window, spot && spot->program ? std::optional<std::string>(translate_format(
                                                         "Open with {name}", {{"name", spot->program->name}}))
                                                   : std::nullopt);
}

}  // namespace

namespace {

// The pane column the pointer is in becomes the active side, so the drop goes where it points.
void activate_hovered_side(BrowserWindow& window, GtkWidget* widget) {
  const BrowserWindowParts& parts = window.parts();
  const auto inside = [widget](GtkStack* stack) {
    return stack != nullptr && (widget == GTK_WIDGET(stack) || gtk_widget_is_ancestor(widget, GTK_WIDGET(stack)));
  };
  std::optional<BrowserWindow::PaneSide> side;
  if (inside(parts.start_pane_stack)) side = BrowserWindow::PaneSide::Start;
  else if (inside(parts.end_pane_stack)) side = BrowserWindow::PaneSide::End;
  // Only a change of side: activating refreshes the commands, too much for every motion.
  if (side && *side != window.active_side()) window.activate_pane_side(*side);
}

// Over a read-only archive folder the refusal says why, once per drop.
void say_archive_is_read_only(BrowserWindow& window, GdkDrop* drop) {
  const std::string address = window.current_location();
  if (!address.starts_with("tw-zip:") || archive_folder_accepts_changes(address) || drop_carries_zip_copies(drop)) return;
  static constexpr const char* kKey = "tw-read-only-archive-drop";
  auto* told = static_cast<WeakObject<GdkDrop>*>(g_object_get_data(G_OBJECT(window.widget()), kKey));
  if (told == nullptr) {
    told = new WeakObject<GdkDrop>;
    g_object_set_data_full(G_OBJECT(window.widget()), kKey, told, +[](gpointer p) { delete static_cast<WeakObject<GdkDrop>*>(p); });
  }
  if (told->lock().get() == drop) return;
  *told = WeakObject<GdkDrop>(drop);
  window.show_toast(translate("An archive is read-only. Extract it to add items."));
}

}  // namespace

GdkDragAction drop_target_motion(BrowserWindow& window, DropTargetKind kind, GtkWidget* widget, GdkDrop* drop,
                                     double x, double y) {
  if (kind == DropTargetKind::ItemView && widget != nullptr) activate_hovered_side(window, widget);
  // Over any other place that takes drops, the crumbs' subfolder menu has had its turn.
  if (kind == DropTargetKind::ItemView || kind == DropTargetKind::TabStrip || kind == DropTargetKind::Sidebar ||
      kind == DropTargetKind::FolderTree)
    crumb_drag_motion_elsewhere(window);
  // Read once for the whole motion: the tree's mark and the spot both ask.
  const std::vector<std::string> snapshot_roots = window_snapshot_sources(window);
  // A collapsed section heading opens when a drag rests on it.
  if (kind == DropTargetKind::Sidebar && window.parts().sidebar != nullptr)
    Sidebar::section_drag_hover(window.parts().sidebar, true, y);
  if (kind == DropTargetKind::FolderTree) {
    // The row under the pointer shows that it takes the drop; resting on a collapsed one opens it.
    if (TwFolderTree* tree = window_folder_tree(window)) {
      const auto row = tree_row_at(tree, widget, x, y);
      const bool takes = row && place_drop_spot(snapshot_roots, row->address).has_value();
      FolderTree::highlight_drop_row(tree, takes, row ? row->position : 0);
      FolderTree::drag_hover(tree, row.has_value(), row ? row->position : 0);
    }
  }
  // Lists scroll while the pointer rests near their edges, whatever lies under it; a pane
  // takes drops around its items view, so its scroller lies inside it.
  if (kind == DropTargetKind::ItemView) {
    TwFolderPane* pane = pane_of_drop_widget(window, widget);
    GtkWidget* view = pane != nullptr ? FolderPane::of(pane).items_view() : nullptr;
    GtkWidget* scroller = view != nullptr ? gtk_widget_get_ancestor(view, GTK_TYPE_SCROLLED_WINDOW) : nullptr;
    if (scroller != nullptr && gtk_widget_is_ancestor(scroller, GTK_WIDGET(pane)))
      autoscroll_step(window, widget, y, scroller);
  } else if (kind == DropTargetKind::Sidebar || kind == DropTargetKind::FolderTree) {
    autoscroll_step(window, widget, y);
  }
  std::optional<DropSpot> spot;
  if (kind == DropTargetKind::ItemView && widget != nullptr) {
    // One pick serves the spot and its marks: over many items it is most of a motion's cost.
    GtkWidget* picked = gtk_widget_pick(widget, x, y, GTK_PICK_DEFAULT);
    const std::optional<Entry> under = item_under(window, widget, picked);
    spot = pane_items_spot(window, snapshot_roots, widget, under);
    highlight_items(window, widget, spot, picked, under);
  } else {
    spot = spot_at(window, snapshot_roots, kind, widget, x, y);
    drop_target_highlight(window, kind, widget, spot, x, y);
  }
  if (!spot) {
    if (kind == DropTargetKind::ItemView) say_archive_is_read_only(window, drop);
    update_drop_hint(window, std::nullopt, drop, DropActionCode::Refuse);
    return GdkDragAction(0);
  }
  const DropActionCode code = choose_drop_action(window, drop);
  update_drop_hint(window, spot, drop, code);
  return answered_drag_action(code, gdk_drop_get_actions(drop));
}

void show_pane_drag_hint(BrowserWindow& window, const std::optional<std::string>& text) {
  TwFolderPane* active = active_pane(window);
  for (TwFolderPane* pane : window.panes()) {
    GtkLabel* label = FolderPane::of(pane).drag_hint();
    if (label == nullptr) continue;
    const bool shown = text && pane == active;
    if (shown) gtk_label_set_text(label, text->c_str());
    gtk_widget_set_visible(GTK_WIDGET(label), shown);
  }
}

void highlight_drop_crumb(TwAddressBar* bar, const std::optional<std::string>& address) {
  if (bar == nullptr) return;
  for (GtkWidget* crumb : AddressBar::crumb_buttons(bar)) {
    GVariant* target = gtk_actionable_get_action_target_value(GTK_ACTIONABLE(crumb));
    const bool marked = address && target != nullptr && g_variant_is_of_type(target, G_VARIANT_TYPE_STRING) &&
                        *address == g_variant_get_string(target, nullptr);
    if (marked) gtk_widget_add_css_class(crumb, "file-drop-active");
    else gtk_widget_remove_css_class(crumb, "file-drop-active");
  }
}

namespace {

// The tab a drag hovers and the timer that shows it.
struct TabSwitch {
  std::uint64_t tab = 0;
  guint timer = 0;
};

TabSwitch& tab_switch_of(BrowserWindow& window) {
  static constexpr const char* kKey = "tw-drop-tab-switch";
  auto* state = static_cast<TabSwitch*>(g_object_get_data(G_OBJECT(window.widget()), kKey));
  if (state == nullptr) {
    state = new TabSwitch;
    g_object_set_data_full(G_OBJECT(window.widget()), kKey, state, +[](gpointer p) {
      auto* s = static_cast<TabSwitch*>(p);
      if (s->timer != 0) g_source_remove(s->timer);
      delete s;
    });
  }
  return *state;
}

void highlight_drop_tab(BrowserWindow& window, const std::optional<std::uint64_t>& tab) {
  if (TwTabStrip* strip = window.parts().tab_strip) TabStrip::set_file_drop_mark(strip, tab.has_value(), tab.value_or(0));
  TabSwitch& state = tab_switch_of(window);
  if (state.timer != 0 && tab == state.tab) return;
  if (state.timer != 0) g_source_remove(std::exchange(state.timer, 0));
  if (!tab) return;
  state.tab = *tab;
  struct Switch {
    WeakObject<TwBrowserWindow> window;
    std::uint64_t tab;
  };
  state.timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kTabSwitchDelayMs,
      [](gpointer data) -> gboolean {
        auto* to = static_cast<Switch*>(data);
        Ref<TwBrowserWindow> w = to->window.lock();
        if (!w) {
          g_debug("Failed to upgrade `window`");
          return G_SOURCE_REMOVE;
        }
        BrowserWindow& browser = BrowserWindow::of(w.get());
        tab_switch_of(browser).timer = 0;
        select_tab(browser, to->tab);
        return G_SOURCE_REMOVE;
      },
      new Switch{WeakObject<TwBrowserWindow>(window.widget()), *tab}, [](gpointer data) { delete static_cast<Switch*>(data); });
}

}  // namespace

void drop_target_highlight(BrowserWindow& window, DropTargetKind kind, GtkWidget* widget,
                           const std::optional<DropSpot>& spot, double x, double y) {
  if (kind == DropTargetKind::AddressBar)
    return highlight_drop_crumb(window.parts().address_bar,
                                spot ? std::optional<std::string>(spot->destination) : std::nullopt);
  if (kind == DropTargetKind::TabStrip) return highlight_drop_tab(window, spot ? spot->tab : std::nullopt);
  if (kind == DropTargetKind::CrumbMenu) {
    if (TwMenuPopover* menu = crumb_drop_menu(window)) {
      GVariant* target = spot ? g_variant_ref_sink(g_variant_new_string(spot->destination.c_str())) : nullptr;
      MenuPopover::of(menu).mark_rows_with_target(target, "file-drop-active");
      if (target != nullptr) g_variant_unref(target);
    }
    return;
  }
  if (kind == DropTargetKind::ItemView) {
    GtkWidget* picked = widget != nullptr && spot ? gtk_widget_pick(widget, x, y, GTK_PICK_DEFAULT) : nullptr;
    return highlight_items(window, widget, spot, picked, item_under(window, widget, picked));
  }
  if (kind == DropTargetKind::Sidebar) {
    if (TwSidebar* sidebar = window.parts().sidebar) {
      std::optional<SidebarDropSpot> marked;
      if (spot) marked = sidebar_drop_spot_at(sidebar, !current_item_drag().has_non_folder, y);
      highlight_sidebar_drop_spot(sidebar, marked);
    }
    show_pane_drag_hint(window, spot && spot->pin ? std::optional<std::string>(spot->hint) : std::nullopt);
  }
}

void drop_target_label(BrowserWindow& window, DropTargetKind kind, const std::optional<std::string>& hint) {
  if (!hint && (kind == DropTargetKind::ItemView || kind == DropTargetKind::Sidebar || kind == DropTargetKind::AddressBar ||
                kind == DropTargetKind::TabStrip || kind == DropTargetKind::CrumbMenu))
    drop_target_highlight(window, kind, nullptr, std::nullopt, 0, 0);
  if (kind != DropTargetKind::FolderTree || hint) return;
  if (TwFolderTree* tree = window_folder_tree(window)) {
    FolderTree::highlight_drop_row(tree, false, 0);
    FolderTree::drag_hover(tree, false, 0);
  }
}

namespace {

struct DropRead {
  WeakObject<TwBrowserWindow> window;
  Ref<GdkDrop> drop;
  DropSpot spot;
  DropActionCode code;
  std::string active_at_drop;  // the active tab's location when the drop arrived
};

}  // namespace

std::vector<std::string> dropped_uris(const GValue* value) { return dragged_items_of(value); }

namespace {

// Copy first, then move, then link; copy when nothing is offered.
GdkDragAction preferred_drop_action(GdkDragAction offered) {
  for (GdkDragAction one : {GDK_ACTION_COPY, GDK_ACTION_MOVE, GDK_ACTION_LINK})
    if ((offered & one) != 0) return one;
  return GDK_ACTION_COPY;
}

// The last stretch once the items are read (the GDK drop is finished by now).
void finish_item_drop(BrowserWindow& window, const std::string& active_at_drop,
                      DroppedItems items, const DropDestination& destination,
                      DropActionCode code) {
  if (!items) return window.show_toast(drop_refusal_text(items.error()));
  // Copies of archive members may take long: a window that went elsewhere meanwhile refuses.
  if (window.current_location() != active_at_drop)
    return window.show_toast(drop_refusal_text(DropRefusal::DestinationChanged));
  // A sidebar drive without a mount is mounted first.
  mount_then_drop_task(window, std::move(*items), destination, code);
}

// The dropped addresses have arrived, or a refusal.
void dropped_items_arrived(std::unique_ptr<DropRead> read, DroppedItems items) {
  Ref<TwBrowserWindow> alive = read->window.lock();
  if (!alive) return g_debug("Failed to upgrade `window`");
  BrowserWindow& w = BrowserWindow::of(alive.get());
  DropDestination destination = drop_destination_of_spot(read->spot);
  destination.from_other_program = gdk_drop_get_drag(read->drop.get()) == nullptr;
  if (!items || read->code != DropActionCode::ByDefault || destination.kind != DropDestination::Kind::Folder) {
    const DropActionCode code = read->code == DropActionCode::ByDefault ? DropActionCode::Copy : read->code;
    return finish_item_drop(w, read->active_at_drop, std::move(items), destination, code);
  }
  std::vector<std::string> dragged = *items;
  default_drop_action(w, read->code, std::move(dragged), destination.address,
                      [active = read->active_at_drop, uris = std::move(*items), destination](
                          BrowserWindow& window, DropActionCode code) mutable {
                        finish_item_drop(window, active, std::move(uris), destination, code);
                      });
}

struct FileListRead {
  std::unique_ptr<DropRead> read;
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  std::unique_ptr<DropReadLimit> limit;
};

DropReadClock*& drop_read_clock() {
  static DropReadClock* clock = nullptr;
  return clock;
}

}  // namespace

DropReadLimit::DropReadLimit(GCancellable* cancellable) : cancellable_(Ref<GCancellable>::share(cancellable)) {
  auto expire = +[](gpointer c) { g_cancellable_cancel(static_cast<GCancellable*>(c)); };
  if (DropReadClock* clock = drop_read_clock()) timer_ = clock->arm(kDropReadLimitMs, expire, cancellable_.get());
  else timer_ = g_timeout_add_once(kDropReadLimitMs, expire, cancellable_.get());
}

DropReadLimit::~DropReadLimit() {
  // A limit that fired is gone already.
  if (g_cancellable_is_cancelled(cancellable_.get())) return;
  if (DropReadClock* clock = drop_read_clock()) clock->disarm(timer_);
  else g_source_remove(timer_);
}

void set_drop_read_clock(DropReadClock* clock) { drop_read_clock() = clock; }

void read_dropped_items_task(BrowserWindow& window, GdkDrop* drop, DropSpot spot, DropActionCode code) {
  auto read = std::make_unique<DropRead>(DropRead{WeakObject<TwBrowserWindow>(window.widget()), Ref<GdkDrop>::share(drop),
                                                  std::move(spot), code, window.current_location()});
  const GdkDragAction preferred = preferred_drop_action(gdk_drop_get_actions(drop));
  // Members of an archive dragged here arrive as their copies, made once for the whole drag;
  // the source does not wait for them.
  if (TwZipDragContent* zip = zip_drag_content_of_drop(drop)) {
    gdk_drop_finish(drop, preferred);
    return await_zip_copies(zip, [read = std::move(read)](CopyOutResult result) mutable {
      if (result.kind == CopyOutResult::Kind::Cancelled) return;
      if (result.kind == CopyOutResult::Kind::Copies) return dropped_items_arrived(std::move(read), std::move(result.uris));
      dropped_items_arrived(std::move(read), std::unexpected(DropRefused{DropRefusal::Failed, result.failure}));
    });
  }
  // Drags of this process hand their addresses over as they are; others as a file list, read
  // for at most ten seconds.
  if (std::optional<std::vector<std::string>> own = own_drag_items(drop)) {
    if (own->empty()) {
      gdk_drop_finish(drop, GdkDragAction(0));
      return dropped_items_arrived(std::move(read), std::unexpected(DropRefusal::EmptyOrTooLarge));
    }
    gdk_drop_finish(drop, preferred);
    return dropped_items_arrived(std::move(read), std::move(*own));
  }
  GdkContentFormats* formats = gdk_drop_get_formats(drop);
  const GType type = gdk_content_formats_contain_gtype(formats, dragged_items_get_type()) ? dragged_items_get_type()
                                                                                        : GDK_TYPE_FILE_LIST;
  auto state = new FileListRead{std::move(read)};
  state->limit = std::make_unique<DropReadLimit>(state->cancellable.get());
  gdk_drop_read_value_async(
      drop, type, G_PRIORITY_DEFAULT, state->cancellable.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<FileListRead> state(static_cast<FileListRead*>(data));
        // The read's result holds the file list: thousands of files are let go in the next
        // turn, once this one has started the transfer, not before it.
        g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer read) { g_object_unref(read); return G_SOURCE_REMOVE; },
                        g_object_ref(result), nullptr);
        state->limit.reset();
        const GValue* value = gdk_drop_read_value_finish(GDK_DROP(source), result, nullptr);
        std::vector<std::string> uris = value != nullptr ? dropped_uris(value) : std::vector<std::string>{};
        GdkDrop* drop = state->read->drop.get();
        if (uris.empty()) {
          gdk_drop_finish(drop, GdkDragAction(0));
          return dropped_items_arrived(std::move(state->read), std::unexpected(DropRefusal::EmptyOrTooLarge));
        }
        gdk_drop_finish(drop, preferred_drop_action(gdk_drop_get_actions(drop)));
        dropped_items_arrived(std::move(state->read), std::move(uris));
      },
      state);
}

namespace {

// The dropped addresses are asked about one after the other, so the tabs keep the drop's order.
struct DroppedFolders {
  WeakObject<TwBrowserWindow> window;
  std::vector<std::string> uris;
  std::size_t next = 0;
  bool from_other_program = false;
  std::vector<std::string> folders;  // found, held back for the question
};

void open_found_folders(std::unique_ptr<DroppedFolders> found) {
  Ref<TwBrowserWindow> alive = found->window.lock();
  if (!alive) return g_debug("Failed to upgrade `window`");
  if (found->folders.empty()) return;
  BrowserWindow& window = BrowserWindow::of(alive.get());
  const std::size_t count = found->folders.size();
  confirm_open_several(window, count, [weak = found->window, folders = std::move(found->folders)] {
    if (Ref<TwBrowserWindow> w = weak.lock()) BrowserWindow::of(w.get()).open_locations(folders);
  });
}

void query_next_dropped(std::unique_ptr<DroppedFolders> found) {
  if (found->next == found->uris.size()) return open_found_folders(std::move(found));
  Ref<GFile> file = adopt(g_file_new_for_uri(found->uris[found->next].c_str()));
  g_file_query_info_async(
      file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<DroppedFolders> found(static_cast<DroppedFolders*>(data));
        // A failed query or a file is left out.
        Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, nullptr));
        if (info && g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY) {
          std::string folder = found->uris[found->next];
          Ref<TwBrowserWindow> alive = found->window.lock();
          if (!alive) return g_debug("Failed to upgrade `window`");
          // Each folder of our own drags opens as its answer comes; another program's flood of
          // folders is counted first and asked about.
          if (found->from_other_program) found->folders.push_back(std::move(folder));
          else BrowserWindow::of(alive.get()).open_locations({folder});
        }
        ++found->next;
        query_next_dropped(std::move(found));
      },
      found.release());
}

}  // namespace

void open_dropped_folders_task(BrowserWindow& window, std::vector<std::string> uris, bool from_other_program) {
  query_next_dropped(std::make_unique<DroppedFolders>(
      DroppedFolders{WeakObject<TwBrowserWindow>(window.widget()), std::move(uris), 0, from_other_program, {}}));
}


}  // namespace tw
