// The Open with dialog (GObject type TwOpenWithDialog): the applications that can open one
// item, listed on a worker, opened "Just once" or "Always" (then also the type's default), a
// typed command, and the search in the software centre. The status line tells every failure and
// the dialog stays open with it.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/integration/applications.hpp"

G_BEGIN_DECLS
#define TW_TYPE_OPEN_WITH_DIALOG (tw_open_with_dialog_get_type())
G_DECLARE_FINAL_TYPE(TwOpenWithDialog, tw_open_with_dialog, TW, OPEN_WITH_DIALOG, GtkWindow)
G_END_DECLS

namespace tw {

struct OpenWithSubject {
  std::string uri;
  std::string name;
  bool is_folder = false;
};

// Starts the application for the item and, with `always`, makes it the default; `done` gets the
// message for the window, or the failure.
using AppLauncher = std::function<void(const ResolvedChoice& choice, bool always,
                                       std::function<void(std::expected<std::optional<std::string>, OpenWithError>)> done)>;
// Tells the presenting window what a finished answer did.
using OpenWithReport = std::function<void(const std::string& message)>;

// "Select an app to open this .txt file", "... this folder" or "... open 'name'"; for choosing
// a default, "Select a default app for .txt files" or "... for 'name'".
[[nodiscard]] std::string open_with_heading(const OpenWithSubject& subject, bool choose_default = false);

}  // namespace tw

namespace tw::open_with_dialog {

// Open mode: lists the item's applications at once (every one, under More apps, for a folder).
TwOpenWithDialog* present_for(GtkWindow* parent, OpenWithSubject subject, AppLauncher launcher, OpenWithReport report);

// Choose-default mode: "Set default" makes the chosen application the type's default and puts its
// name in `target` (a properties window's "Opens with" value) while that label lives.
TwOpenWithDialog* present_with_target(GtkWindow* parent, OpenWithSubject subject, OpenWithReport report,
                                      GtkLabel* target);

struct Parts {
  GtkScrolledWindow* scroller = nullptr;
  GtkLabel* heading = nullptr;
  GtkEntry* filter_entry = nullptr;
  GtkLabel* default_heading = nullptr;
  GtkListBox* default_list = nullptr;
  GtkLabel* suggested_heading = nullptr;
  GtkListBox* suggested_list = nullptr;
  GtkExpander* more_expander = nullptr;
  GtkListBox* more_list = nullptr;
  GtkButton* choose_program_button = nullptr;
  GtkButton* custom_command_button = nullptr;
  GtkBox* command_box = nullptr;
  GtkEntry* command_entry = nullptr;
  GtkCheckButton* terminal_check = nullptr;
  GtkCheckButton* keep_open_check = nullptr;
  GtkButton* just_once_button = nullptr;
  GtkButton* always_button = nullptr;
  GtkButton* cancel_button = nullptr;
};
[[nodiscard]] const Parts& parts(TwOpenWithDialog* dialog);

// What the presenting window's preferences say: whether the search field shows, and whether a
// typed command that ran is confirmed with a message.
void apply_window_preferences(TwOpenWithDialog* dialog, bool search_field, bool confirm_finished_actions);
// The file chosen with "Choose an app on your PC" (none: it has no local path): an installed
// application's launcher is selected (waiting for the full listing when needed), a program
// becomes the typed command, anything else is refused in the status line.
void choose_program_file(TwOpenWithDialog* dialog, std::optional<std::string> path);
// The desktop id of each row of the list, in row order.
[[nodiscard]] std::vector<std::string> row_ids(TwOpenWithDialog* dialog, GtkListBox* list);

// A new dialog over `parent` (may be null), with no subject yet.
[[nodiscard]] TwOpenWithDialog* create(GtkWindow* parent);
// Shows the text in the error line, or empties and hides the line.
void set_error_line(TwOpenWithDialog* dialog, const std::optional<std::string>& text);

[[nodiscard]] GtkButton* find_software_button(TwOpenWithDialog* dialog);
[[nodiscard]] GtkLabel* error_label(TwOpenWithDialog* dialog);

}  // namespace tw::open_with_dialog
