// The General tab of one file, folder or link: its name and icon, type and default application,
// place, sizes, dates and attributes.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

#include "tw-core/location/titles.hpp"
#include "tw-core/properties/item_facts.hpp"

namespace tw {

struct GeneralTabFlags {
  bool can_rename = false;
  bool can_change_read_only = false;
  bool can_change_app = false;
};

struct GeneralTabPage {
  GtkWidget* page = nullptr;
  GtkEntry* name_entry = nullptr;
  GtkCheckButton* read_only = nullptr;
  GtkCheckButton* hidden = nullptr;
  // The Opens with row; none for folders, links, shortcuts and recycle-bin items.
  GtkLabel* app_name = nullptr;
  GtkImage* app_icon = nullptr;
  GtkButton* change_app = nullptr;
  // A folder that is a mount point: the volume and the button to its own properties.
  GtkLabel* volume_label = nullptr;
  GtkButton* volume_properties = nullptr;
  // A folder's Size, Size on disk and Contains, filled by its count.
  GtkLabel* size = nullptr;
  GtkLabel* size_on_disk = nullptr;
  GtkLabel* contains = nullptr;
};

struct DriveGeneralPage {
  GtkWidget* page = nullptr;
  GtkEntry* label_entry = nullptr;
  GtkButton* details = nullptr;  // none without a disk usage analyser
  GtkLabel* name = nullptr;
};

// Only a local or removable disk mounted from a device gets a new label.
[[nodiscard]] bool drive_label_editable(const DriveFacts& drive);
// The drive's name under the ring: its label, or the location's title for the root or no label.
[[nodiscard]] std::string drive_name_text(const DriveFacts& drive, const Environment& titles, std::string_view location);
// A drive's General page: label, type, file system, used and free space, capacity and the ring.
[[nodiscard]] DriveGeneralPage build_drive_general(const ItemFacts& facts, const DriveFacts& drive,
                                                   const Environment& titles, bool label_editable,
                                                   bool disk_usage_tool);
// "Mounted on" and "Mounted from".
[[nodiscard]] GtkWidget* build_drive_hardware_rows(const DriveFacts& drive);

// A symbolic link that is shown as a shortcut: not virtual, not a recent item, and without a
// known extension.
[[nodiscard]] bool link_shown_as_shortcut(const Entry& entry);
// "{type} (.{extension})" for a file with an extension; the type alone for a shortcut link.
[[nodiscard]] std::string type_of_file_text(std::string_view type_label, std::string_view name, bool shortcut);
// The address of the folder a recycle-bin item was deleted from; none when that path has no parent.
[[nodiscard]] std::optional<std::string> trash_origin_folder(const Entry& entry);
// A link shown as a shortcut is described by the last part of its target.
[[nodiscard]] std::string link_description(std::string_view target);
// The space before a trailing "AM"/"PM" never breaks.
[[nodiscard]] std::string keep_meridiem_together(std::string text);

// The image shows only with an application: its icon when GIO can parse it, else the program icon.
void show_default_app_icon(GtkImage* image, bool has_app, const std::optional<std::string>& serialised);

[[nodiscard]] GeneralTabPage build_general_tab(const ItemFacts& facts, const Environment& titles,
                                               bool show_extensions, const GeneralTabFlags& flags);

// The name the tab would apply: the typed text with the hidden suffix put back (not to a blank
// text), the current name when the shown part is unchanged.
[[nodiscard]] std::string general_tab_new_name(std::string_view typed, std::string_view name,
                                               std::string_view hidden_suffix);

}  // namespace tw
