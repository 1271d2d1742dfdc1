#include "tw-app/window/actions/disk_usage.hpp"

#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/places.hpp"
#include "tw-app/window/browser_window.hpp"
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

// The work of these belongs to parts of the window not built yet.
void activate_calculate_folder_size(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_calculate_folder_sizes(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_calculate_folder_size_of(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_cancel_size_scan(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
