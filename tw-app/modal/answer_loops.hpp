#pragma once
// Answer loops of the dialogs that the browser window's commands open (network places, tab
// sessions, drives): wait for an answer, act on it, wait again, end on the empty answer.

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/dialog/window.hpp"

namespace tw {

// The "Type" drop-down of a network location form, by position.
enum class NetworkLocationType { WindowsShare = 0, Ssh, Ftp, Ftps, WebDav, SecureWebDav, Nfs };
NetworkLocationType network_location_type(guint position);  // beyond 6 counts as 0
const char* network_location_scheme(NetworkLocationType type);

// The address typed into a network location form. The user name is percent-encoded so that
// it can never change the host, and a port must be a whole number from 1 to 65535; a bad port
// gives the sentence to show in the dialog's error line.
std::expected<std::string, std::string> network_location_address(guint type,
                                                                  std::string_view folder,
                                                                  std::string_view port,
                                                                  std::string_view user);

struct ConnectionRequest {
    std::string address;
    std::string display_name;
    std::optional<std::string> drive_label;
    bool temporary = true;
    bool different_credentials = false;
};

// Runs `on_answer` for every answer index until the dialog gives the empty answer.
void run_answer_loop(TwDialog* dialog, std::function<void(unsigned index)> on_answer);

// Hands a connection request to the window (the window starts it as the dialog's busy task).
using ConnectNetworkLocation =
    std::function<void(GtkWindow* window, TwDialog* dialog, const ConnectionRequest& request)>;

struct MapDriveForm {
    GtkDropDown* drive = nullptr;
    GtkEntry* folder = nullptr;
    GtkCheckButton* save = nullptr;         // "Save in the sidebar · reconnect when opened"
    GtkCheckButton* credentials = nullptr;  // "Connect using different credentials"
    std::vector<std::string> drive_labels;  // the labels offered, by position
};
void run_map_network_drive_loop(TwDialog* dialog, GtkWindow* window, MapDriveForm form,
                                ConnectNetworkLocation connect);

struct NetworkLocationForm {
    GtkDropDown* type = nullptr;
    GtkEntry* folder = nullptr;
    GtkEntry* port = nullptr;
    GtkEntry* user = nullptr;
    GtkEntry* display_name = nullptr;
    GtkCheckButton* save = nullptr;
};
void run_network_location_loop(TwDialog* dialog, GtkWindow* window, NetworkLocationForm form,
                               ConnectNetworkLocation connect);

// "Disconnect this mount?": closes the dialog, then asks the window to unmount.
void run_disconnect_loop(TwDialog* dialog, GtkWindow* window, std::string mount_location,
                         std::function<void(GtkWindow*, const std::string&)> unmount);

// "Sign out of {host}?": closes the dialog, then hands the sign-out job on (the job runs when
// the shared volume monitor is ready).
struct SignOutJob {
    std::string host;
    bool keep_credentials;
    bool clear_cached_names;
};
void run_sign_out_loop(TwDialog* dialog, GtkWindow* window, std::string host,
                       GtkCheckButton* forget_credentials, GtkCheckButton* clear_names,
                       std::function<void(GtkWindow*, const SignOutJob&)> sign_out);

// "Rename {drive}": starts the rename as the dialog's busy task with "Renaming…".
void run_rename_drive_loop(TwDialog* dialog, GtkEntry* label,
                           std::function<BusyTask(const std::string& new_label)> rename);

// Session dialogs: each answer hands the entry's text (as typed) on while the window exists.
void run_session_loop(TwDialog* dialog, GtkWindow* window, GtkEntry* name,
                      std::function<void(GtkWindow*, TwDialog*, const std::string&)> act);

}  // namespace tw
