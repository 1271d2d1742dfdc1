// The browser window: tabs over folders and the program's own pages. It grows its parts as
// they are built; for now it is the application window that everything else attaches to.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_BROWSER_WINDOW (tw_browser_window_get_type())
G_DECLARE_FINAL_TYPE(TwBrowserWindow, tw_browser_window, TW, BROWSER_WINDOW, GtkApplicationWindow)
G_END_DECLS

namespace tw {

struct BrowserWindowParts {
  GtkBox* content = nullptr;
};

class BrowserWindow {
 public:
  // The only constructor of a browser window.
  static TwBrowserWindow* create(GtkApplication* application);

  static BrowserWindow& of(TwBrowserWindow* window);

  explicit BrowserWindow(TwBrowserWindow* window) : window_(window) {}
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;

  TwBrowserWindow* widget() const { return window_; }
  const BrowserWindowParts& parts() const;

 private:
  TwBrowserWindow* window_;  // not owned: the widget owns this object
};

}  // namespace tw
