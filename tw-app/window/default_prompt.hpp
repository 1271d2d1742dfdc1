// The question, once per run, whether the program should become the default file explorer:
// asked in the first browser window that becomes active, never in a picker, never over another
// dialog, and not while the user's snooze runs.
#pragma once

#include <cstdint>
#include <string>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_page/default_apps_status.hpp"

typedef struct _TwBrowserWindow TwBrowserWindow;
typedef struct _GtkApplication GtkApplication;

namespace tw {

class BrowserWindow;

inline constexpr std::uint64_t kDefaultPromptSnooze = 1'209'600;  // 14 days

// Takes the run's one chance: false when it was taken already or the user's answers say not now.
[[nodiscard]] bool default_prompt_due(AppContext& context, std::uint64_t now);
// Whether a dialog of the window, its own or on its dialog layer, is showing.
[[nodiscard]] bool is_window_blocked(BrowserWindow& window);
// At the window's set-up: asks once the window is active.
void check_default_prompt_when_active(BrowserWindow& window);
void check_default_prompt(BrowserWindow& window);
// The toast after the question's "Make default": a plain success only while finished actions
// are confirmed, anything else always.
void show_make_default_outcome(BrowserWindow& window, const DefaultAppsResult& result);
// Shows `text` in the window while it is visible, else in the application's active browser
// window that is no picker, else in its first that is no picker; otherwise the text is dropped.
void show_toast_in_browser_window(TwBrowserWindow* window, GtkApplication* application, const std::string& text);

}  // namespace tw
