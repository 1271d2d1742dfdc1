// The icon chooser button of the file-icon settings page: a popover of the built-in icons and a
// picture browser for the file-name ending the page is choosing for.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/settings/model/preferences.hpp"

namespace tw {

struct FileIconChooserHooks {
  // The ending being chosen for, none when there is none.
  std::function<std::optional<std::string>()> ending;
  // The built-in icon chosen for the ending now, if any.
  std::function<std::optional<FileIconChoice::BuiltIn>(const std::string& ending)> current;
  std::function<void(const std::string& ending, FileIconChoice::BuiltIn icon)> choose_built_in;
  // The page handles the picture the dialog gives.
  std::function<void(const std::string& ending, GtkFileDialog* dialog, GtkWindow* parent)> browse;
};

[[nodiscard]] GtkMenuButton* new_file_icon_chooser(std::string_view text, FileIconChooserHooks hooks);
// The art of a built-in icon, as its button shows it.
[[nodiscard]] std::uint32_t built_in_icon_art(FileIconChoice::BuiltIn icon);

}  // namespace tw
