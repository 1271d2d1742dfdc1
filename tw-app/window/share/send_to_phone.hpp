// Sending the selected files to a paired phone through its phone service.
#pragma once

#include <string>
#include <vector>

#include "tw-core/integration/phone_link.hpp"

namespace tw {

class BrowserWindow;
class PhoneWatch;

// The phones the window offers: the one watch of its application context, started by the
// context's first window and kept for the context's life (a window without a context keeps
// its own).
PhoneWatch& window_phone_watch(BrowserWindow& window);

// Only local files (or files of a mounted share) go; refusals and failures are one toast.
void send_files_to_phone(BrowserWindow& window, std::vector<std::string> addresses, PhoneDevice phone);

}  // namespace tw
