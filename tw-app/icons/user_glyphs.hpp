// The user's glyph set: the glyphs of a chosen Windows symbol font, rendered into an icon theme
// folder by the glyph import, replace the program's own icons in commands, menus and the skin's
// icon rules. Installing a set puts its folder on the icon theme's search path, writes a
// stylesheet that renames the skin's icon references, and redraws the images that show icons.
// Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tw {

struct UserGlyphResult {
  std::optional<std::filesystem::path> folder;  // the theme folder the glyphs were written to
  std::set<std::string> names;
  std::optional<std::string> error;  // why the font could not be read
};

enum class UserGlyphLoad { None, Loading, Failed, Ready };

struct UserGlyphStatus {
  UserGlyphLoad load = UserGlyphLoad::None;
  std::string error;
  int found = 0;   // codes with a glyph whose 16-pixel name the set holds
  int needed = 0;  // codes with a glyph
};

// A new font chosen (or none): a new generation, whose result alone will be installed.
[[nodiscard]] std::uint64_t begin_user_glyph_load();
// Installs a result of the current generation; false (and nothing changes) for an older one.
bool install_user_glyph_set(std::uint64_t generation, const UserGlyphResult& result);
[[nodiscard]] const UserGlyphStatus& user_glyph_status();

// The size a skin rule's icons are drawn at: its background-size, else its min-width, in px.
[[nodiscard]] std::optional<int> glyph_rule_size(std::string_view block);
// The rules of `skin_css` whose icon references the glyph set renames, with only those
// declarations; empty when nothing is renamed.
[[nodiscard]] std::string user_glyph_css(std::string_view skin_css);
// Puts the glyph folder on the display's icon search path, loads the glyph stylesheet for the
// skin text above the skin's own providers, and redraws every image that shows an icon name.
void build_user_glyph_css(std::string_view skin_css);

}  // namespace tw
