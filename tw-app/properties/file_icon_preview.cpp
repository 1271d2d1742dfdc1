/*
 * Puts program art and an initially hidden picture side by side in one box, both at the same size,
 * so the owner can switch between them by visibility alone.
 */
#include "tw-app/properties/file_icon_preview.hpp"

namespace tw {

FileIconPreview new_file_icon_preview(std::uint32_t art) {
  constexpr int kSize = 32;
  FileIconPreview preview;
  preview.art = art;
  preview.box = GTK_BOX(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_HORIZONTAL, "accessible-role",
                                     GTK_ACCESSIBLE_ROLE_IMG, nullptr));
  gtk_widget_set_valign(GTK_WIDGET(preview.box), GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(GTK_WIDGET(preview.box), "file-icon-shown");
  preview.art_image = ArtImage::create();
  ArtImage::set_art(preview.art_image, art, kSize);
  gtk_box_append(preview.box, GTK_WIDGET(preview.art_image));
  // The box already has the image role, so the picture inside is marked as presentation and not
  // announced as a second image.
  preview.picture = GTK_IMAGE(g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  gtk_image_set_pixel_size(preview.picture, kSize);
  gtk_widget_set_visible(GTK_WIDGET(preview.picture), FALSE);
  gtk_box_append(preview.box, GTK_WIDGET(preview.picture));
  return preview;
}

}  // namespace tw
