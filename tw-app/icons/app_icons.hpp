// The program's own icons by code: each code's file in the compiled icon bundle, its glyph of
// the Windows symbol font, the glyph names rendered into the user's glyph folder, and which
// name an icon shows at a size (the user's glyph when the set has it, else our own drawing).
// Main thread only (the user glyph names are per thread).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace tw {

inline constexpr int kAppIconCount = 158;
// Where the bundle's SVGs sit, in the icon-theme layout (scalable/<context>/<name>.svg).
inline constexpr const char* kIconBundlePath = "/io/orvalend/Development/Native/icons";

struct AppIcon {
  // The resource name (the SVG's file name without ".svg"); "" for a code out of range.
  [[nodiscard]] static const char* name(int code);
  // The name glyph files are keyed by: an alias code's own, else the resource name.
  [[nodiscard]] static const char* glyph_key_name(int code);
  // The first code whose resource name is `name`.
  [[nodiscard]] static std::optional<int> code_of(std::string_view name);
  // The first code whose glyph key name is `key_name`.
  [[nodiscard]] static std::optional<int> code_of_glyph_key(std::string_view key_name);
};

struct GlyphInfo {
  const char* name;
  char32_t code_point;
  bool operator==(const GlyphInfo&) const = default;
};
struct Glyph {
  [[nodiscard]] static std::optional<GlyphInfo> info(int code);
};

// Every code but the aliases 8 to 21: the order in which glyph names are tried and counted.
[[nodiscard]] std::span<const std::uint8_t> glyph_icon_codes();
// The number of codes with a glyph.
[[nodiscard]] int glyph_code_count();

[[nodiscard]] int glyph_design_size(int code, int size);
[[nodiscard]] std::string glyph_key(int code);
[[nodiscard]] std::string glyph_key_for_size(int code, int size);
// The icon name a code shows at a pixel size.
[[nodiscard]] std::string glyph_source(int code, int size);
// The user's glyph for a code at a size (0: its plain glyph) when the user's glyph set has it,
// else `default_name`.
[[nodiscard]] std::string user_glyph_icon_name(int code, int size, std::string_view default_name);

// The glyph icon names of the user's glyph folder (empty: the program's own icons).
void set_user_glyph_names(std::set<std::string> names);
[[nodiscard]] const std::set<std::string>& user_glyph_names();
// Codes (the icon list, then the aliases) with a glyph whose 16-pixel name the set holds.
[[nodiscard]] int count_available_glyphs();

// Registers the compiled icon bundle with GIO, once per process.
void register_icon_bundle();
// Puts the bundle on the display's icon theme, unless it is there already.
void add_builtin_icons_to_theme(GdkDisplay* display);

}  // namespace tw
