// TwArtImage: the widget that shows the picture of an item, a place, a drive or a file type from
// an art code (the kind in the low byte, parameters in the two bytes above) and a pixel size:
// a picture of the user's icon set when it has one for the art, else the program's icon with
// its tint classes, emblem and network frame; with link and lock badges on top.
// The program's icons come from its own bundle (app_icons), or from the user's symbol-font
// glyphs where the glyph set has one. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>

G_BEGIN_DECLS
#define TW_TYPE_ART_IMAGE (tw_art_image_get_type())
G_DECLARE_FINAL_TYPE(TwArtImage, tw_art_image, TW, ART_IMAGE, GtkWidget)
G_END_DECLS

namespace tw {

// Art kinds (the low byte of an art code).
enum class ArtKind : std::uint8_t {
  TintedHome = 0,
  TintedThisPc = 1,
  TintedNetwork = 2,
  TintedKnownFolder = 3,
  TintedColourTag = 4,
  ProgramIcon = 5,
  PlainFolder = 7,
  KnownFolderArt = 8,
  DriveVariant = 9,
  PlainDrive = 10,
  ZipFolder = 11,
  ArchiveFile = 12,
  FileArt = 13,
  NetworkTile = 14,
  Unset = 15,
};

// The program icon of the recycle bin: plain for an empty bin, in the Home-like tinted art for
// one that holds items.
inline constexpr std::uint8_t kRecycleBinIcon = 56;

[[nodiscard]] constexpr std::uint32_t art_code(ArtKind kind, std::uint8_t byte1 = 0, std::uint8_t byte2 = 0) {
  return std::uint32_t(kind) | (std::uint32_t(byte1) << 8) | (std::uint32_t(byte2) << 16);
}
// Whether two art codes show the same picture.
[[nodiscard]] bool same_art_picture(std::uint32_t a, std::uint32_t b);
// The slot of the user's icon set that stands for an art, if any.
[[nodiscard]] std::optional<std::uint8_t> art_user_icon_slot(std::uint32_t art);

class ArtImage {
 public:
  [[nodiscard]] static TwArtImage* create();
  // Redraws only when the picture or the size changes (rows call it on every rebind).
  static void set_art(TwArtImage* image, std::uint32_t art, int pixel_size);
  static void refresh(TwArtImage* image);
  static void set_badge(TwArtImage* image, bool link, bool locked, int size);
  // Draws the badges alone, for a picture another widget draws beneath them.
  static void show_badges_only(TwArtImage* image);
  // Called once at once and after every redraw.
  static void on_redraw(TwArtImage* image, std::function<void(TwArtImage*)> callback);
  // Keeps `widget` visible exactly while the picture is not the user's own.
  static void hide_while_user_icon(TwArtImage* image, GtkWidget* widget);
  // Redraws every live art image of the thread (after the icon set or the contrast changed).
  static void refresh_all();
  // Whether lock badges show (the lockEmblems preference).
  static void set_lock_emblems(bool on);
  // Whether the skin is in high contrast: tinted icons then keep their symbolic form and tint
  // classes instead of their coloured versions. Redraws every art image when it changes.
  static void set_high_contrast(bool on);

  [[nodiscard]] static std::uint32_t art(TwArtImage* image);
  [[nodiscard]] static int pixel_size(TwArtImage* image);
  [[nodiscard]] static GtkImage* image(TwArtImage* image);
  // The themed icon or glyph the picture shows (a colour icon is drawn from a ready picture, so
  // the image itself holds no name), or null for the user's own picture.
  [[nodiscard]] static const char* icon_name(TwArtImage* image);
  [[nodiscard]] static GtkWidget* emblem(TwArtImage* image);  // null until first needed
};

// The two boxes of the network emblem, "network-stem" then "network-bar": centred and
// presentational, sized and shown by the image.
struct NetworkEmblem {
  GtkWidget* stem;
  GtkWidget* bar;
};
[[nodiscard]] NetworkEmblem new_network_emblem();

// The round plate behind a status badge ("badge-plate") and the badge's picture, both at the
// bottom centre and presentational until the image places them; in no container yet.
struct BadgePlate {
  GtkWidget* plate;
  GtkWidget* badge;
};
[[nodiscard]] BadgePlate new_badge_plate();

}  // namespace tw
