// The application state: the one context and the desktop watches that live as long as the
// application, and the operations that carry out launch requests and guard quitting.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/application/requests.hpp"
#include "tw-app/snapshot/snapshot_request.hpp"
#include "tw-app/i18n/clock_watch.hpp"
#include "tw-app/theme/accent.hpp"
#include "tw-app/theme/contrast.hpp"
#include "tw-app/theme/desktop_text.hpp"
#include "tw-app/theme/system.hpp"

namespace tw {

class AppState {
 public:
  // Builds the context from the skin and the settings read at start (AppContext::new).
  static std::unique_ptr<AppState> create(GtkApplication* application, Ref<TwSkin> skin,
                                          const ThemeDetection& detection, LoadedSettings loaded);

  TwAppContext* context() const { return context_.get(); }

  // The exit status for the sending command line: 0, or 1 for a refused or deferred quit.
  int carry_out_request(GtkApplication* application, const LaunchRequest& request);
  // Whether the application quits now.
  bool request_quit(GtkApplication* application);
  // The first window of a scripted run, built, set up and presented; null when it cannot be
  // (a Save dialog without a session bus), after saying why on standard error.
  TwBrowserWindow* open_scripted_window(GtkApplication* application, const SnapshotRequest& request);
  void show_windows_menu(TwBrowserWindow* window);

 private:
  // An Open request: each address is asked about first (a file opens in its application).
  void open_request(GtkApplication* application, const std::vector<std::string>& locations);
  void new_window_request(GtkApplication* application, const std::vector<std::string>& locations);
  void split_request(GtkApplication* application, const std::vector<std::string>& locations,
                     bool new_window);
  void reveal(const std::vector<std::string>& locations);
  TwBrowserWindow* active_or_new(GtkApplication* application);

  Ref<TwAppContext> context_;
  // Watches of the desktop; held only for their lifetime.
  std::shared_ptr<SystemScheme> system_scheme_;
  std::shared_ptr<ContrastSetting> contrast_setting_;
  std::unique_ptr<DesktopTextWatch> desktop_text_;
  std::shared_ptr<AccentSetting> accent_setting_;
  std::unique_ptr<ClockPreferenceWatch> clock_setting_;
};

// Writes session.json with the tabs of all windows (nothing without a browser window).
void save_all_window_sessions(GtkApplication* application);

// Asks "Quit Tidewell?" over the parent for the windows that need it; "Quit" quits.
void confirm_quit(GtkApplication* application, TwBrowserWindow* parent,
                  std::vector<TwBrowserWindow*> windows);

// The question's message for these tab counts.
std::string quit_question_message(const std::vector<int>& tab_counts);

}  // namespace tw
