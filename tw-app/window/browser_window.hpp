// The browser window: tabs over folders and the program's own pages. It grows its parts as
// they are built; for now it holds its context, a toast, its location and the flags that the
// application's start-up, requests and quit guard use.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/actions/window_action.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/settings/model/preferences.hpp"

G_BEGIN_DECLS
#define TW_TYPE_BROWSER_WINDOW (tw_browser_window_get_type())
G_DECLARE_FINAL_TYPE(TwBrowserWindow, tw_browser_window, TW, BROWSER_WINDOW, GtkApplicationWindow)
typedef struct _TwAppContext TwAppContext;
typedef struct _TwToast TwToast;
G_END_DECLS

namespace tw {

struct BrowserWindowParts {
  GtkBox* content = nullptr;
  TwToast* toast = nullptr;
};

class BrowserWindow {
 public:
  // The only constructors of a browser window.
  static TwBrowserWindow* create(GtkApplication* application);
  static TwBrowserWindow* create(GtkApplication* application, TwAppContext* context);

  static BrowserWindow& of(TwBrowserWindow* window);
  // The browser window behind a GtkWindow, or null.
  static TwBrowserWindow* from(GtkWindow* window);

  explicit BrowserWindow(TwBrowserWindow* window) : window_(window) {}
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;

  TwBrowserWindow* widget() const { return window_; }
  const BrowserWindowParts& parts() const;

  // The window's context ("BrowserWindow::new sets the context"); null only for windows made
  // without one.
  TwAppContext* context() const;

  // A fresh copy of the context's preferences (the defaults for a window without context).
  Preferences preferences_snapshot() const;
  // The skin's theme choice: "system", "light" or "dark".
  const char* theme_choice() const;

  // Registers the window's actions except the 32 that create() adds after it.
  void install_actions();
  // Program faults when the window lacks the action or it is not a simple action.
  void set_action_state(WindowAction action, GVariant* state);
  void set_action_enabled(WindowAction action, bool enabled);
  GSimpleAction* simple_action(WindowAction action) const;
  // Opens an address in a tab; a failure shows in the toast.
  void open_address(const std::string& address, bool background);

  // Closed tabs that "reopen-closed-tab" can bring back.
  std::size_t closed_tab_count() const { return closed_tabs_; }

  // Shows a text in the window's toast (and restarts its hide timer).
  void show_toast(const std::string& text);
  // Pops down every open popover of the window (before a dialog goes over it).
  void dismiss_popups();
  const std::string& last_toast() const { return last_toast_; }
  const std::vector<std::string>& toasts() const { return toasts_; }

  // Opens an address in the active tab; a failure text or nothing.
  std::optional<std::string> navigate_to(const std::string& address);
  const std::string& current_location() const { return location_; }
  bool active_pane_loaded() const { return loaded_; }
  bool search_pending() const { return false; }

  // Opens each location in a tab of its own.
  void open_locations(const std::vector<std::string>& locations);
  const std::vector<std::string>& tab_locations() const { return tabs_; }
  int tab_count() const { return static_cast<int>(tabs_.empty() ? 1 : tabs_.size()); }

  // Shows the locations side by side in split view.
  void open_split(const std::vector<std::string>& locations, bool window_is_new);
  const std::vector<std::string>& split_locations() const { return split_; }

  void show_settings();
  bool settings_shown() const { return settings_shown_; }

  void popup_window_menu();
  int window_menu_popups() const { return window_menu_popups_; }

  // The saved size (1320 x 810 when none), then present.
  void present_restored();
  // Whether the window was presented that way (only such windows count for the session).
  bool presented_restored() const { return presented_restored_; }

  // Picker mode: the window answers a file-chooser request.
  void enter_picker_mode(std::string title, std::string folder, std::string name);
  bool serves_file_chooser() const { return picker_; }

  bool file_operations_running() const { return operations_running_; }
  void set_file_operations_running(bool on) { operations_running_ = on; }

  // Flags of the quit guard.
  bool quit_question_open = false;
  bool close_confirmed = false;
  bool in_session = true;
  // Set while the window refuses to close (a running operation).
  bool refuse_close = false;

 private:
  friend struct BrowserWindowAccess;
  TwBrowserWindow* window_;  // not owned: the widget owns this object
  std::string last_toast_;
  std::vector<std::string> toasts_;
  std::string location_;
  bool loaded_ = false;
  std::vector<std::string> tabs_;
  std::vector<std::string> split_;
  bool settings_shown_ = false;
  int window_menu_popups_ = 0;
  bool picker_ = false;
  bool operations_running_ = false;
  bool presented_restored_ = false;
  std::size_t closed_tabs_ = 0;
};

}  // namespace tw
