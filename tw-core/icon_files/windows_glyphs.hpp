// The import of glyphs from the user's chosen Windows icon font (SegoeIcons.ttf, segmdl2.ttf):
// each wanted glyph the font has becomes an SVG file of a small "hicolor" icon theme in a key
// folder of the cache, found by the toolkit as a symbolic icon. A second run with the same font
// and the same requests reads only the index. Runs on a worker thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/icon_files/truetype.hpp"

namespace tw {

struct WindowsGlyphSet {
  std::optional<std::filesystem::path> theme_folder;  // present when any icon is available
  std::vector<std::string> names;                     // sorted, each once
  std::optional<std::string> message;                 // why the font could not be used
  bool operator==(const WindowsGlyphSet&) const = default;
};

[[nodiscard]] std::vector<GlyphRequest> valid_glyph_requests(const std::vector<GlyphRequest>& requests);
[[nodiscard]] std::optional<WindowsGlyphSet> read_glyph_index(const std::filesystem::path& key_folder);
[[nodiscard]] WindowsGlyphSet import_windows_glyphs(const std::string& font_path,
                                                    const std::vector<GlyphRequest>& requests,
                                                    const std::filesystem::path& cache_folder);

}  // namespace tw
