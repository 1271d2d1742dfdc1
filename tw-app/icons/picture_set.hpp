// The user's imported picture set as this thread holds it: the chosen folder, the name tables
// that map a picture key to a file for each appearance variant, and the files already read.
// The loader and the icon pickers read and fill it; widgets that show pictures register to be
// refreshed when the folder or the variant changes.
//
// Threading: one record per thread, used on the GTK main thread.
#pragma once

#include <gdk/gdk.h>
#include <glib.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

using PictureBytes = std::shared_ptr<GBytes>;  // empty: the file was found unusable
// variant name -> (lower-case picture key -> picture path)
using PictureNameTables = std::map<std::string, std::map<std::string, std::string>>;

// Indexed by variant: high contrast * 2 + dark.
inline constexpr std::array<std::string_view, 4> kPictureVariantFolders = {
    "contrast-standard/theme-light", "contrast-standard/theme-dark", "contrast-white", "contrast-black"};

[[nodiscard]] PictureBytes make_picture_bytes(GBytes* adopted);

// Whether the path was read before, and what it gave.
[[nodiscard]] std::optional<PictureBytes> cached_picture(std::string_view path);
// Records what a path gave; the entry it replaces, if any.
std::optional<PictureBytes> cache_picture(std::string_view path, PictureBytes bytes);
// The picture of a key (any case) in the current variant's table, or none.
[[nodiscard]] std::optional<std::string> picture_path_for_key(std::string_view key);

struct PictureFolderChange {
  bool changed = false;
  std::uint64_t generation = 0;
};
// A new folder drops the name tables and the cache and raises the generation; the same folder
// (also spelt with another slash) changes nothing.
PictureFolderChange set_explorer_folder(std::optional<std::string> folder);
[[nodiscard]] std::optional<std::string> picture_folder();
// The loader hands over the tables it read for the generation; stale ones are dropped (false).
// An installed set refreshes every registered picture.
bool install_explorer_icon_set(std::uint64_t generation, PictureNameTables tables);
// Blocking: the variant folders of a picture folder (or of its "images" folder when it holds
// none), each one that could be listed.
[[nodiscard]] PictureNameTables scan_explorer_icon_set(const std::string& folder);
// Scans on a worker and installs the set when the folder is still the generation's.
void load_explorer_icon_set_task(std::string folder, std::uint64_t generation);

// The file's bytes when it is a regular file of at most 256 KiB holding an SVG that renders;
// remembered (also as unusable) until the folder changes.
[[nodiscard]] std::optional<PictureBytes> load_explorer_icon(const std::string& path);

enum class ExplorerIconRole : std::uint8_t { None, Icon, Location, Command };
// The picture file for an icon code in its role (`action` names the command), in the current
// variant only; none falls back to the glyph.
[[nodiscard]] std::optional<std::string> explorer_icon_for_location(int code, ExplorerIconRole role,
                                                                    std::string_view action = {});
// The picture drawn `pixel_size` x scale pixels wide, its design kept at `base` units.
[[nodiscard]] GdkTexture* explorer_icon_texture(int code, ExplorerIconRole role, std::string_view action, int size,
                                                int base, int pixel_size, int scale);
void set_picture_variant(int variant);
[[nodiscard]] int picture_variant();

// Runs after every change of the folder, the variant or the installed set until it answers false.
void add_picture_refresh(std::function<bool()> refresh);
// Redraws what shows pictures (the refreshes above, every art image), then tells the listeners
// below; the changes here call it themselves.
void notify_explorer_icons_changed();

// What the settings page shows of the picture folder: none in use, its set being read, a set
// without any variant folder, or how many of the names the program asks for the current
// variant's folder holds.
struct ExplorerIconStatus {
  enum class Kind : std::uint8_t { Off = 0, Loading = 1, NoPictures = 2, Coverage = 3 };
  Kind kind = Kind::Off;
  unsigned found = 0;
  unsigned needed = 0;
  bool operator==(const ExplorerIconStatus&) const = default;
};
[[nodiscard]] ExplorerIconStatus explorer_icon_status();
// Called with the status after every change of the folder, the set or the variant (after the
// images were redrawn) until it answers false; it may add listeners while it runs.
void add_explorer_icon_listener(std::function<bool(const ExplorerIconStatus&)> listener);
// The variant follows the skin's appearance (light or dark, high contrast) from now on.
void follow_icon_appearance();

}  // namespace tw
