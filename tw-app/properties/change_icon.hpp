// The Change Icon dialog of a folder: the theme's folder icons and picture files to choose
// from; the choice goes back to the Customize tab as its pending icon.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct ThemeFolderIcon {
  std::string name;
  std::string uri;
};
// "folder" and the "folder-" icons that are not symbolic, in name order, each file once.
[[nodiscard]] std::vector<ThemeFolderIcon> list_folder_theme_icons(GtkIconTheme* theme, int scale);

struct ChangeIconDialog {
  std::optional<std::string> initial;
  GtkFlowBox* flow_box = nullptr;
  std::vector<std::string> values;  // index-aligned with the flow box's children
  std::function<void(std::string uri)> on_chosen;
};

// A modal child of `parent`; `folder` names it, `initial` is the pending icon.
GtkWindow* show_change_icon(GtkWindow* parent, const std::string& folder, std::optional<std::string> initial,
                            std::function<void(std::string uri)> on_chosen);
void add_icon_choice(ChangeIconDialog& dialog, GtkWidget* image, std::string uri, const std::string& label,
                     int position);
void add_custom_icon_choice(ChangeIconDialog& dialog, const std::string& uri);
[[nodiscard]] std::optional<std::string> selected_icon_value(const ChangeIconDialog& dialog);

}  // namespace tw
