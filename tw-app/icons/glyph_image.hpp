// Program icons shown as small images (commands, menus, buttons): by icon code, or by the glyph
// id the window code names them with. Each image is registered, so that a change of the
// user's glyph set or picture folder redraws them all. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tw-app/icons/picture_set.hpp"

namespace tw {

// Codes of the program's icons that code outside the command tables names directly.
inline constexpr int kIconArrowDown = 7;
inline constexpr int kIconArrowSwap = 30;
inline constexpr int kIconUndo = 31;
inline constexpr int kIconArrowUp = 32;
inline constexpr int kIconCheckmark = 36;
inline constexpr int kIconChevronDown = 40;
inline constexpr int kIconChevronUp = 45;
inline constexpr int kIconDelete = 56;
inline constexpr int kIconCloud = 50;
inline constexpr int kIconDismiss = 61;
inline constexpr int kIconDocumentPicture = 69;
inline constexpr int kIconDocumentCopy = 70;
inline constexpr int kIconFolderPicture = 76;
inline constexpr int kIconImagePicture = 92;
inline constexpr int kIconPhone = 116;
inline constexpr int kIconPause = 115;
inline constexpr int kIconPlay = 117;
inline constexpr int kIconShield = 132;

// The icon code a glyph id stands for.
[[nodiscard]] std::optional<int> glyph_id_code(std::string_view glyph);

// A centred image with the style class "glyph" and the presentation role, showing the icon at
// the pixel size.
GtkWidget* new_glyph_image(int code, int pixel_size);
GtkWidget* new_glyph_image(std::string_view glyph, int pixel_size);
// Shows the icon in an existing image at the pixel size.
void set_icon_image(GtkImage* image, int code, int pixel_size);
void set_icon_image(GtkImage* image, std::string_view glyph, int pixel_size);
// What an image asks the Explorer picture folder for: the icon's own picture (the default), a
// command's (by its action id, then the icon's), a place's, or none.
struct PictureRole {
  ExplorerIconRole role = ExplorerIconRole::Icon;
  std::string action;
};
// Shows the icon and registers the image with the role, which later redraws (and
// set_icon_image) keep.
void show_glyph_icon(GtkImage* image, int code, int pixel_size, PictureRole role);
// A glyph image of a command button: it shows the command's Explorer picture when the folder
// has one.
GtkWidget* new_command_glyph_image(std::string_view glyph, int pixel_size, std::string_view action);
// The glyph id an image made above shows (empty for other widgets and for images set by code).
std::string_view glyph_image_id(GtkWidget* image);
// Draws every live registered image again with its code and size.
void refresh_registered_icon_images();

// Shows the user's picture of an icon-set slot (16 pixels for slots 34 and 35, else `size`), or
// the program's icon `fallback` when the set has none; the image is remembered, so that a new
// set or a new scale factor draws it again.
void show_user_icon_slot(GtkImage* image, std::uint8_t slot, int fallback, int size);
// Draws it once, unregistered.
void user_icon_slot_image(GtkImage* image, std::uint8_t slot, int fallback, int size);
void refresh_user_icon_slot_image(GtkImage* image);
// Draws every live image shown by slot again (the art images' refresh runs it).
void refresh_user_icon_slot_images();

}  // namespace tw
