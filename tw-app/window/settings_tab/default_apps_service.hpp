// The Default apps page's way to the process's desktop integration hub: the folder and ZIP
// handlers and Show in folder change through the hub; Open and Save dialogs and the launch
// shortcut cannot be switched from here yet. The status is read step by step: handlers, Show in
// folder and its owner, then Super+E.
#pragma once

#include <memory>

#include "tw-app/settings_page/default_apps_status.hpp"

typedef struct _TwDesktopIntegration TwDesktopIntegration;

namespace tw {

[[nodiscard]] std::shared_ptr<DefaultAppsService> hub_default_apps_service(TwDesktopIntegration* hub);

}  // namespace tw
