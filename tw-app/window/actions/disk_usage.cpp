/*
 * Decides which addresses can be measured, builds the status bar's right-click menu and handles
 * the disk usage and folder size actions. Two routes stand side by side: the menu's
 * AnalyseDiskUsage item passes its address to local_path_for_tool for the external tool, while the
 * analyze handlers open DiskUsageWindow with an owner made from the browser window. The folder
 * size handlers differ just in the targets they give start_folder_size_scan. The handlers ending
 * in _of take their address from the call's parameter.
 */
#include "tw-app/window/actions/disk_usage.hpp"

#include <algorithm>
#include <cstdint>

#include "tw-app/disk_usage/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/theme/system.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/integration/disk_tools.hpp"
#include "tw-core/integration/terminal.hpp"

#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/places.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/delete_tasks.hpp"
#include "tw-app/window/folder_size_scan/folder_size_scan.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

bool disk_usage_supported(std::string_view address) {
  // Parsing comes first, so the Local fallback below is reached only by an address that parsed but
  // has no scheme. Text that does not parse is never taken for a local path.
  if (!parse_address(address)) return false;
  const auto scheme = address_scheme(address);
  const SchemeKind kind = scheme ? location_scheme_kind(scheme->scheme) : SchemeKind::Local;
  switch (kind) {
    case SchemeKind::Local:
    case SchemeKind::Device:
    case SchemeKind::Server:
      return true;
    case SchemeKind::Smb:
      // A server and a share have the same scheme kind, so the kind alone cannot settle this case.
      return !is_smb_server_address(address);
    // A scheme kind not listed above is refused, so a new kind stays unsupported until it gets a
    // case here.
    default:
      return false;
  }
}

std::vector<MenuItem> status_bar_menu_items(std::string_view address, bool analyser_available) {
  std::vector<MenuItem> items;
  if (!address.starts_with("file:") || !analyser_available) return items;
  auto file = Ref<GFile>::adopt(g_file_new_for_uri(std::string(address).c_str()));
  // The path is fetched only to learn whether there is one, since a file: address may still have
  // none. GLib allocates the string, so it is freed at once; the menu item carries the address
  // instead.
  gchar* path = g_file_get_path(file.get());
  if (path == nullptr) return items;
  g_free(path);
  MenuItem item = MenuItem::create(translate("Analyse disk usage"), "", WindowAction::AnalyseDiskUsage);
  // A string_view need not end in a null byte, which g_variant_new_string requires, hence the
  // std::string copy.
  item.target = MenuItem::make_parameter(g_variant_new_string(std::string(address).c_str()));
  items.push_back(std::move(item));
  return items;
}

void show_status_bar_menu(BrowserWindow& window, double x, double y) {
  const std::string address = window.current_location();
  if (address.empty()) return;
  const bool analyser = external_tool_available(DiskTool::DiskUsage, host_root_prefix(running_in_flatpak()));
  const auto items = status_bar_menu_items(address, analyser);
  if (items.empty()) return;
  GtkWidget* bar = GTK_WIDGET(window.parts().status_bar);
  if (bar == nullptr) return;
  // One menu, made the first time, serves every right click.
  TwMenuPopover* popover = MenuPopover::attached_to(bar, "status-bar-menu");
  MenuPopover::of(popover).set_items(items);
  // A popover points at a rectangle, so the click becomes one of 1 by 1. The coordinates are
  // doubles, and a plain cast of one outside int's range would be undefined.
  const GdkRectangle at{saturated_int(x), saturated_int(y), 1, 1};
  MenuPopover::of(popover).popup_at_rect(at, false);
}

void activate_analyse_disk_usage(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) local_path_for_tool(window, DiskTool::DiskUsage, *address);
}

namespace {

// The disk-usage window's item menu names its own item actions; the owner lends the popover
// and its delete command.
DiskUsageOwner disk_usage_owner(BrowserWindow& window) {
  DiskUsageOwner owner;
  owner.window = GTK_WINDOW(window.widget());
  // Captures nothing: the parent widget and the item arrive with each call, so the menu does not
  // depend on the browser window's lifetime.
  owner.item_menu = [](GtkWidget* parent, const std::string& location, bool is_folder, double x, double y) {
    using A = WindowAction;
    std::vector<MenuItem> items;
    const auto entry = [&](const char* text, const char* glyph, A action) {
      MenuItem item = MenuItem::create(translate(text), glyph, action);
      item.target = MenuItem::make_parameter(g_variant_new_string(location.c_str()));
      items.push_back(std::move(item));
    };
    // A folder gets five rows counting the separator, a file four, because only a folder can be
    // opened in a tab.
    if (is_folder) entry("Open in new tab", "OpenInNewTab", A::OpenTab);
    entry("Show in folder", "Folder", A::OpenFileLocationOf);
    entry("Move to Recycle Bin", "Delete", A::TrashFolder);
    items.push_back(MenuItem::make_separator());
    entry("Properties", "Repair", A::PropertiesOf);
    TwMenuPopover* popover = MenuPopover::attached_to(parent, "disk-usage-menu");
    MenuPopover::of(popover).set_items(std::move(items));
    MenuPopover::of(popover).popup_at_rect(GdkRectangle{saturated_int(x), saturated_int(y), 1, 1}, false);
  };
  // The owner is handed away and may outlast the browser window, so the command holds it weakly.
  // Once the window is gone nothing is deleted and done is not called.
  WeakObject<TwBrowserWindow> weak(window.widget());
  owner.trash = [weak](const std::string& location, std::function<void()> done) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    delete_items_task(BrowserWindow::of(alive.get()), {location}, std::move(done));
  };
  return owner;
}

void open_disk_usage(BrowserWindow& window, const std::string& address) {
  DiskUsageWindow::open(disk_usage_owner(window), address);
}

}  // namespace

void activate_analyze_disk_usage_of(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  // The setting and the address are tested here too, so an activation from anywhere is ignored
  // while the analyser is off. The null test must stay ahead of the dereference.
  if (!address || !window.preferences_snapshot().disk_usage_analyzer || !disk_usage_supported(*address)) return;
  open_disk_usage(window, *address);
}

void activate_analyze_disk_usage(BrowserWindow& window, const ActionCall&) {
  if (window.current_location().empty() || !window.preferences_snapshot().disk_usage_analyzer ||
      !disk_usage_supported(window.current_location()))
    return;
  open_disk_usage(window, window.current_location());
}

void activate_calculate_folder_size(BrowserWindow& window, const ActionCall&) {
  // The flag is the one difference from activate_calculate_folder_sizes, which passes false to the
  // same function.
  start_folder_size_scan(window, folder_size_targets(window, true));
}
void activate_calculate_folder_sizes(BrowserWindow& window, const ActionCall&) {
  start_folder_size_scan(window, folder_size_targets(window, false));
}
void activate_calculate_folder_size_of(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) start_folder_size_scan(window, {*address});
}
void activate_cancel_size_scan(BrowserWindow& window, const ActionCall&) { cancel_folder_size_scan(window); }

}  // namespace tw
