// A program started as a service shows nothing until its first call. While it waits, it makes
// ready what the first window of a process would otherwise make for itself (the window's type
// classes, the SVG loader of its icons, fonts, the heap its first frame fills), so that window
// costs what a later one does. Nothing is shown, no window is built and no answer changes. The
// work runs in small low-priority idle steps, so a call that comes meanwhile is served at once.
// Main thread only.
#pragma once

#include <gtk/gtk.h>

#include "tw-app/integration/desktop_integration.hpp"

namespace tw {

// Starts the steps once per process; they end early, releasing what they hold, once the
// application has a window.
void start_service_warm_up(GtkApplication* application);

// The same, once the hub's FileManager1 service owns its name (now, when it already does).
void start_service_warm_up_when_named(GtkApplication* application, TwDesktopIntegration* hub);

}  // namespace tw
