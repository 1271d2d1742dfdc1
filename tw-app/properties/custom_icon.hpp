// The Customize tab of a folder: its view template, a picture drawn inside its folder icon and
// an icon that replaces it. Picture and icon are GIO metadata on the folder; nothing is written
// before OK or Apply.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tw-app/properties/item_window.hpp"
#include "tw-app/settings_store/weak_object.hpp"

namespace tw {

inline constexpr const char* kCustomIconAttribute = "metadata::custom-icon";
inline constexpr const char* kFolderPictureAttribute = "metadata::tidewell-folder-picture";

// One metadata attribute the tab edits.
struct CustomizeSection {
  const char* attribute = kCustomIconAttribute;
  WeakObject<GtkWindow> window;
  std::shared_ptr<std::string> item;  // the folder's address, following renames
  GtkWidget* preview = nullptr;        // the TwFolderPicture, or the box holding the icon
  GtkButton* restore_button = nullptr;
  std::optional<std::string> applied;
  std::optional<std::string> pending;
  std::function<void(const std::string& folder)> refresh_item_art;

  [[nodiscard]] bool has_changes() const { return applied != pending; }
};

struct CustomizeSections {
  std::shared_ptr<CustomizeSection> picture;
  std::shared_ptr<CustomizeSection> icon;
};
CustomizeSections build_customize_tab(GtkWindow* window, GtkBox* page, std::shared_ptr<std::string> item,
                                      const ItemFacts& facts, const PropertiesContext& context);
void set_pending_folder_picture(const std::shared_ptr<CustomizeSection>& section, std::optional<std::string> uri);
void set_pending_custom_icon(const std::shared_ptr<CustomizeSection>& section, std::optional<std::string> uri);
// The folder's picture as read: only `applied` follows when the user has already chosen.
void take_read_folder_picture(const std::shared_ptr<CustomizeSection>& section, std::optional<std::string> uri);
// Sets the attribute, or removes it through "gio set -t unset" without a value; `done` gets the
// user's sentence of a failure.
void write_folder_metadata(const std::string& folder, const char* attribute, std::optional<std::string> value,
                           std::function<void(ApplyOutcome)> done);
// A modal file dialog that offers only pictures ("Images").
[[nodiscard]] GtkFileDialog* new_picture_file_dialog(const std::string& title);
// A modal "Images" file dialog over the widget's window; `picked` gets the chosen file's address.
void open_picture_file(GtkWidget* from, const std::string& title, std::function<void(std::string uri)> picked);
// Shows the picture file once decoded; empty until then and when it cannot be decoded.
[[nodiscard]] GtkImage* new_icon_file_image(const std::string& uri, int pixel_size);

// The folder type group, first on the tab. `stored` is the folder's template (0 to 4), if any.
[[nodiscard]] GtkWidget* build_folder_template_group(GtkWindow* window, std::shared_ptr<std::string> item,
                                                     const PropertiesContext& context);

}  // namespace tw
