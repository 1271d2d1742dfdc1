// What the modules below the window ask of browser windows: the window module stands above
// them, so it hands them these calls (install_browser_window_calls, done by the application
// before it builds its context and by every browser window class). Main thread only.
#pragma once

#include <optional>
#include <string>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _TwAppContext TwAppContext;
typedef struct _TwBrowserWindow TwBrowserWindow;

namespace tw {

struct BrowserWindowCalls {
  // A new window of the application with the context, not shown yet.
  TwBrowserWindow* (*create)(GtkApplication* application, TwAppContext* context) = nullptr;
  // The window as a browser window, or null for any other window.
  TwBrowserWindow* (*from)(GtkWindow* window) = nullptr;
  TwAppContext* (*context)(TwBrowserWindow* window) = nullptr;
  void (*show_toast)(TwBrowserWindow* window, const std::string& text) = nullptr;
  // A message for the user when the address could not be opened.
  std::optional<std::string> (*navigate_to)(TwBrowserWindow* window, const std::string& address) = nullptr;
  // Opens the second pane of a window that was just built.
  void (*begin_split)(TwBrowserWindow* window) = nullptr;
  bool (*serves_file_chooser)(TwBrowserWindow* window) = nullptr;
  void (*show_window_menu)(TwBrowserWindow* window) = nullptr;
  void (*present_restored)(TwBrowserWindow* window) = nullptr;
  // Builds the windows of session.json in the folder; the first one, or null.
  TwBrowserWindow* (*restore_last_session)(GtkApplication* application, TwAppContext* context,
                                           const std::string& config_folder) = nullptr;
};

void set_browser_window_calls(const BrowserWindowCalls& calls);
// The calls; a program fault before the window module gave them.
const BrowserWindowCalls& browser_window_calls();

// The window as a browser window, or null; null for every window before the calls are given
// (no browser window exists then).
TwBrowserWindow* as_browser_window(GtkWindow* window);
// Shows the text in the window's toast.
void show_window_toast(TwBrowserWindow* window, const std::string& text);

}  // namespace tw
