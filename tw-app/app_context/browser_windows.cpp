/*
 * Holds the process's one copy of the window module's function table and calls through it.
 * Fetching the table before it is set is a program fault, whereas the window cast then simply
 * answers null.
 */
#include "tw-app/app_context/browser_windows.hpp"

#include "tw-app/startup_trace/crash_log.hpp"

namespace tw {

namespace {

BrowserWindowCalls g_calls;
bool g_calls_set = false;

}  // namespace

void set_browser_window_calls(const BrowserWindowCalls& calls) {
  g_calls = calls;
  g_calls_set = true;
}

const BrowserWindowCalls& browser_window_calls() {
  if (!g_calls_set) program_fault("install_browser_window_calls runs before a browser window is asked for");
  return g_calls;
}

TwBrowserWindow* as_browser_window(GtkWindow* window) {
  if (!g_calls_set || window == nullptr) return nullptr;
  return g_calls.from(window);
}

void show_window_toast(TwBrowserWindow* window, const std::string& text) {
  browser_window_calls().show_toast(window, text);
}

}  // namespace tw
