#include "tw-app/icons/glyph_image.hpp"

#include <string>

namespace tw {

namespace {

constexpr const char* kGlyphKey = "tw-glyph-id";

const char* icon_name_for(std::string_view glyph) {
  struct Pair {
    std::string_view glyph;
    const char* icon;
  };
  // Until the program's own glyph set is drawn, each glyph shows the desktop's nearest symbolic icon.
  static constexpr Pair kIcons[] = {
      {"Add", "list-add-symbolic"},
      {"AddNetworkLocation", "network-server-symbolic"},
      {"Apps", "view-app-grid-symbolic"},
      {"AppsListDetail", "view-list-symbolic"},
      {"ArrowAutofitHeight", "zoom-fit-best-symbolic"},
      {"ArrowClockwise", "view-refresh-symbolic"},
      {"ArrowCounterclockwise", "object-rotate-left-symbolic"},
      {"ArrowDownload", "folder-download-symbolic"},
      {"ArrowLeft", "go-previous-symbolic"},
      {"ArrowRight", "go-next-symbolic"},
      {"ArrowSort", "view-sort-ascending-symbolic"},
      {"ArrowSwap", "object-flip-horizontal-symbolic"},
      {"ArrowUndo", "edit-undo-symbolic"},
      {"ArrowUp", "go-up-symbolic"},
      {"Branch", "media-playlist-consecutive-symbolic"},
      {"Cancel", "process-stop-symbolic"},
      {"CellPhone", "phone-symbolic"},
      {"CheckMark", "object-select-symbolic"},
      {"CheckboxChecked", "checkbox-checked-symbolic"},
      {"ChevronDoubleLeft16", "go-first-symbolic"},
      {"ChevronDown", "pan-down-symbolic"},
      {"ChevronDown16", "pan-down-symbolic"},
      {"ChevronRight", "pan-end-symbolic"},
      {"ChevronRight16", "pan-end-symbolic"},
      {"ChevronUp", "pan-up-symbolic"},
      {"ChromeMaximize", "window-maximize-symbolic"},
      {"ChromeMinimize", "window-minimize-symbolic"},
      {"ChromeRestore", "window-restore-symbolic"},
      {"ClipboardPaste", "edit-paste-symbolic"},
      {"Clock", "document-open-recent-symbolic"},
      {"Cloud", "weather-overcast-symbolic"},
      {"Close", "window-close-symbolic"},
      {"Collection", "folder-pictures-symbolic"},
      {"ContentView", "view-list-symbolic"},
      {"Copy", "edit-copy-symbolic"},
      {"CopyTo", "edit-copy-symbolic"},
      {"Cut", "edit-cut-symbolic"},
      {"Delete", "user-trash-symbolic"},
      {"DeleteDismiss", "edit-delete-symbolic"},
      {"Desktop", "user-desktop-symbolic"},
      {"Details", "view-list-symbolic"},
      {"DisconnectNetworkDrive", "network-offline-symbolic"},
      {"Dismiss", "window-close-symbolic"},
      {"Document", "text-x-generic-symbolic"},
      {"Documents", "folder-documents-symbolic"},
      {"Download", "folder-download-symbolic"},
      {"Drive", "drive-harddisk-symbolic"},
      {"DriveOptical", "drive-optical-symbolic"},
      {"DriveRemovable", "drive-removable-media-symbolic"},
      {"Eject", "media-eject-symbolic"},
      {"Eye", "view-reveal-symbolic"},
      {"FavoriteStar", "non-starred-symbolic"},
      {"FavoriteStarFill", "starred-symbolic"},
      {"Filter", "funnel-symbolic"},
      {"Folder", "folder-symbolic"},
      {"FolderZip", "package-x-generic-symbolic"},
      {"Grid", "view-grid-symbolic"},
      {"HardDrive", "drive-harddisk-symbolic"},
      {"History", "document-open-recent-symbolic"},
      {"Home", "user-home-symbolic"},
      {"Image", "image-x-generic-symbolic"},
      {"InvertSelection", "edit-select-symbolic"},
      {"Link", "insert-link-symbolic"},
      {"List", "view-list-symbolic"},
      {"MapNetworkDrive", "network-workgroup-symbolic"},
      {"MoreHorizontal", "view-more-horizontal-symbolic"},
      {"Music", "folder-music-symbolic"},
      {"Network", "network-workgroup-symbolic"},
      {"NewWindow", "window-new-symbolic"},
      {"Open", "document-open-symbolic"},
      {"OpenFile", "document-open-symbolic"},
      {"PanelLeft", "sidebar-show-symbolic"},
      {"PanelRight", "sidebar-show-right-symbolic"},
      {"Paste", "edit-paste-symbolic"},
      {"Phone", "phone-symbolic"},
      {"Picture", "image-x-generic-symbolic"},
      {"PinnedFill", "view-pin-symbolic"},
      {"Pictures", "folder-pictures-symbolic"},
      {"Pin", "view-pin-symbolic"},
      {"Properties", "document-properties-symbolic"},
      {"Redo", "edit-redo-symbolic"},
      {"Refresh", "view-refresh-symbolic"},
      {"Rename", "document-edit-symbolic"},
      {"Search", "system-search-symbolic"},
      {"SearchSettings", "preferences-system-search-symbolic"},
      {"SelectAll", "edit-select-all-symbolic"},
      {"SelectNone", "edit-clear-symbolic"},
      {"Server", "network-server-symbolic"},
      {"Settings", "emblem-system-symbolic"},
      {"Share", "send-to-symbolic"},
      {"Repair", "document-properties-symbolic"},
      {"Info", "dialog-information-symbolic"},
      {"Shortcut", "emblem-symbolic-link-symbolic"},
      {"Sort", "view-sort-ascending-symbolic"},
      {"TVMonitor", "computer-symbolic"},
      {"Tag", "tag-symbolic"},
      {"TextBulletList", "view-list-bullet-symbolic"},
      {"TextColumnTwo", "view-dual-symbolic"},
      {"TextDescription", "view-paged-symbolic"},
      {"Undo", "edit-undo-symbolic"},
      {"Video", "video-x-generic-symbolic"},
      {"Videos", "folder-videos-symbolic"},
      {"View", "view-grid-symbolic"},
      {"ViewExtraLarge", "view-grid-symbolic"},
      {"ViewLarge", "view-grid-symbolic"},
      {"ViewMedium", "view-grid-symbolic"},
      {"ViewSmall", "view-grid-symbolic"},
      {"WeatherMoon", "weather-clear-night-symbolic"},
      {"WeatherSunny", "weather-clear-symbolic"},
      {"Wrench", "applications-engineering-symbolic"},
      {"ZipFolder", "package-x-generic-symbolic"},
  };
  for (const Pair& pair : kIcons)
    if (pair.glyph == glyph) return pair.icon;
  return "image-missing-symbolic";
}

}  // namespace

GtkWidget* new_glyph_image(std::string_view glyph, int pixel_size) {
  GtkWidget* image = gtk_image_new_from_icon_name(icon_name_for(glyph));
  gtk_image_set_pixel_size(GTK_IMAGE(image), pixel_size);
  gtk_widget_set_halign(image, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(image, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(image, "glyph");
  g_object_set(image, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
  g_object_set_data_full(G_OBJECT(image), kGlyphKey, g_strndup(glyph.data(), glyph.size()), g_free);
  return image;
}

void set_icon_image(GtkImage* image, std::string_view glyph, int pixel_size) {
  gtk_image_set_from_icon_name(image, icon_name_for(glyph));
  gtk_image_set_pixel_size(image, pixel_size);
  g_object_set_data_full(G_OBJECT(image), kGlyphKey, g_strndup(glyph.data(), glyph.size()), g_free);
}

std::string_view glyph_image_id(GtkWidget* image) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(image), kGlyphKey));
  return id != nullptr ? std::string_view(id) : std::string_view();
}

}  // namespace tw
