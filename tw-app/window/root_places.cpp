/*
 * Builds the list of top-level places and shows it in a popover under the address bar. The fixed
 * part of the list is put together at the click; the Desktop's subfolders are fetched through a
 * listing that calls back, and are added at the end before the popover opens. Choosing a row
 * closes the popover and sends the address to the window's go-to action. Window and anchor are
 * held weakly while the listing runs.
 */
#include "tw-app/window/root_places.hpp"

#include <gio/gio.h>

#include <memory>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tooltip_guard/tooltip_guard.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/crumb_menus.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/location/crumbs.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

constexpr const char* kListingKey = "tw-root-places-listing";

GtkWidget* root_place_row(const std::string& label) {
  GtkWidget* row = gtk_list_box_row_new();
  gtk_widget_set_size_request(row, -1, 32);
  GtkWidget* text = gtk_label_new(label.c_str());
  gtk_label_set_xalign(GTK_LABEL(text), 0);
  gtk_label_set_ellipsize(GTK_LABEL(text), PANGO_ELLIPSIZE_END);
  // A natural width of one character lets a long name be ellipsized to the width the popover
  // gives, instead of widening the whole list.
  gtk_label_set_max_width_chars(GTK_LABEL(text), 1);
  gtk_widget_set_hexpand(text, TRUE);
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), text);
  return row;
}

}  // namespace

// Only the first folder of kind 0 counts. When it is the home folder itself the result is empty,
// so the home folder's contents are not listed as if they were the Desktop's; without such a
// folder it is empty too.
std::optional<std::string> desktop_to_list(std::span<const KnownFolder> known, const std::string& home_path) {
  for (const KnownFolder& folder : known) {
    if (folder.kind != 0) continue;
    const std::string address = place_path_address(folder.path);
    if (same_place(address, place_path_address(home_path))) return std::nullopt;
    return address;
  }
  return std::nullopt;
}

// The order of the calls is the order on screen. The first entry leads to the given home address,
// while the entry named after the home folder leads to the folder itself, and the two may differ.
std::vector<RootPlace> root_places(const std::string& home_address, std::span<const KnownFolder> known,
                                   const std::string& home_path, std::span<const RootPlace> removable_drives) {
  std::vector<RootPlace> out;
  out.push_back({translate("Home"), home_address});
  out.push_back({translate("Gallery"), "tw:gallery"});
  // Desktop 0, Documents 2, Downloads 1, Music 4, Pictures 3, Videos 5.
  for (int kind : {0, 2, 1, 4, 3, 5})
    for (const KnownFolder& folder : known)
      if (folder.kind == kind) {
        out.push_back({folder.name, place_path_address(folder.path)});
        break;
      }
  if (gchar* base = g_path_get_basename(home_path.c_str())) {
    const std::string name = base;
    g_free(base);
    // A home path of "/" has the base name "/" and an empty one gives "."; neither makes a usable
    // label, so the entry is left out.
    if (!name.empty() && name != "/" && name != "." && name != "..") {
      // Every byte but letters, digits and "-._~/" is encoded.
      GLibPtr<char> escaped{g_uri_escape_string(home_path.c_str(), "/", FALSE)};
      GLibPtr<char> shown{g_utf8_make_valid(name.c_str(), -1)};
      out.push_back({shown.get(), std::string("file://") + escaped.get()});
    }
  }
  out.push_back({translate("This PC"), "tw:pc"});
  out.insert(out.end(), removable_drives.begin(), removable_drives.end());
  out.push_back({translate("Network"), "network:///"});
  out.push_back({translate("Recycle Bin"), "trash:///"});
  return out;
}

std::vector<RootPlace> removable_drive_places(std::span<const SidebarDrive> drives) {
  std::vector<RootPlace> out;
  for (const SidebarDrive& drive : drives) {
    // Phones, cameras and cloud drives are not drives one takes out; a volume not mounted has
    // nowhere to go.
    if (drive.kind == 1 || drive.kind == 2 || drive.address.empty()) continue;
    // One of the three is enough: a disc drive counts even if it reports neither eject nor stop,
    // while a fixed disk with none of them is left out.
    if (drive.can_eject || drive.can_stop || drive.optical) out.push_back({drive.name, drive.address});
  }
  return out;
}

// Ends in the finish function, either directly with no subfolders or when the listing delivers
// them. An anchor or window that has gone by then means no popover.
void show_root_places(BrowserWindow& window, GtkWidget* anchor) {
  TwAppContext* context = window.context();
  // g_error ends the process, so the context is not null below.
  if (context == nullptr) g_error("BrowserWindow::new sets the context");
  const std::string start = startup_address(window);
  std::vector<KnownFolder> known = AppContext::of(context).known_folders;
  const std::string home = g_get_home_dir();
  // The sidebar's own records of the monitor's drives.
  const std::vector<RootPlace> drives = removable_drive_places(monitor_drives());
  const bool hidden = bool_state(window, WindowAction::Hidden);
  const std::optional<std::string> desktop = desktop_to_list(known, home);
  auto finish = [weak = WeakObject<TwBrowserWindow>(window.widget()), weak_anchor = WeakObject<GtkWidget>(anchor),
                 places = root_places(start, known, home, drives)](std::vector<Subfolder> folders) mutable {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    Ref<GtkWidget> anchor = weak_anchor.lock();
    if (!anchor) return g_debug("Failed to upgrade `anchor`");
    // The Desktop's own folders close the list.
    for (Subfolder& folder : folders) places.push_back({std::move(folder.name), std::move(folder.address)});
    show_root_places_popover(BrowserWindow::of(alive.get()), anchor.get(), std::move(places));
  };
  if (!desktop) return finish({});
  // The Desktop's folders come from the crumb menus' listing; the newest click keeps its own.
  auto task = list_subfolders(*desktop, hidden, std::move(finish));
  // Setting the key again runs the destroy function on the previous listing, and the last one is
  // deleted with the window.
  g_object_set_data_full(G_OBJECT(window.widget()), kListingKey, task.release(),
                         +[](gpointer data) { delete static_cast<SubfolderListing*>(data); });
}

GtkPopover* show_root_places_popover(BrowserWindow& window, GtkWidget* anchor, std::vector<RootPlace> places) {
  GtkWidget* list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_BROWSE);
  gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list), TRUE);
  // Rows go in the same order as places, because the activation handler uses the row's index to
  // find the address.
  for (const RootPlace& place : places) gtk_list_box_append(GTK_LIST_BOX(list), root_place_row(place.label));
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  // Ten rows at their minimum height of 32 px fill the 320; a longer list scrolls.
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 320);
  gtk_widget_set_size_request(scroller, 214, -1);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list);
  GtkPopover* popover = GTK_POPOVER(gtk_popover_new());
  gtk_popover_set_has_arrow(popover, FALSE);
  gtk_popover_set_position(popover, GTK_POS_BOTTOM);
  gtk_widget_set_halign(GTK_WIDGET(popover), GTK_ALIGN_START);
  gtk_widget_add_css_class(GTK_WIDGET(popover), "tw-menu");
  gtk_widget_add_css_class(GTK_WIDGET(popover), "root-places");
  gtk_popover_set_child(popover, scroller);
  TooltipGuard::attach(popover);
  GtkWidget* bar = GTK_WIDGET(window.parts().address_bar);
  // The address bar is the parent, not the anchor, so the anchor's bounds are computed in the
  // bar's coordinates. If that fails, no rectangle is set and the popover points at the bar as a
  // whole.
  gtk_widget_set_parent(GTK_WIDGET(popover), bar);
  graphene_rect_t bounds;
  if (gtk_widget_compute_bounds(anchor, bar, &bounds)) {
    const GdkRectangle rect{saturated_int(bounds.origin.x), saturated_int(bounds.origin.y), saturated_int(bounds.size.width),
                            saturated_int(bounds.size.height)};
    gtk_popover_set_pointing_to(popover, &rect);
  }
  struct Rows {
    std::vector<RootPlace> places;
    // Weak, because the list that owns this record sits inside the popover; a strong reference
    // would make a cycle that keeps both alive.
    WeakObject<GtkPopover> popover;
    WeakObject<TwBrowserWindow> window;
  };
  g_signal_connect_data(list, "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer data) {
    auto* rows = static_cast<Rows*>(data);
    const int index = gtk_list_box_row_get_index(row);
    if (index < 0 || std::size_t(index) >= rows->places.size()) return;
    // Closing first is fine for the address read below: the popover is unparented only in a later
    // idle, so the record outlives this handler.
    if (Ref<GtkPopover> p = rows->popover.lock()) gtk_popover_popdown(p.get());
    if (Ref<TwBrowserWindow> w = rows->window.lock())
      gtk_widget_activate_action(GTK_WIDGET(w.get()), "win.go-to", "s", rows->places[std::size_t(index)].address.c_str());
  }), new Rows{std::move(places), WeakObject<GtkPopover>(popover), WeakObject<TwBrowserWindow>(window.widget())},
                        GClosureNotify(+[](gpointer data, GClosure*) { delete static_cast<Rows*>(data); }), GConnectFlags(0));
  // Unparented after the signal, not during it.
  g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* p, gpointer) {
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
      auto* widget = GTK_WIDGET(data);
      // The popover may already have lost its parent by the time the idle runs. The reference
      // taken when the idle was queued keeps the object valid until the unref.
      if (gtk_widget_get_parent(widget) != nullptr) gtk_widget_unparent(widget);
      g_object_unref(widget);
      return G_SOURCE_REMOVE;
    }, g_object_ref(p), nullptr);
  }), nullptr);
  gtk_popover_popup(popover);
  // Done after the popup, so that the focus lands in the open popover and the arrow keys start
  // from the first row.
  if (GtkListBoxRow* first = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 0)) {
    gtk_list_box_select_row(GTK_LIST_BOX(list), first);
    gtk_widget_grab_focus(GTK_WIDGET(first));
  }
  return popover;
}

}  // namespace tw
