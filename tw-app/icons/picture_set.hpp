// The user's imported picture set as this thread holds it: the chosen folder, the name tables
// that map a picture key to a file for each appearance variant, and the files already read.
// The loader and the icon pickers read and fill it; widgets that show pictures register to be
// refreshed when the folder or the variant changes.
//
// Threading: one record per thread, used on the GTK main thread.
#pragma once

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
PictureFolderChange set_picture_folder(std::optional<std::string> folder);
[[nodiscard]] std::optional<std::string> picture_folder();
// The loader hands over the tables it read for the generation; stale ones are dropped.
void set_picture_name_tables(std::uint64_t generation, PictureNameTables tables);
void set_picture_variant(int variant);
[[nodiscard]] int picture_variant();

// Runs after every change of the folder or the variant until `alive` answers false.
void add_picture_refresh(std::function<bool()> refresh);

}  // namespace tw
