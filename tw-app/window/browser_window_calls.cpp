/*
 * Fills a BrowserWindowCalls table with small lambdas that forward to BrowserWindow, the split
 * view and the session restore, then installs the finished table with one call. The table keeps no
 * window or context itself: each entry is given what it works on as arguments.
 */
#include "tw-app/window/browser_window_calls.hpp"

#include "tw-app/app_context/browser_windows.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/navigation/show_requests.hpp"
#include "tw-app/window/session/session_restore.hpp"

namespace tw {

void install_browser_window_calls() {
  BrowserWindowCalls calls;
  // The unary plus turns a lambda without captures into a plain function pointer, so no entry can
  // carry state of its own.
  calls.create = +[](GtkApplication* application, TwAppContext* context) {
    return BrowserWindow::create(application, context);
  };
  calls.from = +[](GtkWindow* window) { return BrowserWindow::from(window); };
  calls.context = +[](TwBrowserWindow* window) { return BrowserWindow::of(window).context(); };
  calls.show_toast = +[](TwBrowserWindow* window, const std::string& text) {
    BrowserWindow::of(window).show_toast(text);
  };
  calls.navigate_to = +[](TwBrowserWindow* window, const std::string& address) {
    return BrowserWindow::of(window).navigate_to(address);
  };
  calls.begin_split = +[](TwBrowserWindow* window) {
    // The split view's message, when there is one, goes to the toast of the same window; the
    // caller gets nothing back.
    if (auto message = begin_split_view(window)) BrowserWindow::of(window).show_toast(*message);
  };
  calls.serves_file_chooser = +[](TwBrowserWindow* window) { return BrowserWindow::of(window).serves_file_chooser(); };
  calls.show_window_menu = +[](TwBrowserWindow* window) { BrowserWindow::of(window).show_window_menu(); };
  calls.present_restored = +[](TwBrowserWindow* window) { BrowserWindow::of(window).present_restored(); };
  calls.restore_last_session = +[](GtkApplication* application, TwAppContext* context,
                                   const std::string& config_folder) {
    return restore_last_session(application, context, config_folder);
  };
  set_browser_window_calls(calls);
}

}  // namespace tw
