// Connecting to a network location that a dialog collected: mount it, open it, keep it.
// Hook: network places and mounting will own this (sign-in, remembered credentials, drive
// letters as labels); this least form checks the share address, mounts it with the window's
// own mount operation and hands the window the address to open and keep.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "tw-app/dialog/window.hpp"
#include "tw-app/modal/answer_loops.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

// The mount operation of the address whose questions show over the window (the window's own prompts).
using MountOperationFor = std::function<Ref<GMountOperation>(GtkWindow* window, const std::string& address)>;

// Told once the location is mounted and the dialog closed, while the window still exists: the
// address to open, and the label to keep it under in the sidebar (none for a temporary one).
using ConnectedFor = std::function<void(GtkWindow* window, const std::string& address,
                                        const std::optional<std::string>& keep_as)>;

// Runs as the dialog's busy task: on success the dialog closes, on failure it shows the error
// and gives its buttons back.
void connect_network_location(GtkWindow* window, TwDialog* dialog, const ConnectionRequest& request,
                              MountOperationFor operation_for, ConnectedFor connected);

}  // namespace tw
