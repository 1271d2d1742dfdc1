// A program started as a service shows nothing until its first call. While it waits, it makes
// ready what the first window of a process would otherwise make for itself (the widget types of
// its interface files and their classes, the SVG loader of its icons, fonts, the heap its first
// frames fill), so that window costs less. Nothing is shown, no window is built and no answer
// changes. The work runs in small low-priority idle steps, so a call that comes meanwhile is
// served at once; what is safe off the main thread runs on a thread beside it. Main thread only.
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
