/*
 * Supplies the CSS text that the skin loads into its providers: fixed sheets from the embedded
 * resources, and generated rules for the accent, the desktop font and the icons. The functions
 * return plain strings and touch no provider. The one piece of shared state is the registered icon
 * builder.
 */
#include "tw-app/theme/stylesheets.hpp"

#include <gio/gio.h>

#include <array>
#include <format>

namespace tw {

const char* stylesheet_resource(Stylesheet sheet) {
    switch (sheet) {
        case Stylesheet::MainSkin: return "/io/orvalend/Development/css/main.css";
        case Stylesheet::LightPalette: return "/io/orvalend/Development/css/palette-light.css";
        case Stylesheet::DarkPalette: return "/io/orvalend/Development/css/palette-dark.css";
        case Stylesheet::HighContrast: return "/io/orvalend/Development/css/high-contrast.css";
    }
    return "";
}

std::string stylesheet_text(Stylesheet sheet) {
    GBytes* bytes = g_resources_lookup_data(stylesheet_resource(sheet),
                                            G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    // A missing resource gives a warning and empty text, so the program goes on without that
    // sheet.
    if (bytes == nullptr) {
        g_warning("Stylesheet %s is not embedded", stylesheet_resource(sheet));
        return {};
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Copied with its explicit size, because the bytes belong to the GBytes released on the next
    // line.
    std::string text(data, size);
    g_bytes_unref(bytes);
    return text;
}

namespace {

struct AccentColours {
    Accent accent;
    std::string_view light;
    std::string_view dark;
};

// Accent::Windows has no row on purpose: the lookup then yields nullopt, the stylesheet is empty
// and the palette's accent stays.
constexpr std::array<AccentColours, 8> kAccentColours{{
    {Accent::Teal, "#1a7080", "#7ebfca"},
    {Accent::Green, "#2e763b", "#8dc196"},
    {Accent::Yellow, "#8c5f00", "#daae52"},
    {Accent::Orange, "#b44500", "#f5a06b"},
    {Accent::Red, "#c62739", "#f49ea8"},
    {Accent::Pink, "#a24a74", "#e6a0c2"},
    {Accent::Purple, "#9141ac", "#cca8d9"},
    {Accent::Slate, "#596978", "#a9b5c0"},
}};

IconStylesheetBuilder g_icon_builder = nullptr;

}  // namespace

std::optional<std::string_view> accent_colour(Accent accent, bool dark) {
    for (const AccentColours& row : kAccentColours) {
        if (row.accent == accent) return dark ? row.dark : row.light;
    }
    return std::nullopt;
}

std::string accent_stylesheet(Accent accent, bool dark, bool neutral_selection_colors) {
    const std::optional<std::string_view> colour = accent_colour(accent, dark);
    if (!colour) return {};
    std::string css = std::format("@define-color tw_accent {};\n", *colour);
    // The number is the accent's share: .22 gives 22% accent over 78% background. tw_bg is not
    // defined here and has to come from the palette.
    css += std::format("@define-color tw_selected mix(@tw_bg, @tw_accent, {});\n",
                       dark ? ".22" : ".1");
    css += "@define-color tw_selected_edge alpha(@tw_accent, .16);\n";
    // In dark mode or with neutral colours these two names are left out, so the palette's values
    // remain.
    if (!dark && !neutral_selection_colors) {
        css += "@define-color tw_item_hover mix(@tw_bg, @tw_accent, .1);\n";
        css += "@define-color tw_item_selected mix(@tw_bg, @tw_accent, .2);\n";
    }
    return css;
}

// The result goes between double quotes in CSS, where a quote, backslash or line break would end
// or alter the string. Bytes from 0x80 up pass the first loop, which keeps UTF-8 names intact.
std::string sanitize_font_family(std::string_view family) {
    std::string clean;
    clean.reserve(family.size());
    for (unsigned char c : family) {
        if (c == '"' || c == '\\' || c < 0x20 || c == 0x7f) continue;
        clean += static_cast<char>(c);
    }
    // C1 control characters (U+0080..U+009F) as UTF-8 are 0xC2 0x80..0x9F.
    std::string out;
    out.reserve(clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const auto c = static_cast<unsigned char>(clean[i]);
        if (c == 0xC2 && i + 1 < clean.size()) {
            const auto n = static_cast<unsigned char>(clean[i + 1]);
            // The pair C2 85 is dropped whole, while C2 A0, a no-break space, is kept.
            if (n >= 0x80 && n <= 0x9F) {
                ++i;
                continue;
            }
        }
        out += clean[i];
    }
    return out;
}

std::string desktop_font_rule(std::string_view family) {
    return std::format("window.tw, window.tw popover, tooltip {{ font-family: \"{}\", sans-serif; }}\n",
                       sanitize_font_family(family));
}

// Must be called before the skin is created, because the Providers constructor asks for the icon
// stylesheet just once.
void set_icon_stylesheet_builder(IconStylesheetBuilder builder) { g_icon_builder = builder; }

std::string icon_stylesheet() { return g_icon_builder != nullptr ? g_icon_builder() : std::string(); }

}  // namespace tw
