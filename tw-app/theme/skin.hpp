#pragma once
// The skin: the one object per process that gives every window its look. It forces GTK's
// built-in theme underneath and keeps a fixed stack of style providers on the display:
//   600 main skin + generated icon stylesheet, 601 text size, 602 palette, 603 accent,
//   604 higher contrast (605, user glyphs, belongs to the icons code).
// Signals (no arguments): "appearance-changed", "text-size-changed".

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/text_size/text_size.hpp"
#include "tw-core/base/gobject.hpp"

G_BEGIN_DECLS
#define TW_TYPE_SKIN (tw_skin_get_type())
G_DECLARE_FINAL_TYPE(TwSkin, tw_skin, TW, SKIN, GObject)
G_END_DECLS

namespace tw {

inline constexpr int kPriorityMainSkin = 600;
inline constexpr int kPriorityTextSize = 601;
inline constexpr int kPriorityPalette = 602;
inline constexpr int kPriorityAccent = 603;
inline constexpr int kPriorityHighContrast = 604;
inline constexpr int kPriorityUserGlyphs = 605;

// The desktop's accent colours; Windows means the palette's own accent.
enum class Accent { Windows, Teal, Green, Yellow, Orange, Red, Pink, Purple, Slate };

// The desktop's font facts (filled by the desktop text watcher).
struct DesktopText {
    std::optional<double> font_size_px;    // size in pixels at 96 DPI
    std::optional<std::string> font_family;
    double dpi_scale = 1.0;                 // desktop DPI / 96
    friend bool operator==(const DesktopText&, const DesktopText&) = default;
};

// The appearance preferences the skin applies (fields of the settings document).
struct AppearancePreferences {
    int theme = 0;  // 0 follow the system, 1 light, 2 dark
    long text_size = 100;  // a percentage
    bool neutral_selection_colors = false;
    bool desktop_font = false;
    bool sharp_text = false;
};

// The providers whose contents change at run time.
class Providers {
public:
    explicit Providers(GdkDisplay* display);
    ~Providers();
    Providers(const Providers&) = delete;
    Providers& operator=(const Providers&) = delete;

    void load_palette(bool dark);
    void load_accent(Accent accent, bool dark, bool neutral);
    void load_text_size(TextSize step, const std::optional<std::string>& family);
    void load_high_contrast(bool on);
    void set_sharp_text(bool on);

    GtkSettings* settings() const { return settings_.get(); }
    GtkCssProvider* palette() const { return palette_.get(); }
    GtkCssProvider* text_size() const { return text_size_.get(); }
    GtkCssProvider* accent() const { return accent_.get(); }
    GtkCssProvider* high_contrast() const { return high_contrast_.get(); }

    // What each provider was last loaded with (the providers keep no text of their own).
    const std::string& palette_text() const { return palette_text_; }
    const std::string& text_size_text() const { return text_size_text_; }
    const std::string& accent_text() const { return accent_text_; }
    const std::string& high_contrast_text() const { return high_contrast_text_; }
    // How many times each provider was loaded since construction.
    struct LoadCounts {
        unsigned palette = 0, text_size = 0, accent = 0, high_contrast = 0;
    };
    const LoadCounts& load_counts() const { return counts_; }

private:
    Ref<GtkSettings> settings_;
    Ref<GtkCssProvider> palette_, text_size_, accent_, high_contrast_;
    std::string palette_text_, text_size_text_, accent_text_, high_contrast_text_;
    LoadCounts counts_;
};

class Skin {
public:
    // The constructor: builds the providers on the display and returns the skin.
    static Ref<TwSkin> with_providers(GdkDisplay* display);
    // The state behind a TwSkin.
    static Skin& of(TwSkin* skin);

    void set_dark(bool dark);
    void set_high_contrast(bool on);
    void set_accent(Accent accent);
    void set_system_dark(bool dark);
    void set_desktop_text(const DesktopText& text);
    bool apply_text_size();
    void apply_preferences(const AppearancePreferences& prefs);
    // Step 1 of apply_preferences alone (the window's theme action, the General master switch).
    void apply_theme_preference(int theme);
    // Steps 4 and 3 alone (the Appearance page's rows).
    void apply_neutral_selection_colors(bool on);
    void apply_sharp_text(bool on);
    // The text size commands: set the user's step, regenerate, and announce the change even when
    // nothing had to be regenerated.
    void change_text_size_step(TextSize step);
    TextSize effective_text_size_step() const;

    TextSize text_size_step() const { return text_size_step_; }
    bool dark() const { return dark_; }
    bool high_contrast() const { return high_contrast_; }
    Accent accent() const { return accent_; }
    bool system_dark() const { return system_dark_; }
    int theme_preference() const { return theme_preference_; }
    // The theme choice as the window's "theme" action spells it.
    const char* theme_choice() const {
        return theme_preference_ == 1 ? "light" : theme_preference_ == 2 ? "dark" : "system";
    }
    bool theme_name_high_contrast() const { return theme_name_high_contrast_; }
    bool desktop_font() const { return desktop_font_; }
    bool neutral_selection_colors() const { return neutral_selection_colors_; }
    bool sharp_text() const { return sharp_text_; }
    const DesktopText& desktop_text() const { return desktop_text_; }
    Providers& providers();

    explicit Skin(TwSkin* owner) : owner_(owner) {}

private:
    friend struct SkinAccess;
    void emit(const char* signal);
    void refresh_icons_for_appearance();

    TwSkin* owner_;
    std::optional<Providers> providers_;
    TextSize text_size_step_{};
    struct AppliedText {
        bool applied = false;
        TextSize step{};
        std::optional<std::string> family;
    } applied_text_;
    bool applied_text_busy_ = false;
    DesktopText desktop_text_;
    bool desktop_text_busy_ = false;
    bool dark_ = false;
    Accent accent_ = Accent::Windows;
    bool neutral_selection_colors_ = false;
    bool high_contrast_ = false;
    bool desktop_font_ = false;
    bool sharp_text_ = false;
    int theme_preference_ = 0;
    bool system_dark_ = false;
    bool theme_name_high_contrast_ = false;
};

// What the settings page shows after an import: "Settings imported from {name}.", the same with
// the paths kept because they are not on this computer (the first three, then "{count} more"),
// or "Could not import settings from {name}: {error}".
std::string settings_import_message(std::string_view name, const std::vector<std::string>& kept,
                                    const std::optional<std::string>& error);

// The desktop's GTK theme name names a high-contrast theme (part before ":", lower-cased,
// starting with "highcontrast" or ending with "-hc" or "-hc-dark").
bool theme_name_is_high_contrast(std::string_view name);

// Process-wide flag that icon drawing reads: higher contrast is on.
bool icons_high_contrast();

// The icon theme already lists the resource folder, with or without the trailing "/" that
// GTK's own start-up writes after the folder it adds.
bool icon_resource_folder_listed(GtkIconTheme* theme, std::string_view folder);

}  // namespace tw
