// The Default apps page's way to the process's desktop integration hub.
// Hook: the hub's default handlers, Show in folder registration, dialog switch-over and launch
// shortcut are not reachable from here yet; the status reads what the desktop tells (the
// handlers through GIO, the FileManager1 owner) and the changes other than Test say they cannot
// be made.
#pragma once

#include <memory>

#include "tw-app/settings_page/default_apps_status.hpp"

typedef struct _TwDesktopIntegration TwDesktopIntegration;

namespace tw {

[[nodiscard]] std::shared_ptr<DefaultAppsService> hub_default_apps_service(TwDesktopIntegration* hub);

}  // namespace tw
