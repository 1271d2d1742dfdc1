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
  static constexpr Pair kIcons[] = {
      {"ArrowLeft", "go-previous-symbolic"},    {"ArrowRight", "go-next-symbolic"},
      {"ArrowUp", "go-up-symbolic"},            {"ArrowClockwise", "view-refresh-symbolic"},
      {"ChevronRight16", "go-next-symbolic"},   {"Clock", "document-open-recent-symbolic"},
      {"Pin", "view-pin-symbolic"},             {"Folder", "folder-symbolic"},
      {"Document", "text-x-generic-symbolic"},
      {"ChevronDown", "pan-down-symbolic"},     {"ChevronDoubleLeft16", "go-first-symbolic"},
      {"Cancel", "edit-clear-symbolic"},        {"Home", "user-home-symbolic"},
      {"Network", "network-workgroup-symbolic"}, {"Settings", "emblem-system-symbolic"},
      {"Picture", "image-x-generic-symbolic"},  {"TVMonitor", "computer-symbolic"},
      {"Delete", "user-trash-symbolic"},        {"Eject", "media-eject-symbolic"},
      {"Search", "system-search-symbolic"},     {"Drive", "drive-harddisk-symbolic"},
      {"Tag", "tag-symbolic"},                  {"Download", "folder-download-symbolic"},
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

std::string_view glyph_image_id(GtkWidget* image) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(image), kGlyphKey));
  return id != nullptr ? std::string_view(id) : std::string_view();
}

}  // namespace tw
