#pragma once
// The embedded stylesheets and the small ones generated at run time.

#include <optional>
#include <string>
#include <string_view>

#include "tw-app/theme/skin.hpp"

namespace tw {

enum class Stylesheet { MainSkin, LightPalette, DarkPalette, HighContrast };

// Resource path of an embedded stylesheet.
const char* stylesheet_resource(Stylesheet sheet);
// The whole text of an embedded stylesheet (empty when the resource is missing).
std::string stylesheet_text(Stylesheet sheet);

// "#1a7080" and so on; nothing for Windows (the palette's own accent shows).
std::optional<std::string_view> accent_colour(Accent accent, bool dark);

// The accent stylesheet: empty for Windows; the item hover and selection tints only in the light
// look with neutral selection colours off.
std::string accent_stylesheet(Accent accent, bool dark, bool neutral_selection_colors);

// The family with double quotes, backslashes and control characters removed, so that a font
// name from the desktop can never end the CSS string or the rule early.
std::string sanitize_font_family(std::string_view family);

// The rule that makes windows, menus and tooltips use the desktop's font family.
std::string desktop_font_rule(std::string_view family);

// Builder of the icon stylesheet (tint colours of glyphs); the icons code installs it.
using IconStylesheetBuilder = std::string (*)();
void set_icon_stylesheet_builder(IconStylesheetBuilder builder);
std::string icon_stylesheet();

}  // namespace tw
