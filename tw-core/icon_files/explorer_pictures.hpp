// Pictures of the Windows Explorer interface that the user points the program at, as SVG files
// in one folder per appearance variant: which file stands for which icon, command or place, the
// scan of a variant folder, and the re-framing that draws each picture as its 16-unit design.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Lower-case picture name (the file name without ".svg" or ".SVG") -> path.
using ExplorerPictureFolder = std::map<std::string, std::string>;

// Files larger than this are never read.
inline constexpr std::size_t kExplorerPictureLimit = 262'144;

// One variant folder, not recursive; unreadable entries are skipped.
[[nodiscard]] ExplorerPictureFolder scan_explorer_picture_folder(const std::string& folder);

// The picture of an icon code, of a command (action id and icon code), and of an address-bar
// place (by its icon code).
[[nodiscard]] std::optional<std::string_view> explorer_picture_for_icon(int code);
[[nodiscard]] std::optional<std::string_view> explorer_picture_for_command(std::string_view action, int code);
[[nodiscard]] std::optional<std::string_view> explorer_picture_for_place(int code);
// Every picture name the program can ask for, in table order, with repeats.
[[nodiscard]] std::vector<std::string> explorer_picture_names();

// The picture as a 16 by 16 unit design inside an image of `pixel_size` pixels; with `size`
// above `base` it keeps its design size, centred. None for text that is no single <svg> root.
[[nodiscard]] std::optional<std::string> reframe_explorer_svg(std::string_view text, int size, int base,
                                                              int pixel_size);

}  // namespace tw
