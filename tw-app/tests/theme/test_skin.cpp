/*
 * Checks how the skin turns dark mode, accent, contrast, text size and desktop font into
 * stylesheet texts, and when it loads them and emits its signals. The fixture makes a new skin for
 * each test and counts the two signals; a test then calls setters and compares the providers'
 * texts and load counters with what it expects. GtkSettings and the icon theme of the display are
 * shared by all tests, so changes to them are put back or overwritten by the next skin. The later
 * tests need no skin: they read the CSS files from the source tree, hold both palettes to one list
 * of tokens and let GTK parse each text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tw-app/theme/skin.hpp"
#include "tw-app/theme/stylesheets.hpp"

namespace tw {
namespace {

class SkinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gtk_init(); }

    void SetUp() override {
        // GTK_THEME overrides the theme name in GtkSettings, so it has to go before the skin is
        // made and the name is checked.
        g_unsetenv("GTK_THEME");
        skin_ = Skin::with_providers(gdk_display_get_default());
        // Connected after the skin is built, so signals from its construction are not counted and
        // both counters start at 0.
        connect(skin_.get(), "appearance-changed", [this](TwSkin*) { ++appearance_; }).release();
        connect(skin_.get(), "text-size-changed", [this](TwSkin*) { ++text_size_; }).release();
    }
    Skin& skin() { return Skin::of(skin_.get()); }
    Providers& providers() { return skin().providers(); }

    Ref<TwSkin> skin_;
    int appearance_ = 0;
    int text_size_ = 0;
};

TEST_F(SkinTest, StartsLightAtTheDefaultSize) {
    EXPECT_EQ(providers().palette_text(), stylesheet_text(Stylesheet::LightPalette));
    EXPECT_EQ(providers().text_size_text(), text_size_stylesheet(TextSize(2)));
    // The default accent writes no rules of its own; the colour then comes from tw_accent in the
    // palette.
    EXPECT_EQ(providers().accent_text(), "");
    EXPECT_EQ(providers().high_contrast_text(), "");
    ASSERT_NE(providers().high_contrast(), nullptr);  // empty, never absent
    char* theme = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme, nullptr);
    EXPECT_STREQ(theme, "Default");
    // g_object_get hands out a copy of a string property, which the caller frees.
    g_free(theme);
}

// GTK reloads its whole theme on each change of these two settings.
TEST_F(SkinTest, SetsGtkThemeSettingsOnlyWhenTheyDiffer) {
    GtkSettings* settings = gtk_settings_get_default();
    // The handler below hears each property change of GtkSettings, so it filters by name. A GTK
    // update of some other setting must not count.
    int notified = 0;
    auto count = connect(settings, "notify", [&](GtkSettings*, GParamSpec* spec) {
        const std::string name = g_param_spec_get_name(spec);
        if (name == "gtk-theme-name" || name == "gtk-application-prefer-dark-theme") ++notified;
    });
    // Nor does the icon theme look every icon up again: adding its resource path again would.
    GtkIconTheme* icons = gtk_icon_theme_get_for_display(gdk_display_get_default());
    auto listed_paths = [icons] {
        char** paths = gtk_icon_theme_get_resource_path(icons);
        // An unset path is a null array and counts as 0. The array is a copy that belongs to the
        // caller.
        const guint n = paths != nullptr ? g_strv_length(paths) : 0;
        g_strfreev(paths);
        return n;
    };
    const guint paths_before = listed_paths();
    Ref<TwSkin> again = Skin::with_providers(gdk_display_get_default());
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(listed_paths(), paths_before);

    g_object_set(settings, "gtk-theme-name", "Adwaita", "gtk-application-prefer-dark-theme", TRUE, nullptr);
    // Setting the two properties has just raised the counter itself. Clearing it leaves the two
    // notifications that the new skin causes: the theme name back to Default and the dark
    // preference back to false.
    notified = 0;
    Ref<TwSkin> over_desktop = Skin::with_providers(gdk_display_get_default());
    EXPECT_EQ(notified, 2);
    char* theme = nullptr;
    gboolean prefer_dark = TRUE;
    g_object_get(settings, "gtk-theme-name", &theme, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    EXPECT_STREQ(theme, "Default");
    EXPECT_FALSE(prefer_dark);
    g_free(theme);
}

// GTK's own start-up lists its icon folder with an ending "/": the skin must take that entry
// for its folder, or adding it again makes the theme read every theme once more.
TEST_F(SkinTest, TheIconFolderCountsAsListedWithOrWithoutTheEndingSlash) {
    constexpr const char* kFolder = "/io/orvalend/Development/Native/icons";
    // One ending slash is accepted, two are not. The icons-more path rules out a comparison by
    // prefix, and the parent folder does not stand for the folder inside it.
    struct Case {
        std::vector<const char*> paths;
        bool listed;
    } cases[] = {
        {{}, false},
        {{"/org/gtk/libgtk/icons", kFolder}, true},
        {{"/io/orvalend/Development/Native/icons/"}, true},
        {{"/io/orvalend/Development/Native/icons-more"}, false},
        {{"/io/orvalend/Development/Native"}, false},
        {{"/io/orvalend/Development/Native/icons//"}, false},
    };
    for (const Case& c : cases) {
        GtkIconTheme* theme = gtk_icon_theme_new();
        std::vector<const char*> paths = c.paths;
        // GTK reads the array up to a null pointer, so one is added to a copy of the case's paths.
        paths.push_back(nullptr);
        gtk_icon_theme_set_resource_path(theme, paths.data());
        EXPECT_EQ(icon_resource_folder_listed(theme, kFolder), c.listed)
            << (c.paths.empty() ? "none" : c.paths.back());
        g_object_unref(theme);
    }

    GtkIconTheme* icons = gtk_icon_theme_get_for_display(gdk_display_get_default());
    char** before = gtk_icon_theme_get_resource_path(icons);
    // The icon theme of the display now lists just the form with the slash. A new skin must leave
    // that one entry alone; a second entry would mean that it did not recognise its folder.
    const char* started[] = {"/io/orvalend/Development/Native/icons/", nullptr};
    gtk_icon_theme_set_resource_path(icons, started);
    Ref<TwSkin> again = Skin::with_providers(gdk_display_get_default());
    char** after = gtk_icon_theme_get_resource_path(icons);
    EXPECT_EQ(after != nullptr ? g_strv_length(after) : 0u, 1u);
    g_strfreev(after);
    // The icon theme is shared by the whole display, so its paths are put back before the array
    // that holds them is freed.
    gtk_icon_theme_set_resource_path(icons, before);
    g_strfreev(before);
}

// The accent rules differ between light and dark, for example in how strongly they mix, so they
// are loaded again together with the palette. Text size and contrast do not depend on the palette,
// and their counters must stand still.
TEST_F(SkinTest, DarkSwitchesOnlyPaletteAndAccent) {
    const Providers::LoadCounts before = providers().load_counts();
    skin().set_dark(true);
    const Providers::LoadCounts after = providers().load_counts();
    EXPECT_EQ(after.palette, before.palette + 1);
    EXPECT_EQ(after.accent, before.accent + 1);
    EXPECT_EQ(after.text_size, before.text_size);
    EXPECT_EQ(after.high_contrast, before.high_contrast);
    EXPECT_EQ(providers().palette_text(), stylesheet_text(Stylesheet::DarkPalette));
    EXPECT_EQ(appearance_, 1);
    gboolean prefer_dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
                 nullptr);
    EXPECT_TRUE(prefer_dark);

    skin().set_dark(true);  // no change: nothing loaded, nothing emitted
    EXPECT_EQ(providers().load_counts().palette, after.palette);
    EXPECT_EQ(appearance_, 1);
    // The dark preference lives in GtkSettings and outlasts this skin, so it is left light.
    skin().set_dark(false);
}

// Preference 0 follows the desktop, 1 is light and 2 is dark. The desktop's state is remembered
// even while a fixed preference hides it, so going back to 0 turns the skin dark without the
// desktop being asked to report again.
TEST_F(SkinTest, ThemePreferenceAgainstTheSystem) {
    skin().set_system_dark(true);  // following the system
    EXPECT_TRUE(skin().dark());
    EXPECT_EQ(appearance_, 1);
    const unsigned palette_loads = providers().load_counts().palette;
    skin().apply_theme_preference(2);  // dark while the desktop is dark already
    EXPECT_EQ(providers().load_counts().palette, palette_loads);
    // The signal is emitted although nothing looks different: the preference itself has changed,
    // while the loaded palette already fits.
    EXPECT_EQ(appearance_, 2);
    skin().apply_theme_preference(1);
    EXPECT_FALSE(skin().dark());
    skin().set_system_dark(true);  // the light preference wins over the desktop
    EXPECT_FALSE(skin().dark());
    skin().apply_theme_preference(0);
    EXPECT_TRUE(skin().dark());
    skin().set_system_dark(false);
    EXPECT_FALSE(skin().dark());
}

TEST_F(SkinTest, AccentStylesheets) {
    skin().set_accent(Accent::Teal);
    EXPECT_EQ(providers().accent_text(),
              "@define-color tw_accent #1a7080;\n"
              "@define-color tw_selected mix(@tw_bg, @tw_accent, .1);\n"
              "@define-color tw_selected_edge alpha(@tw_accent, .16);\n"
              "@define-color tw_item_hover mix(@tw_bg, @tw_accent, .1);\n"
              "@define-color tw_item_selected mix(@tw_bg, @tw_accent, .2);\n");
    // The dark sheet mixes more of the accent, .22 instead of .1, and leaves out the two tw_item
    // rules, so the colours of items stay those of the dark palette.
    skin().set_dark(true);
    EXPECT_EQ(providers().accent_text(),
              "@define-color tw_accent #7ebfca;\n"
              "@define-color tw_selected mix(@tw_bg, @tw_accent, .22);\n"
              "@define-color tw_selected_edge alpha(@tw_accent, .16);\n");
    skin().set_dark(false);
    skin().apply_neutral_selection_colors(true);
    // Neutral selection drops the same two rules from the light sheet and keeps the rest of the
    // accent.
    EXPECT_EQ(providers().accent_text().find("tw_item_"), std::string::npos);
    skin().set_accent(Accent::Windows);
    EXPECT_EQ(providers().accent_text(), "");
    EXPECT_EQ(appearance_, 2);  // dark and back; the accent itself emits nothing

    const struct {
        Accent accent;
        const char* light;
        const char* dark;
    } table[] = {
        {Accent::Teal, "#1a7080", "#7ebfca"},   {Accent::Green, "#2e763b", "#8dc196"},
        {Accent::Yellow, "#8c5f00", "#daae52"}, {Accent::Orange, "#b44500", "#f5a06b"},
        {Accent::Red, "#c62739", "#f49ea8"},    {Accent::Pink, "#a24a74", "#e6a0c2"},
        {Accent::Purple, "#9141ac", "#cca8d9"}, {Accent::Slate, "#596978", "#a9b5c0"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(accent_colour(row.accent, false), row.light);
        EXPECT_EQ(accent_colour(row.accent, true), row.dark);
    }
    // Accent::Windows has no colour of its own, so the result is empty. This matches the empty
    // stylesheet above.
    EXPECT_FALSE(accent_colour(Accent::Windows, false));
}

// Higher contrast changes its own sheet and the flag that icons read, but must not raise
// appearance_. The flag is not a member of this skin, so turning it off also matters to the tests
// that follow.
TEST_F(SkinTest, HighContrastEmitsNoSignal) {
    skin().set_high_contrast(true);
    EXPECT_EQ(providers().high_contrast_text(), stylesheet_text(Stylesheet::HighContrast));
    EXPECT_FALSE(providers().high_contrast_text().empty());
    EXPECT_TRUE(icons_high_contrast());
    skin().set_high_contrast(false);
    EXPECT_EQ(providers().high_contrast_text(), "");
    EXPECT_FALSE(icons_high_contrast());
    EXPECT_EQ(appearance_, 0);
}

TEST_F(SkinTest, DesktopTextScalesTheStep) {
    skin().apply_preferences({.theme = 0, .text_size = 100, .desktop_font = true});
    // Applying the preferences may have emitted the signal already, so counting starts here.
    text_size_ = 0;
    skin().set_desktop_text({13.0, std::string("Cantarell"), 1.0});
    EXPECT_EQ(skin().effective_text_size_step().step(), 2u);
    EXPECT_NE(providers().text_size_text().find(
                  "window.tw, window.tw popover, tooltip { font-family: \"Cantarell\", sans-serif; }\n"),
              std::string::npos);
    EXPECT_EQ(text_size_, 1);
    skin().set_desktop_text({13.0, std::string("Cantarell"), 1.5});
    // The desktop's factor multiplies the user's size: 100 % times 1.5 is 150 %, which is step 5.
    EXPECT_EQ(skin().effective_text_size_step().step(), 5u);
    // The sheet for the step comes first and the font family rule is appended, so the comparison
    // covers just the beginning.
    EXPECT_TRUE(providers().text_size_text().starts_with(text_size_stylesheet(TextSize(5))));
    EXPECT_EQ(text_size_, 2);
    const unsigned loads = providers().load_counts().text_size;
    skin().set_desktop_text({13.0, std::string("Cantarell"), 1.5});  // same facts
    EXPECT_EQ(providers().load_counts().text_size, loads);

    // A hostile family cannot end the string or the rule.
    skin().set_desktop_text({13.0, std::string("Evil\"; } window { color: red; /*\\\n"), 1.0});
    const std::string& css = providers().text_size_text();
    const std::string rule_start = "window.tw, window.tw popover, tooltip { font-family: \"";
    // The family rule closes the text, so the search runs from the end and the rest of the string
    // is that rule alone.
    const auto at = css.rfind(rule_start);
    ASSERT_NE(at, std::string::npos);
    const std::string rule = css.substr(at);
    // The quote, the backslash and the line break are dropped, since they could end or escape the
    // quoted string. The braces, the semicolon and the comment sign stay, because inside quotes
    // they are plain text.
    EXPECT_EQ(rule, rule_start + "Evil; } window { color: red; /*\", sans-serif; }\n");

    // Without the desktop font preference only the DPI counts and no family rule is written.
    skin().apply_preferences({.theme = 0, .text_size = 100, .desktop_font = false});
    EXPECT_EQ(providers().text_size_text(), text_size_stylesheet(TextSize(2)));
}

// The text-size sheet reaches GTK again only when its text changes: the default size applied at
// the start leaves the provider as it was made, and each change after that is parsed.
TEST_F(SkinTest, TheTextSizeSheetIsParsedOnlyWhenItsTextChanges) {
    // Asks GTK what the provider holds, so a sheet that was recorded but not passed on would be
    // noticed.
    auto parsed = [this] {
        char* text = gtk_css_provider_to_string(providers().text_size());
        std::string out = text != nullptr ? text : "";
        g_free(text);
        return out;
    };
    const unsigned start = providers().load_counts().text_size;
    skin().apply_preferences({.theme = 0, .text_size = 100, .desktop_font = true});
    EXPECT_EQ(providers().load_counts().text_size, start);
    EXPECT_EQ(providers().text_size_text(), text_size_stylesheet(TextSize(2)));

    struct Step {
        const char* what;
        std::optional<std::string> family;
        long text_size;
        unsigned step;
    };
    const Step steps[] = {
        {"a desktop family", std::string("Cantarell"), 100, 2},
        {"the family again", std::string("Cantarell"), 100, 2},
        {"the family gone", std::nullopt, 100, 2},
        {"a larger size", std::nullopt, 125, 4},
        {"back to the default", std::nullopt, 100, 2},
    };
    // Four of the five steps load a sheet: the family arriving, the family going, the larger size
    // and the way back. The repeated family changes nothing, so the counter ends at start + 4.
    unsigned loads = start;
    std::string before = providers().text_size_text();
    for (const Step& step : steps) {
        skin().apply_preferences({.theme = 0, .text_size = step.text_size, .desktop_font = true});
        skin().set_desktop_text({13.0, step.family, 1.0});
        std::string wanted = text_size_stylesheet(TextSize(step.step));
        if (step.family) wanted += "window.tw, window.tw popover, tooltip { font-family: \"" + *step.family + "\", sans-serif; }\n";
        EXPECT_EQ(providers().text_size_text(), wanted) << step.what;
        // A step calls two setters, yet at most one load may follow, and none when the wanted text
        // equals the last one.
        if (wanted != before) ++loads;
        EXPECT_EQ(providers().load_counts().text_size, loads) << step.what;
        EXPECT_EQ(parsed().find("Cantarell") != std::string::npos, step.family.has_value()) << step.what;
        before = wanted;
    }
}

TEST_F(SkinTest, TextSizePreference) {
    // 125 is step 4. A value such as 101 that matches no step is not rounded to the nearest one
    // but falls back to step 2.
    skin().apply_preferences({.text_size = 125});
    EXPECT_EQ(skin().text_size_step().step(), 4u);
    EXPECT_EQ(providers().text_size_text(), text_size_stylesheet(TextSize(4)));
    EXPECT_EQ(text_size_, 1);
    skin().apply_preferences({.text_size = 101});  // not a step: the default
    EXPECT_EQ(skin().text_size_step().step(), 2u);
    EXPECT_EQ(text_size_, 2);
    // With the desktop at 150 %, steps 5 and 7 both land on 200 %: the user's change is still
    // announced although the stylesheet stays.
    skin().set_desktop_text({std::nullopt, std::nullopt, 2.0});
    // With a factor of 2.0, steps 6 and 7 end in the same sheet, so the load counter stands still
    // while the signal counter rises by one. Choosing step 7 a second time changes nothing and
    // stays silent.
    skin().change_text_size_step(TextSize(6));
    const int before = text_size_;
    const unsigned loads = providers().load_counts().text_size;
    skin().change_text_size_step(TextSize(7));
    EXPECT_EQ(providers().load_counts().text_size, loads);
    EXPECT_EQ(text_size_, before + 1);
    skin().change_text_size_step(TextSize(7));
    EXPECT_EQ(text_size_, before + 1);
    skin().set_desktop_text({});
}

// At most three missing paths are named and the others counted, so five become "/a, /b, /c, 2
// more". An error text replaces the whole success message, and the missing paths are then not
// mentioned.
TEST(SettingsImport, Messages) {
    EXPECT_EQ(settings_import_message("backup.json", {}, std::nullopt),
              "Settings imported from backup.json.");
    EXPECT_EQ(settings_import_message("backup.json", {"/a", "/b"}, std::nullopt),
              "Settings imported from backup.json. Not on this computer, kept as they are: /a, /b.");
    EXPECT_EQ(settings_import_message("b.json", {"/a", "/b", "/c", "/d", "/e"}, std::nullopt),
              "Settings imported from b.json. Not on this computer, kept as they are: /a, /b, /c, "
              "2 more.");
    EXPECT_EQ(settings_import_message("b.json", {"/a"}, std::string("The file is not JSON.")),
              "Could not import settings from b.json: The file is not JSON.");
}

// The letters hc count after a dash and in either case, as in Adwaita-hc and Mint-Y-HC-Dark, but
// not as the whole name. A variant behind a colon does not make a theme high contrast.
TEST(ThemeNames, HighContrastNames) {
    const struct {
        const char* name;
        bool high;
    } cases[] = {
        {"HighContrast", true}, {"HighContrastInverse:dark", true}, {"Adwaita-hc", true},
        {"Mint-Y-HC-Dark", true}, {"Adwaita", false}, {"", false}, {"hc", false},
        {"Adwaita:highcontrast", false},
    };
    for (const auto& c : cases) EXPECT_EQ(theme_name_is_high_contrast(c.name), c.high) << c.name;
}

// TW_SOURCE_ROOT must be set, since a std::string cannot be made from a null pointer. A file that
// cannot be read gives an empty text, so the tests compare with something that is not empty or
// check for it.
std::string read_source(const char* relative) {
    std::ifstream in(std::string(g_getenv("TW_SOURCE_ROOT")) + "/" + relative);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Lists name and value of each colour definition in file order, with duplicates kept.
// "@define-color tw_bg #ffffff;" gives {"tw_bg", "#ffffff"}. The value is the raw text up to the
// semicolon, so references to other tokens are not resolved.
std::vector<std::pair<std::string, std::string>> tokens_of(const std::string& css) {
    std::vector<std::pair<std::string, std::string>> out;
    static const std::regex re(R"(@define-color (\w+) ([^;]+);)");
    for (auto it = std::sregex_iterator(css.begin(), css.end(), re); it != std::sregex_iterator();
         ++it) {
        out.emplace_back((*it)[1], (*it)[2]);
    }
    return out;
}

// Whole lists are compared, so a token that is missing, doubled or moved in either palette fails.
// A new token goes into both files and into this list, at the same place.
TEST(Palettes, SameTokensInTheSameOrder) {
    const std::vector<std::string> expected{
"tw_title",
"tw_title_backdrop",
"tw_chrome",
"tw_bg",
"tw_sidebar",
"tw_flyout",
"tw_tooltip",
"tw_card",
"tw_field_bg",
"tw_text",
"tw_muted",
"tw_text_tertiary",
"tw_placeholder",
"tw_text_disabled",
"tw_command_blue",
"tw_glyph_accent",
"tw_text_selection_bg",
"tw_text_selection_fg",
"tw_accent",
"tw_accent_hover",
"tw_accent_pressed",
"tw_scrubber_mark",
"tw_on_accent",
"tw_on_accent_pressed",
"tw_accent_stroke",
"tw_accent_stroke_bottom",
"tw_hover",
"tw_pressed",
"tw_selected",
"tw_view_toggle_fill",
"tw_view_toggle_stroke",
"tw_selected_edge",
"tw_focus_outer",
"tw_item_hover",
"tw_item_selected",
"tw_item_selected_hover",
"tw_item_focus_outer",
"tw_item_focus_inner",
"tw_tag_red",
"tw_tag_orange",
"tw_tag_yellow",
"tw_tag_green",
"tw_tag_blue",
"tw_tag_purple",
"tw_tag_gray",
"tw_title_hover",
"tw_title_pressed",
"tw_tab_hover",
"tw_tab_text_inactive",
"tw_tab_separator",
"tw_border",
"tw_control_stroke",
"tw_control_stroke_top",
"tw_control_stroke_bottom",
"tw_field_bottom",
"tw_input_bottom",
"tw_flyout_stroke",
"tw_compact_menu_stroke",
"tw_home_tile_hover",
"tw_home_tile_hover_stroke",
"tw_home_tile_selected",
"tw_home_tile_selected_stroke",
"tw_control_fill",
"tw_control_fill_hover",
"tw_control_fill_pressed",
"tw_critical_fill",
"tw_on_critical",
"tw_folder_picture_edge",
"tw_success",
"tw_caution",
"tw_critical",
"tw_capacity_track",
"tw_capacity_border",
"tw_capacity_used",
"tw_capacity_full",
"tw_scrollbar_thumb",
"tw_scrollbar_trough",
"tw_shadow_ambient",
"tw_shadow_key",
"tw_window_edge",
"tw_window_edge_backdrop",
"tw_window_shadow",
"tw_window_shadow_backdrop",
"tw_tab_shadow",
"tw_menu_shadow",
"tw_preview_shadow",
"tw_share_glyph",
"tw_network_bar",
"tw_zip_badge",
"tw_mapped_drive",
"tw_status_tint",
"tw_status_tint_border",
"tw_category_appearance",
"tw_category_menus_shortcuts",
"tw_category_search",
"tw_category_default_apps",
"tw_category_general",
"tw_category_files",
"tw_category_archives",
"tw_category_confirmations",
"tw_category_about",
"tw_treemap_folder",
"tw_treemap_image",
"tw_treemap_video",
"tw_treemap_audio",
"tw_treemap_document",
"tw_treemap_archive",
"tw_treemap_code",
"tw_treemap_other",
"tw_treemap_edge",
"tw_preview_light_title",
"tw_preview_light_sidebar",
"tw_preview_light_content",
"tw_preview_dark_title",
"tw_preview_dark_sidebar",
"tw_preview_dark_content",
"tw_preview_accent",
"tw_preview_line",
"tw_smoke",
"tw_dialog_stroke",
"tw_error",
"tw_caution_bg",
"tw_caution_text",
"tw_caution_border",
"tw_caution_badge_bg",
"tw_caution_badge_text",
"tw_caution_edge",
"tw_text_preview_bg",
"tw_text_preview_fg",
"tw_text_preview_selection_bg",
"tw_text_preview_selection_fg",
"tw_document_page",
"tw_legacy_menu",
"tw_legacy_menu_border",
"tw_legacy_menu_separator",
"tw_legacy_menu_hover",
"tw_legacy_menu_text",
"tw_legacy_menu_text_disabled"};
    for (Stylesheet sheet : {Stylesheet::LightPalette, Stylesheet::DarkPalette}) {
        std::vector<std::string> names;
        for (const auto& [name, value] : tokens_of(read_source(
                 sheet == Stylesheet::LightPalette ? "tw-app/resources/css/palette-light.css"
                                                   : "tw-app/resources/css/palette-dark.css"))) {
            names.push_back(name);
        }
        EXPECT_EQ(names, expected);
    }
}

// Values are compared as written, so "@tw_title" or "alpha(@tw_accent, .9)" must match letter by
// letter, even where another spelling gives the same colour. Tokens after tw_tag_gray in the list
// above are not pinned here.
TEST(Palettes, FixedValues) {
    const struct {
        const char* token;
        const char* light;
        const char* dark;
    } fixed[] = {
    {"tw_title", "#f3f3f3", "#202020"},
    {"tw_title_backdrop", "@tw_title", "@tw_title"},
    {"tw_chrome", "#f9f9f9", "#282828"},
    {"tw_bg", "#ffffff", "#191919"},
    {"tw_sidebar", "#fafafa", "#191919"},
    {"tw_flyout", "#f9f9f9", "#2c2c2c"},
    {"tw_tooltip", "#f9f9f9", "#2c2c2c"},
    {"tw_card", "#ffffff", "#202020"},
    {"tw_field_bg", "#ffffff", "#202020"},
    {"tw_text", "#1b1b1b", "#f1f1f1"},
    {"tw_muted", "#616161", "#aaaaaa"},
    {"tw_text_tertiary", "#8d8d8d", "#969696"},
    {"tw_placeholder", "#757575", "#757575"},
    {"tw_text_disabled", "#a3a3a3", "#717171"},
    {"tw_command_blue", "#0078d4", "#60cdff"},
    {"tw_glyph_accent", "#0078d4", "#4cc2ff"},
    {"tw_text_selection_bg", "#0078d4", "#0078d4"},
    {"tw_text_selection_fg", "#ffffff", "#ffffff"},
    {"tw_accent", "#0067c0", "#74beff"},
    {"tw_accent_hover", "alpha(@tw_accent, .9)", "alpha(@tw_accent, .9)"},
    {"tw_accent_pressed", "alpha(@tw_accent, .8)", "alpha(@tw_accent, .8)"},
    {"tw_scrubber_mark", "@tw_accent", "#52bdf4"},
    {"tw_on_accent", "#ffffff", "#000000"},
    {"tw_on_accent_pressed", "alpha(@tw_on_accent, .7)", "alpha(@tw_on_accent, .5)"},
    {"tw_accent_stroke", "alpha(white, .08)", "alpha(white, .08)"},
    {"tw_accent_stroke_bottom", "alpha(black, .4)", "alpha(black, .14)"},
    {"tw_hover", "#f0f0f0", "#343434"},
    {"tw_pressed", "#f3f3f3", "#303030"},
    {"tw_selected", "#e8f1fb", "#263c50"},
    {"tw_view_toggle_fill", "#e0e0e0", "#4d4d4d"},
    {"tw_view_toggle_stroke", "#c4c4c4", "#636363"},
    {"tw_selected_edge", "alpha(#80b4e0, .16)", "alpha(#80b4e0, .16)"},
    {"tw_focus_outer", "@tw_accent", "@tw_accent"},
    {"tw_item_hover", "#e5f3ff", "#2d2d2d"},
    {"tw_item_selected", "#cce8ff", "#3d3d3d"},
    {"tw_item_selected_hover", "@tw_item_selected", "@tw_item_selected"},
    {"tw_item_focus_outer", "alpha(black, .89)", "#ffffff"},
    {"tw_item_focus_inner", "alpha(white, .7)", "alpha(black, .7)"},
    {"tw_tag_red", "#e03e3e", "#e03e3e"},
    {"tw_tag_orange", "#e67e22", "#e67e22"},
    {"tw_tag_yellow", "#d4a017", "#d4a017"},
    {"tw_tag_green", "#2ea043", "#2ea043"},
    {"tw_tag_blue", "#0078d4", "#0078d4"},
    {"tw_tag_purple", "#8b5cf6", "#8b5cf6"},
    {"tw_tag_gray", "#767676", "#767676"},
    };
    auto light = tokens_of(read_source("tw-app/resources/css/palette-light.css"));
    auto dark = tokens_of(read_source("tw-app/resources/css/palette-dark.css"));
    auto find = [](const auto& list, const char* name) {
        for (const auto& [n, v] : list) {
            if (n == name) return v;
        }
        // This text equals no value in the table, so a token that is absent shows up as an
        // ordinary mismatch with its name.
        return std::string("(missing)");
    };
    for (const auto& row : fixed) {
        EXPECT_EQ(find(light, row.token), row.light) << row.token;
        EXPECT_EQ(find(dark, row.token), row.dark) << row.token;
    }
}

// The program uses the texts built into it, while other tests read the files. This ties the two
// together for the light palette and the main skin, so a resource that was not rebuilt fails here.
TEST(Palettes, EmbeddedTextsAreTheSources) {
    gtk_init();
    EXPECT_EQ(stylesheet_text(Stylesheet::LightPalette),
              read_source("tw-app/resources/css/palette-light.css"));
    EXPECT_EQ(stylesheet_text(Stylesheet::MainSkin), read_source("tw-app/resources/css/main.css"));
}

TEST(Stylesheets, SkinNamesTokensNotColours) {
    // Matches a number sign with three to eight hex digits up to a word boundary. An id selector
    // made of such letters, like #face, would match as well.
    static const std::regex hex(R"(#[0-9a-fA-F]{3,8}\b)");
    for (const char* file : {"tw-app/resources/css/main.css", "tw-app/resources/css/high-contrast.css"}) {
        const std::string css = read_source(file);
        // An empty text would pass the search for colours, so a file that could not be read has to
        // fail here.
        EXPECT_FALSE(css.empty()) << file;
        EXPECT_FALSE(std::regex_search(css, hex)) << file;
        EXPECT_TRUE(css.starts_with("/*")) << file;
    }
}

// Loads the text into a provider of its own and returns one line per fault with its place. GTK
// reports faults during the load, so the handler is connected before it, and the captured vector
// is still alive whenever the handler runs.
std::vector<std::string> parse_errors(const std::string& css) {
    std::vector<std::string> errors;
    auto provider = adopt(gtk_css_provider_new());
    connect(provider.get(), "parsing-error",
            [&](GtkCssProvider*, GtkCssSection* section, GError* error) {
                char* where = gtk_css_section_to_string(section);
                errors.push_back(std::string(where) + ": " + error->message);
                g_free(where);
            })
        .release();
    gtk_css_provider_load_from_string(provider.get(), css.c_str());
    return errors;
}

TEST(Stylesheets, EveryTextParsesCleanly) {
    gtk_init();
    std::vector<std::string> texts{stylesheet_text(Stylesheet::MainSkin),
                                   stylesheet_text(Stylesheet::LightPalette),
                                   stylesheet_text(Stylesheet::DarkPalette),
                                   stylesheet_text(Stylesheet::HighContrast),
                                   desktop_font_rule("Noto \"Sans\" {}; @import x")};
    for (unsigned step = 0; step < 8; ++step) texts.push_back(text_size_stylesheet(TextSize(step)));
    // Nine accents, 0 to 8, are each tried in both modes. An accent added after them is parsed
    // here only when this bound grows with it. Each sheet follows its palette, because it refers
    // to tw_bg.
    for (int a = 0; a <= 8; ++a) {
        for (bool dark : {false, true}) {
            texts.push_back(stylesheet_text(dark ? Stylesheet::DarkPalette : Stylesheet::LightPalette) +
                            accent_stylesheet(static_cast<Accent>(a), dark, false));
        }
    }
    EXPECT_FALSE(parse_errors("window { colr: red; }").empty());  // the check does see faults
    // The condition below goes by position in the list: 0 is the main skin and 3 the high contrast
    // sheet. A text inserted before them shifts these numbers.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The main skin and the overlays name palette tokens: parse them after a palette.
        const std::string css = (i == 0 || i == 3 ? stylesheet_text(Stylesheet::LightPalette) : "") +
                                texts[i];
        const std::vector<std::string> errors = parse_errors(css);
        EXPECT_TRUE(errors.empty()) << "text " << i << ": " << (errors.empty() ? "" : errors[0]);
    }
}

// Names are gathered from the light palette alone, which is enough because another test holds both
// palettes to the same tokens. GTK may accept a reference to an unknown colour while parsing, so
// this is checked on the text.
TEST(Stylesheets, EveryTokenUsedIsDefined) {
    std::set<std::string> defined;
    for (const auto& [name, value] : tokens_of(read_source("tw-app/resources/css/palette-light.css"))) {
        defined.insert(name);
    }
    // The token must follow the @ directly, so the name in "@define-color tw_bg" is not taken as a
    // use, while "@tw_bg" inside a value is.
    static const std::regex use(R"(@(tw_\w+))");
    std::string all = read_source("tw-app/resources/css/main.css") +
                      read_source("tw-app/resources/css/high-contrast.css") +
                      read_source("tw-app/resources/css/palette-light.css") +
                      read_source("tw-app/resources/css/palette-dark.css");
    for (unsigned step = 0; step < 8; ++step) all += text_size_stylesheet(TextSize(step));
    // The light sheet without neutral selection is the fullest one, as it also has the two tw_item
    // rules.
    all += accent_stylesheet(Accent::Teal, false, false);
    for (auto it = std::sregex_iterator(all.begin(), all.end(), use); it != std::sregex_iterator(); ++it) {
        EXPECT_TRUE(defined.contains((*it)[1])) << (*it)[1];
    }
}

// Quotes, backslashes and control characters are dropped and nothing is put in their place. The
// bytes c2 85 are one control character in UTF-8 and go together. Filtering byte by byte would
// damage the last name, because the second byte of Ü, 9c, lies in the range of those control
// codes.
TEST(Stylesheets, FontFamilySanitising) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Noto Sans", "Noto Sans"},
        {"A \"quoted\" name", "A quoted name"},
        {"back\\slash", "backslash"},
        {"line\nbreak\ttab\x7f", "linebreaktab"},
        {"c1\xc2\x85next", "c1next"},
        {"Ünïcödé", "Ünïcödé"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitize_font_family(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tw
