// The status bar at the window's foot: the item count and the selection, the type-to-select
// hint, then the "Not updated live" notice, the build, Check for updates, the Git branch button
// (click copies the branch name) and the Details view and Large icons buttons.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tw-app/folder_view/icon_size.hpp"

G_BEGIN_DECLS
#define TW_TYPE_STATUS_BAR (tw_status_bar_get_type())
G_DECLARE_FINAL_TYPE(TwStatusBar, tw_status_bar, TW, STATUS_BAR, GtkWidget)
G_END_DECLS

namespace tw {

// What the Git branch button shows of the shown folder's repository.
struct GitFolderStatus {
  std::optional<std::string> branch;  // none when the head is detached
  std::optional<std::string> commit;
  std::uint64_t ahead = 0;
  std::uint64_t behind = 0;
  std::string root;  // the repository's root folder, as a path
};

// The count label's texts: the main count, whether the divider after it shows, and the
// selection text (empty hides it and the divider after it).
struct StatusTexts {
  std::string count;
  bool divided = false;
  std::string selection;
  friend bool operator==(const StatusTexts&, const StatusTexts&) = default;
};

class StatusBar {
 public:
  static GtkLabel* counts(TwStatusBar* bar);
  static GtkLabel* selection(TwStatusBar* bar);
  static GtkWidget* selection_divider(TwStatusBar* bar);
  static GtkWidget* selection_end_divider(TwStatusBar* bar);
  static GtkLabel* typeahead_hint(TwStatusBar* bar);
  static GtkLabel* watch_state(TwStatusBar* bar);
  static GtkButton* update_indicator(TwStatusBar* bar);
  static GtkLabel* update_label(TwStatusBar* bar);
  static GtkImage* update_image(TwStatusBar* bar);
  static GtkButton* git_branch_button(TwStatusBar* bar);
  static GtkLabel* git_branch_label(TwStatusBar* bar);
  static GtkButton* details_view_button(TwStatusBar* bar);
  static GtkButton* icons_view_button(TwStatusBar* bar);

  static void show_texts(TwStatusBar* bar, const StatusTexts& texts);
  // Shows "Not updated live" with its interval in the tooltip, or hides it.
  static void set_watch_state(TwStatusBar* bar, const std::optional<std::string>& interval);
  // Marks the button of the view: Details view for details, Large icons for any icon size;
  // the other views and the gallery (none) press neither.
  static void set_view_buttons(TwStatusBar* bar, std::optional<ViewMode> view);
  static void show_git_status(TwStatusBar* bar, const std::optional<GitFolderStatus>& status);
  static void copy_branch_name(TwStatusBar* bar);
  static const std::optional<std::string>& branch_name(TwStatusBar* bar);
};

}  // namespace tw
