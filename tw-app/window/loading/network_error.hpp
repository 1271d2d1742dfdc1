// Failures of a load that the window answers with more than the pane's note page: the
// recognised network failures with their dialog, the access-denied message and the SFTP home.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/system_error/operation_error.hpp"

namespace tw {

struct NetworkErrorInfo {
  std::int32_t code = 0;
  std::string message;  // English
  friend bool operator==(const NetworkErrorInfo&, const NetworkErrorInfo&) = default;
};

[[nodiscard]] std::optional<NetworkErrorInfo> network_error_of(const ActionError& error);
[[nodiscard]] std::string network_error_details_text(const NetworkErrorInfo& info);
[[nodiscard]] std::string denied_location_message(std::string_view path);
// The first installed of the desktop's network settings programs.
[[nodiscard]] GAppInfo* network_settings_app();

// Both hold the window weakly and do nothing once it is gone.
void show_denied_location_dialog(GtkWindow* window, std::string location_title);
void show_network_error_dialog(GtkWindow* window, std::string location, NetworkErrorInfo info,
                               std::function<void(std::string)> toast);

[[nodiscard]] bool is_sftp_server_root(std::string_view address);
// The server's home folder for an SFTP server root, after it is mounted; nothing otherwise.
void resolve_sftp_home(std::string address, std::function<void(std::optional<std::string>)> done);

}  // namespace tw
