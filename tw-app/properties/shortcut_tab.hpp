// The Shortcut tab of a symbolic link or a desktop entry: what it points to, and its target,
// start folder and comment edited and saved.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/integration/shortcut_files.hpp"
#include "tw-core/properties/item_facts.hpp"

namespace tw {

struct ShortcutValues {
  ShortcutKind kind = ShortcutKind::None;
  std::string target;
  std::string start_in;
  std::string comment;
  std::optional<std::string> target_path;  // the local path the target designates
};

// Blocking (a worker): the kind of shortcut the local file is and what it says; none for no
// shortcut or one that cannot be read.
[[nodiscard]] std::optional<ShortcutValues> read_shortcut_values(const std::string& path,
                                                                 const std::optional<std::string>& link_target);
// The name of the folder that holds the target; "/" for the root or a folder without a name.
[[nodiscard]] std::string target_folder_text(std::string_view target_path);

struct ShortcutTabState;

struct ShortcutPage {
  GtkBox* page = nullptr;
  std::shared_ptr<ShortcutTabState> state;
  ShortcutKind kind = ShortcutKind::None;
};

// An empty page whose change probe is registered with the window once.
[[nodiscard]] ShortcutPage new_shortcut_page(GtkWindow* window);
// Reads the shortcut on a worker and rebuilds the page; a shortcut that cannot be read leaves it.
// "Open File Location" hands a found target to `show_in_folder` (none: the button stays off).
void build_shortcut_tab(const ShortcutPage& page, GtkWindow* window, const ItemFacts& facts, bool editable,
                        std::function<void(const std::string& target)> show_in_folder = {});

}  // namespace tw
