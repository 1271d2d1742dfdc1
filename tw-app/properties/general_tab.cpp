/*
 * Builds the General page of a properties window: build_general_tab for files, folders, links and
 * trashed items, build_drive_general for drives. Each lays out its rows from facts gathered
 * beforehand and returns the page together with the widgets the caller works with; no signals are
 * connected here. A folder's size labels are left empty for a later count, and the attribute
 * checks start insensitive. The small text functions turn names, link targets and dates into what
 * the rows show, and general_tab_new_name turns the edited name back into a full file name.
 */
#include "tw-app/properties/general_tab.hpp"

#include <algorithm>
#include <variant>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/properties/access_keys.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-app/properties/space_ring.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/format/explorer_text.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/location/file_name.hpp"
#include "tw-app/settings_store/weak_object.hpp"

namespace tw {
namespace {

constexpr int kHeaderIconSize = 32;
constexpr int kAppIconSize = 16;
constexpr int kProgramIcon = 2;

std::optional<std::string_view> name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension, so ".profile" has none, while "a.tar.gz"
  // gives "gz". ".." is named separately because its last dot is at position 1.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  // File names are raw bytes, but label text must be UTF-8, so an extension that is not valid is
  // treated as absent.
  if (!g_utf8_validate(extension.data(), gssize(extension.size()), nullptr)) return std::nullopt;
  return extension;
}

PropertiesRows append_rows(GtkBox* page, bool divider_first) {
  if (divider_first) gtk_box_append(page, new_properties_divider());
  PropertiesRows rows = new_properties_rows();
  gtk_box_append(page, GTK_WIDGET(rows.grid));
  return rows;
}

// The caption comes in untranslated and is translated here, so callers pass the source text.
GtkLabel* empty_value(PropertiesRows& rows, const char* caption) {
  return new_selectable_value_label(rows, translate(caption), "");
}

// Swatch, "{name}:", the exact bytes and the short size, on the grid's next row.
void add_drive_space_row(PropertiesRows& rows, std::string_view caption, const char* swatch, std::uint64_t bytes) {
  // The counter is reached through a pointer, so taking a row here also moves the place of rows
  // added to the same grid later.
  const int row = int((*rows.next_row)++);
  GtkWidget* mark = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_valign(mark, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(mark, "drive-swatch");
  // Without a swatch class, as for Capacity, the empty box still fills column 0, so the name stays
  // in column 1 as in the other rows.
  if (swatch != nullptr) gtk_widget_add_css_class(mark, swatch);
  gtk_grid_attach(rows.grid, mark, 0, row, 1, 1);
  GtkLabel* name = GTK_LABEL(gtk_label_new(translate_format("{name}:", {{"name", std::string(caption)}}).c_str()));
  gtk_label_set_xalign(name, 0);
  gtk_widget_add_css_class(GTK_WIDGET(name), "property-name");
  gtk_grid_attach(rows.grid, GTK_WIDGET(name), 1, row, 1, 1);
  GtkLabel* exact = GTK_LABEL(gtk_label_new(format_byte_count(bytes).c_str()));
  GtkLabel* compact = GTK_LABEL(gtk_label_new(format_size_compact(bytes).c_str()));
  // Both numbers are tied to the same caption, so assistive technology can name either one when it
  // is read alone.
  for (GtkLabel* value : {exact, compact}) {
    gtk_label_set_xalign(value, 0);
    gtk_label_set_selectable(value, TRUE);
    gtk_widget_add_css_class(GTK_WIDGET(value), "property-value");
    link_row_accessible_label(value, name);
  }
  // Only the exact count expands; it takes the spare width and pushes the short size to the far
  // side.
  gtk_widget_set_hexpand(GTK_WIDGET(exact), TRUE);
  gtk_grid_attach(rows.grid, GTK_WIDGET(exact), 2, row, 1, 1);
  gtk_grid_attach(rows.grid, GTK_WIDGET(compact), 3, row, 1, 1);
}

PropertiesRows space_grid() {
  PropertiesRows rows = new_properties_rows();
  gtk_widget_add_css_class(GTK_WIDGET(rows.grid), "properties-rows");
  gtk_widget_add_css_class(GTK_WIDGET(rows.grid), "drive-space");
  return rows;
}

}  // namespace

// Needs both a disk kind and a source that is a device node: "/dev/sdb1" passes, while a source
// such as "tmpfs" fails whatever its kind.
bool drive_label_editable(const DriveFacts& drive) {
  return (drive.kind == DriveKind::LocalDisk || drive.kind == DriveKind::RemovableDisk) &&
         drive.source.starts_with("/dev/");
}

std::string drive_name_text(const DriveFacts& drive, const Environment& titles, std::string_view location) {
  // The root file system goes by its location's title even when it has a label; other drives do so
  // only when the label is empty.
  if (drive.label.empty() || drive.mount_point == "/") return location_plain_title(titles, location);
  return drive.label;
}

DriveGeneralPage build_drive_general(const ItemFacts& facts, const DriveFacts& drive, const Environment& titles,
                                     bool label_editable, bool disk_usage_tool) {
  DriveGeneralPage out;
  GtkBox* page = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  out.page = GTK_WIDGET(page);
  GtkBox* header = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_widget_add_css_class(GTK_WIDGET(header), "properties-header");
  TwArtImage* icon = ArtImage::create();
  ArtImage::set_art(icon, art_code(ArtKind::PlainDrive), kHeaderIconSize);
  gtk_box_append(header, GTK_WIDGET(icon));
  out.label_entry = GTK_ENTRY(gtk_entry_new());
  // The entry holds the bare label and is empty for a drive without one. The name row further down
  // uses drive_name_text, which puts a title in its place.
  gtk_editable_set_text(GTK_EDITABLE(out.label_entry), drive.label.c_str());
  gtk_widget_set_hexpand(GTK_WIDGET(out.label_entry), TRUE);
  gtk_widget_set_valign(GTK_WIDGET(out.label_entry), GTK_ALIGN_CENTER);
  gtk_entry_set_input_hints(out.label_entry, GTK_INPUT_HINT_NO_SPELLCHECK);
  gtk_widget_add_css_class(GTK_WIDGET(out.label_entry), "properties-name");
  gtk_accessible_update_property(GTK_ACCESSIBLE(out.label_entry), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Volume label").c_str(), -1);
  // Not editable is different from insensitive: the label can still be selected and copied.
  gtk_editable_set_editable(GTK_EDITABLE(out.label_entry), label_editable);
  gtk_box_append(header, GTK_WIDGET(out.label_entry));
  gtk_box_append(page, GTK_WIDGET(header));

  PropertiesRows kind = append_rows(page, true);
  new_selectable_value_label(kind, translate("Type"), translate(drive_kind_text(drive.kind)));
  new_selectable_value_label(kind, translate("File system"), drive.file_system);

  // When the space is not known, the used, free and capacity rows and the ring are all left out.
  if (drive.space) {
    const auto [free, total] = *drive.space;
    gtk_box_append(page, new_properties_divider());
    PropertiesRows used = space_grid();
    // The sizes are unsigned, so free is capped at total before subtracting. With free 120 and
    // total 100 the used space is 0 instead of wrapping to a huge number.
    add_drive_space_row(used, translate("Used space"), "used", total - std::min(free, total));
    add_drive_space_row(used, translate("Free space"), "free", free);
    gtk_box_append(page, GTK_WIDGET(used.grid));
    gtk_box_append(page, new_properties_divider());
    PropertiesRows capacity = space_grid();
    add_drive_space_row(capacity, translate("Capacity"), nullptr, total);
    gtk_box_append(page, GTK_WIDGET(capacity.grid));
    TwSpaceRing* ring = SpaceRing::create(
        free, total,
        translate_format("{free} free of {size}", {{"free", format_size_compact(free)}, {"size", format_size_compact(total)}}));
    gtk_widget_add_css_class(GTK_WIDGET(ring), "drive-ring");
    gtk_box_append(page, GTK_WIDGET(ring));
  }

  GtkCenterBox* name_row = GTK_CENTER_BOX(gtk_center_box_new());
  gtk_widget_add_css_class(GTK_WIDGET(name_row), "drive-name-row");
  out.name = GTK_LABEL(gtk_label_new(drive_name_text(drive, titles, facts.entry.uri).c_str()));
  gtk_widget_add_css_class(GTK_WIDGET(out.name), "drive-name");
  gtk_label_set_ellipsize(out.name, PANGO_ELLIPSIZE_END);
  // As the centre widget, the name stays in the middle of the row, as far as space allows, whether
  // or not a button sits at the end.
  gtk_center_box_set_center_widget(name_row, GTK_WIDGET(out.name));
  // out.details is set only in this branch; without the tool it keeps its initial value.
  if (disk_usage_tool) {
    out.details = properties_button(translate_in_context("drive properties button", "Details"));
    set_access_key_underlines(GTK_WIDGET(out.details), 'd');
    gtk_widget_set_valign(GTK_WIDGET(out.details), GTK_ALIGN_CENTER);
    gtk_accessible_update_property(GTK_ACCESSIBLE(out.details), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   translate("Opens the disk usage analyser on this drive").c_str(), -1);
    gtk_center_box_set_end_widget(name_row, GTK_WIDGET(out.details));
  }
  gtk_box_append(page, GTK_WIDGET(name_row));
  return out;
}

GtkWidget* build_drive_hardware_rows(const DriveFacts& drive) {
  PropertiesRows rows = new_properties_rows();
  new_selectable_value_label(rows, translate("Mounted on"), drive.mount_point);
  new_selectable_value_label(rows, translate("Mounted from"), drive.source);
  return GTK_WIDGET(rows.grid);
}

// Rebuilds the full name from what the entry holds, given the suffix that was left off. With name
// "report.txt" and suffix ".txt", typing "notes" gives "notes.txt", and leaving "report" gives
// "report.txt" back.
std::string general_tab_new_name(std::string_view typed, std::string_view name, std::string_view hidden_suffix) {
  // The min keeps the length from wrapping when the suffix is longer than the name; the shown part
  // is then empty.
  const std::string_view shown = name.substr(0, name.size() - std::min(name.size(), hidden_suffix.size()));
  // Unchanged text returns the original before any cleaning, so a file whose name already ends in
  // a dot or space is not renamed just because the page was applied.
  if (typed == shown) return std::string(name);
  std::string out(typed);
  // The stripped copy serves only to tell whether anything but white space was typed. Blank input
  // gets no suffix; otherwise clearing the entry would yield a file called ".txt".
  GLibPtr<char> stripped{g_strstrip(g_strdup(out.c_str()))};
  if (!hidden_suffix.empty() && stripped && *stripped.get() != '\0') out += hidden_suffix;
  // Trailing dots and spaces go; a name that can never be one stays as typed for the rename to refuse.
  if (const auto cleaned = clean_typed_name(out)) return std::string(*cleaned);
  return out;
}

// Without an app the image is hidden. With one, the given icon is tried first, and a missing or
// unreadable icon text falls through to the program icon.
void show_default_app_icon(GtkImage* image, bool has_app, const std::optional<std::string>& serialised) {
  gtk_widget_set_visible(GTK_WIDGET(image), has_app);
  if (!has_app) return;
  if (serialised) {
    GError* error = nullptr;
    if (Ref<GIcon> icon = adopt(g_icon_new_for_string(serialised->c_str(), &error))) {
      show_themed_gicon(image, icon.get(), kAppIconSize);
      return;
    }
    // Reached when the text could not be parsed. The error is dropped, since the fallback below is
    // the whole response.
    g_clear_error(&error);
  }
  set_icon_image(image, kProgramIcon, kAppIconSize);
}

// Decides several things in build_general_tab at once: the badge on the icon, the name shown
// whole, the type without an extension, and a "Description" row instead of "Target".
bool link_shown_as_shortcut(const Entry& entry) {
  return entry.is_symlink && !entry.is_virtual && !entry.uri.starts_with("recent:") && !hideable_extension(entry.name);
}

// "Text Document" with "notes.txt" gives "Text Document (.txt)". A shortcut or a name without an
// extension gets the bare type.
std::string type_of_file_text(std::string_view type_label, std::string_view name, bool shortcut) {
  const auto extension = name_extension(name);
  if (shortcut || !extension) return std::string(type_label);
  return translate_format("{type} (.{extension})", {{"type", std::string(type_label)}, {"extension", std::string(*extension)}});
}

std::optional<std::string> trash_origin_folder(const Entry& entry) {
  if (!entry.trash_orig_path || entry.trash_orig_path->empty() || !entry.uri.starts_with("trash:")) return std::nullopt;
  Ref<GFile> deleted_from = adopt(g_file_new_for_path(entry.trash_orig_path->c_str()));
  Ref<GFile> folder = adopt(g_file_get_parent(deleted_from.get()));
  // The root directory has no parent, so there is no folder to name.
  if (!folder) return std::nullopt;
  GLibPtr<char> uri{g_file_get_uri(folder.get())};
  return std::string(uri.get());
}

// Shortens a link target to its last part: "../lib/tools/" loses its final slash and gives
// "tools". Where that part says nothing by itself, the whole target is returned, as for "/" or
// "../..".
std::string link_description(std::string_view target) {
  std::string_view trimmed = target;
  while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.remove_suffix(1);
  const std::size_t slash = trimmed.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || last == "/") return std::string(target);
  // The last part is a view that need not end in a null, so its length is passed. Bytes that are
  // not UTF-8 are replaced, which makes the text fit for a label.
  GLibPtr<char> valid{g_utf8_make_valid(last.data(), gssize(last.size()))};
  return valid.get();
}

// Puts a no-break space before a trailing AM or PM so that a wrapped date does not leave it alone
// on a line.
std::string keep_meridiem_together(std::string text) {
  const std::size_t space = text.rfind(' ');
  // In "1 May 2024, 5:04 PM" the last space follows the digit 4, so the text goes on to the next
  // test. In "1 May 2024, 17:04" it follows a comma, so the text stays as it is.
  if (space == std::string::npos || space == 0 || !g_ascii_isdigit(text[space - 1])) return text;
  // Digits after the last space mean the time itself stands there, as in "2024 17:04", so the line
  // may still break at that point.
  if (std::any_of(text.begin() + std::ptrdiff_t(space), text.end(), [](char c) { return g_ascii_isdigit(c); }))
    return text;
  return text.replace(space, 1, "\xC2\xA0");
}

GeneralTabPage build_general_tab(const ItemFacts& facts, const Environment& titles, bool show_extensions,
                                 const GeneralTabFlags& flags) {
  const Entry& entry = facts.entry;
  const bool shortcut = link_shown_as_shortcut(entry);
  const bool trash_item = entry.uri.starts_with("trash:");
  GeneralTabPage out;
  GtkBox* page = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  out.page = GTK_WIDGET(page);

  GtkBox* header = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_widget_add_css_class(GTK_WIDGET(header), "properties-header");
  TwArtImage* icon = ArtImage::create();
  const std::uint32_t art = item_art_code(art_for_entry(entry));
  ArtImage::set_art(icon, apply_file_icon_override(entry.name, art), kHeaderIconSize);
  if (shortcut) ArtImage::set_badge(icon, true, false, kHeaderIconSize);
  gtk_box_append(header, GTK_WIDGET(icon));
  // A picture the user chose for the item's kind takes the icon's place once it is loaded; a
  // picture that cannot be read leaves the icon.
  if (const auto choice = item_file_icon_override(entry, art); choice && std::holds_alternative<std::string>(*choice))
    load_custom_icon_async(std::get<std::string>(*choice), nullptr,
                           [weak = WeakObject<GtkWidget>(GTK_WIDGET(icon))](Ref<GdkTexture> texture) {
                             // The picture may arrive after the page is gone. The weak handle then
                             // gives nothing; otherwise the reference taken here keeps the icon
                             // alive through the swap below.
                             Ref<GtkWidget> shown = weak.lock();
                             if (!texture || !shown) return;
                             GtkWidget* box = gtk_widget_get_parent(shown.get());
                             if (box == nullptr) return;
                             // The presentation role keeps the picture from being announced; it is
                             // decoration next to the name.
                             GtkWidget* picture = GTK_WIDGET(g_object_new(GTK_TYPE_IMAGE, "accessible-role",
                                                                          GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
                             gtk_image_set_from_paintable(GTK_IMAGE(picture), GDK_PAINTABLE(texture.get()));
                             gtk_image_set_pixel_size(GTK_IMAGE(picture), kHeaderIconSize);
                             gtk_widget_add_css_class(picture, "properties-icon-picture");
                             // The picture goes in before the icon is taken out, because the icon
                             // marks the place; removed first, it could no longer serve as the
                             // sibling to insert after.
                             gtk_box_insert_child_after(GTK_BOX(box), picture, shown.get());
                             gtk_box_remove(GTK_BOX(box), shown.get());
                           });
  // Folders, links to folders and shortcuts keep their full name, so a folder called "photos.2024"
  // is not cut as if "2024" were a file type.
  const bool whole = entry.is_dir || facts.links_to_folder || shortcut;
  // The value returned is the suffix to leave off, not the name to show. For "report.txt" with
  // ".txt" the next line keeps the first 10 - 4 = 6 characters, "report"; without a value the full
  // name is used.
  const std::optional<std::string_view> suffix = shown_name(entry.name, whole, show_extensions);
  const std::string shown = suffix ? entry.name.substr(0, entry.name.size() - suffix->size()) : entry.name;
  out.name_entry = GTK_ENTRY(gtk_entry_new());
  gtk_editable_set_text(GTK_EDITABLE(out.name_entry), shown.c_str());
  gtk_widget_set_hexpand(GTK_WIDGET(out.name_entry), TRUE);
  gtk_widget_set_valign(GTK_WIDGET(out.name_entry), GTK_ALIGN_CENTER);
  // Enter in the name field activates the window's default button.
  gtk_entry_set_activates_default(out.name_entry, TRUE);
  gtk_editable_set_editable(GTK_EDITABLE(out.name_entry), flags.can_rename);
  gtk_widget_add_css_class(GTK_WIDGET(out.name_entry), "properties-name");
  gtk_accessible_update_property(GTK_ACCESSIBLE(out.name_entry), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Name").c_str(), -1);
  gtk_box_append(header, GTK_WIDGET(out.name_entry));
  gtk_box_append(page, GTK_WIDGET(header));

  PropertiesRows types = append_rows(page, true);
  // Tested before is_dir, so a folder with a volume mounted on it reads "Mounted Volume". The size
  // rows further down choose in the same order.
  if (facts.drive)
    new_selectable_value_label(types, translate("Type"), translate("Mounted Volume"));
  else if (entry.is_dir)
    new_selectable_value_label(types, translate("Type"), entry.type_label);
  else
    new_selectable_value_label(types, translate("Type of file"), type_of_file_text(entry.type_label, entry.name, shortcut));
  // Only ordinary files get the "Opens with" row. For folders, links, trashed items and desktop
  // entries the app widgets in the result are not set, so callers must allow for that.
  if (!entry.is_dir && !entry.is_symlink && !trash_item && entry.content_type != "application/x-desktop") {
    GtkBox* row = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
    GtkBox* app = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
    gtk_widget_set_hexpand(GTK_WIDGET(app), TRUE);
    GtkImage* app_icon =
        GTK_IMAGE(g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
    gtk_widget_add_css_class(GTK_WIDGET(app_icon), "app-icon");
    gtk_widget_set_valign(GTK_WIDGET(app_icon), GTK_ALIGN_CENTER);
    show_default_app_icon(app_icon, facts.default_app_name.has_value(), facts.default_app_icon);
    gtk_box_append(app, GTK_WIDGET(app_icon));
    GtkLabel* app_name =
        GTK_LABEL(gtk_label_new(facts.default_app_name ? facts.default_app_name->c_str()
                                                       : translate("No default application").c_str()));
    gtk_label_set_xalign(app_name, 0);
    gtk_widget_set_hexpand(GTK_WIDGET(app_name), TRUE);
    gtk_label_set_selectable(app_name, TRUE);
    gtk_label_set_ellipsize(app_name, PANGO_ELLIPSIZE_END);
    gtk_widget_add_css_class(GTK_WIDGET(app_name), "property-value");
    gtk_box_append(app, GTK_WIDGET(app_name));
    gtk_box_append(row, GTK_WIDGET(app));
    out.change_app = properties_button(translate("Change..."));
    set_access_key_underlines(GTK_WIDGET(out.change_app), 'c');
    gtk_widget_set_valign(GTK_WIDGET(out.change_app), GTK_ALIGN_CENTER);
    // Without permission to change the app the button stays visible but cannot be pressed.
    gtk_widget_set_sensitive(GTK_WIDGET(out.change_app), flags.can_change_app);
    gtk_accessible_update_property(GTK_ACCESSIBLE(out.change_app), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   translate("Change the app this file opens with").c_str(), -1);
    gtk_box_append(row, GTK_WIDGET(out.change_app));
    // The caption is created for the whole row, so the app's name is then linked to it separately.
    GtkLabel* caption = new_field_caption(types, translate("Opens with"), GTK_WIDGET(row));
    link_row_accessible_label(app_name, caption);
    out.app_name = app_name;
    out.app_icon = app_icon;
  }

  PropertiesRows place = append_rows(page, true);
  // A trashed item shows where it came from. If that cannot be worked out, it falls back to the
  // ordinary Location row.
  if (const std::optional<std::string> origin = trash_origin_folder(entry)) {
    new_value_label(place, translate("Origin"), location_title(titles, *origin));
  } else {
    // An item without a known parent shows its own location.
    const std::string& shown_place = facts.parent ? *facts.parent : entry.uri;
    new_value_label(place, translate("Location"), location_title(titles, shown_place));
  }
  if (facts.link_target) {
    // A shortcut to "/opt/tools/run" shows just "run" as its description; other links show the
    // full target path.
    if (shortcut)
      new_value_label(place, translate("Description"), link_description(*facts.link_target));
    else
      new_value_label(place, translate("Target"), *facts.link_target);
  }
  // In this branch size, size_on_disk and contains in the result are not set, so there are no
  // labels here for a folder count to fill.
  if (facts.drive) {
    // The volume mounted here: its own properties hold its sizes.
    GtkBox* target = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
    // A volume without a label is named by its kind.
    GtkLabel* volume = GTK_LABEL(gtk_label_new(
        (facts.drive->label.empty() ? translate(drive_kind_text(facts.drive->kind)) : facts.drive->label).c_str()));
    gtk_label_set_xalign(volume, 0);
    gtk_widget_set_hexpand(GTK_WIDGET(volume), TRUE);
    gtk_label_set_selectable(volume, TRUE);
    gtk_label_set_ellipsize(volume, PANGO_ELLIPSIZE_END);
    gtk_widget_add_css_class(GTK_WIDGET(volume), "property-value");
    gtk_box_append(target, GTK_WIDGET(volume));
    out.volume_properties = properties_button(translate("Properties"));
    set_access_key_underlines(GTK_WIDGET(out.volume_properties), 'p');
    gtk_widget_set_valign(GTK_WIDGET(out.volume_properties), GTK_ALIGN_CENTER);
    // Starts insensitive, and nothing here turns it on; the button is handed to the caller
    // together with the volume's label.
    gtk_widget_set_sensitive(GTK_WIDGET(out.volume_properties), FALSE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(out.volume_properties), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   translate("Properties of the mounted volume").c_str(), -1);
    gtk_box_append(target, GTK_WIDGET(out.volume_properties));
    out.volume_label = volume;
    new_field_caption(place, translate("Target"), GTK_WIDGET(target));
  } else if (entry.is_dir) {
    // Left blank and returned, so that the background folder count can write into them while it
    // runs.
    out.size = empty_value(place, "Size");
    out.size_on_disk = empty_value(place, "Size on disk");
    out.contains = empty_value(place, "Contains");
  } else {
    // A size that is not known shows as blank, so it cannot be mistaken for an empty file.
    new_selectable_value_label(place, translate("Size"), entry.size ? format_size_with_bytes(*entry.size) : "");
    new_selectable_value_label(place, translate("Size on disk"),
                               facts.allocated_size ? format_size_with_bytes(*facts.allocated_size) : "");
  }

  PropertiesRows dates = append_rows(page, true);
  gtk_widget_add_css_class(GTK_WIDGET(dates.grid), "properties-dates");
  // The flag travels with the value, so the 0 that stands in for a missing date can be told from a
  // real 0. Modified and Deleted are passed in the same way.
  new_selectable_value_label(dates, translate("Created"),
                             keep_meridiem_together(long_time_text_nonnegative(facts.created.has_value(),
                                                                               facts.created.value_or(0))));
  // Folders get only the Created date, plus Deleted when they are in the trash.
  if (!entry.is_dir) {
    new_selectable_value_label(dates, translate("Modified"),
                               keep_meridiem_together(long_time_text(entry.modified.has_value(), entry.modified.value_or(0))));
    new_selectable_value_label(dates, translate("Accessed"), keep_meridiem_together(format_date_or_not_provided(facts.accessed)));
  }
  if (trash_item)
    new_selectable_value_label(dates, translate("Deleted"),
                               keep_meridiem_together(long_time_text(entry.trash_deletion_date.has_value(),
                                                                     entry.trash_deletion_date.value_or(0))));

  PropertiesRows attributes = append_rows(page, true);
  // A folder's checks are stacked because its Read-only text is long; a file's sit side by side.
  GtkBox* checks = GTK_BOX(gtk_box_new(entry.is_dir ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, 6));
  gtk_widget_add_css_class(GTK_WIDGET(checks), "properties-attributes");
  out.read_only = GTK_CHECK_BUTTON(gtk_check_button_new_with_label(
      translate(entry.is_dir ? "Read-only (Only applies to files in folder)" : "Read-only").c_str()));
  set_access_key_underlines(GTK_WIDGET(out.read_only), 'r');
  // A folder shows the mixed state, neither on nor off, since the check speaks for the files
  // inside. For a file, a clear owner write bit ticks the box: mode 0444 is read-only and 0644 is
  // not. An unknown mode leaves it unticked.
  if (entry.is_dir)
    gtk_check_button_set_inconsistent(out.read_only, TRUE);
  else
    gtk_check_button_set_active(out.read_only, facts.mode && (*facts.mode & 0200) == 0);
  out.hidden = GTK_CHECK_BUTTON(gtk_check_button_new_with_label(translate("Hidden").c_str()));
  set_access_key_underlines(GTK_WIDGET(out.hidden), 'h');
  // Either sign is enough: a name that starts with a dot, or the entry's own hidden flag.
  gtk_check_button_set_active(out.hidden, entry.name.starts_with('.') || entry.is_hidden);
  // The window turns on what it can apply.
  gtk_widget_set_sensitive(GTK_WIDGET(out.read_only), FALSE);
  gtk_widget_set_sensitive(GTK_WIDGET(out.hidden), FALSE);
  (void)flags;
  // A long check text (a folder's Read-only) wraps inside the page instead of widening it.
  for (GtkCheckButton* check : {out.read_only, out.hidden})
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(check)); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_LABEL(c)) {
        // The text is a label inside the check button, found by walking its children. WORD_CHAR
        // also allows a break within a word that is too long for the line.
        gtk_label_set_wrap(GTK_LABEL(c), TRUE);
        gtk_label_set_wrap_mode(GTK_LABEL(c), PANGO_WRAP_WORD_CHAR);
      }
  gtk_box_append(checks, GTK_WIDGET(out.read_only));
  gtk_box_append(checks, GTK_WIDGET(out.hidden));
  new_field_caption(attributes, translate("Attributes"), GTK_WIDGET(checks));
  // Works on the whole page, so it comes after the last group of rows has been added; a group
  // appended later would miss it.
  align_row_captions(page);
  return out;
}

}  // namespace tw
