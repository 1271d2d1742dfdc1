// Connecting to a network location that a dialog collected: check it, mount it with the
// window's prompts, make sure it is a folder, then hand it to the window to open and keep.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "tw-app/dialog/window.hpp"
#include "tw-app/modal/answer_loops.hpp"
#include "tw-app/network/window_network.hpp"

namespace tw {

// Told once the location is mounted, while the window and the dialog still exist: the address
// to open, its label (with the drive letter) and whether it is kept in the sidebar. It closes
// the dialog, or shows an error there with `Dialog::end_busy_with_error`.
using ConnectedFor = std::function<void(GtkWindow* window, TwDialog* dialog, const std::string& address,
                                        const std::string& label, bool keep)>;

// Runs as the dialog's busy task; a failure shows its sentence in the dialog, which gives its
// buttons back. Stopping the dialog cancels a pending mount.
void connect_network_location(GtkWindow* window, TwDialog* dialog, const ConnectionRequest& request,
                              std::shared_ptr<WindowNetwork> network, ConnectedFor connected);

}  // namespace tw
