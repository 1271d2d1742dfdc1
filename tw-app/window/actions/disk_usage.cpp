#include "tw-app/window/actions/disk_usage.hpp"

#include <algorithm>
#include <cstdint>

#include "tw-app/theme/system.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/integration/disk_tools.hpp"
#include "tw-core/integration/terminal.hpp"

#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/places.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_size_scan/folder_size_scan.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

bool disk_usage_supported(std::string_view address) {
  if (!parse_address(address)) return false;
  const auto scheme = address_scheme(address);
  const SchemeKind kind = scheme ? location_scheme_kind(scheme->scheme) : SchemeKind::Local;
  switch (kind) {
    case SchemeKind::Local:
    case SchemeKind::Device:
    case SchemeKind::Server:
      return true;
    case SchemeKind::Smb:
      return !is_smb_server_address(address);
    default:
      return false;
  }
}

std::vector<MenuItem> status_bar_menu_items(std::string_view address, bool analyser_available) {
  std::vector<MenuItem> items;
  if (!address.starts_with("file:") || !analyser_available) return items;
  auto file = Ref<GFile>::adopt(g_file_new_for_uri(std::string(address).c_str()));
  gchar* path = g_file_get_path(file.get());
  if (path == nullptr) return items;
  g_free(path);
  MenuItem item = MenuItem::create(translate("Analyse disk usage"), "", WindowAction::AnalyseDiskUsage);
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
  const GdkRectangle at{saturated_int(x), saturated_int(y), 1, 1};
  MenuPopover::of(popover).popup_at_rect(at, false);
}

void activate_analyse_disk_usage(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) local_path_for_tool(window, DiskTool::DiskUsage, *address);
}

// The built-in disk usage window is a later part; until then the checks run and nothing opens.
void activate_analyze_disk_usage_of(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address || !window.preferences_snapshot().disk_usage_analyzer || !disk_usage_supported(*address)) return;
  action_not_yet_available(window, call);
}

void activate_analyze_disk_usage(BrowserWindow& window, const ActionCall& call) {
  if (window.current_location().empty() || !window.preferences_snapshot().disk_usage_analyzer ||
      !disk_usage_supported(window.current_location()))
    return;
  action_not_yet_available(window, call);
}

void activate_calculate_folder_size(BrowserWindow& window, const ActionCall&) {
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
