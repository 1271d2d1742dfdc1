// The user's glyph set: the glyphs of a chosen Windows symbol font, rendered into an icon theme
// folder by the glyph import, replace the program's own icons in commands, menus and the skin's
// icon rules. Installing a set puts its folder on the icon theme's search path, writes a
// stylesheet that renames the skin's icon references, and redraws the images that show icons.
// Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/icon_files/truetype.hpp"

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

// Called with the status after every change of it (a new choice, an installed result) until it
// answers false; a listener may add listeners while it runs.
void add_user_glyph_listener(std::function<bool(const UserGlyphStatus&)> listener);

// What the glyph import is asked for: every code with a glyph (the icon list, then the
// aliases), in its plain form and at each size from 9 to 24 pixels as its sized name.
[[nodiscard]] std::vector<GlyphRequest> user_glyph_requests();
// <user cache folder>/orvalend/windows-glyphs
[[nodiscard]] std::filesystem::path windows_glyphs_cache_folder();

struct UserGlyphRequest {
  std::uint64_t generation = 0;
  std::string font;
  std::filesystem::path cache;
  std::vector<GlyphRequest> glyphs;
  std::string skin_css;  // the skin's stylesheet that the glyph stylesheet renames
};
// Imports the font's glyphs on a worker, then on this thread installs the result when the
// generation is still current, builds the glyph stylesheet when it did, and calls `done`.
void load_user_glyphs_task(UserGlyphRequest request, std::function<void(bool installed)> done = {});

// The font in use is symbolFont while useIconFiles is on. A new font starts a load of its
// glyphs; no font empties the set and removes the glyph stylesheet. True when it changed.
bool apply_symbol_font(bool use_icon_files, const std::optional<std::string>& font, std::string skin_css,
                       std::function<void(bool installed)> done = {});

}  // namespace tw
