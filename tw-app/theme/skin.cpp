/*
 * Keeps the look of the windows in a GObject whose C++ state decides on darkness, accent, contrast
 * and text size. A caller gets the skin from with_providers and reaches its state through of. A
 * setter that finds its value unchanged returns early; otherwise it reloads the style providers
 * that depend on the value, which the display already holds at fixed priorities. The accent text
 * depends on darkness and on the neutral choice as well, so a change of either reloads it too.
 * Signals go out last, when the providers already hold the new text.
 */
#include "tw-app/theme/skin.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <new>
#include <utility>

#include "tw-app/theme/desktop_text.hpp"
#include "tw-app/theme/scrollbar_settle.hpp"
#include "tw-app/theme/stylesheets.hpp"
#include "tw-core/i18n/placeholders.hpp"

// GObject allocates this as zeroed memory and runs no C++ constructor on it, so the state is built
// by hand in storage. The state pointer points into the instance itself and must not be deleted.
struct _TwSkin {
    GObject parent_instance;
    tw::Skin* state;
    alignas(tw::Skin) unsigned char storage[sizeof(tw::Skin)];
};

G_DEFINE_FINAL_TYPE(TwSkin, tw_skin, G_TYPE_OBJECT)

namespace {

// Both ids are zero until the class is initialised, which happens before the first instance
// exists, so emit finds them set.
guint g_appearance_changed = 0;
guint g_text_size_changed = 0;

}  // namespace

// Calls the destructor explicitly because GObject only releases the memory; without it the
// providers and strings in the state would leak.
static void tw_skin_finalize(GObject* object) {
    TwSkin* self = TW_SKIN(object);
    self->state->~Skin();
    self->state = nullptr;
    G_OBJECT_CLASS(tw_skin_parent_class)->finalize(object);
}

static void tw_skin_class_init(TwSkinClass* klass) {
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    object_class->finalize = tw_skin_finalize;
    g_appearance_changed = g_signal_new("appearance-changed", G_TYPE_FROM_CLASS(klass),
                                        G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                                        G_TYPE_NONE, 0);
    g_text_size_changed = g_signal_new("text-size-changed", G_TYPE_FROM_CLASS(klass),
                                       G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                                       G_TYPE_NONE, 0);
}

// The state gets its owner as a plain pointer: a counted reference from the skin to itself would
// keep it from ever being finalised.
static void tw_skin_init(TwSkin* self) { self->state = new (self->storage) tw::Skin(self); }

namespace tw {

namespace {

std::atomic<bool> g_icons_high_contrast{false};
// Starts at -1, which no real key (0 to 3) equals, so the first refresh on a thread goes through.
thread_local int t_appearance_key = -1;

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, which a plain char above 0x7f may be; hence the
    // cast to unsigned first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// GTK_THEME when set and valid UTF-8, else GTK's theme name, else empty.
std::string desktop_theme_name(GtkSettings* settings) {
    const char* env = g_getenv("GTK_THEME");
    if (env != nullptr && g_utf8_validate(env, -1, nullptr)) return env;
    if (settings == nullptr) return {};
    char* name = nullptr;
    g_object_get(settings, "gtk-theme-name", &name, nullptr);
    std::string out = name != nullptr ? name : "";
    g_free(name);
    return out;
}

// The display takes its own reference, so a provider stays in force after the caller's handle is
// gone.
void add_provider(GdkDisplay* display, GtkCssProvider* provider, int priority) {
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               static_cast<guint>(priority));
}

Ref<GtkCssProvider> new_provider(const std::string& text) {
    auto provider = adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_string(provider.get(), text.c_str());
    return provider;
}

}  // namespace

bool theme_name_is_high_contrast(std::string_view name) {
    // "HighContrast:dark" is cut to "highcontrast" and matches. Without a colon, find returns npos
    // and substr keeps the whole name.
    const std::string base = lower(name.substr(0, name.find(':')));
    return base.starts_with("highcontrast") || base.ends_with("-hc") || base.ends_with("-hc-dark");
}

std::string settings_import_message(std::string_view name, const std::vector<std::string>& kept,
                                    const std::optional<std::string>& error) {
    // An error wins over any kept paths. With five kept paths the list reads as the first three
    // followed by "2 more".
    const std::string n(name);
    if (error) {
        return translate_format("Could not import settings from {name}: {error}",
                                {{"name", n}, {"error", *error}});
    }
    if (kept.empty()) return translate_format("Settings imported from {name}.", {{"name", n}});
    std::string paths;
    for (std::size_t i = 0; i < kept.size() && i < 3; ++i) {
        if (i > 0) paths += ", ";
        paths += kept[i];
    }
    if (kept.size() > 3) {
        paths += ", ";
        paths += translate_format("{count} more", {{"count", std::to_string(kept.size() - 3)}});
    }
    return translate_format(
        "Settings imported from {name}. Not on this computer, kept as they are: {paths}.",
        {{"name", n}, {"paths", paths}});
}

bool icons_high_contrast() { return g_icons_high_contrast.load(); }

bool icon_resource_folder_listed(GtkIconTheme* theme, std::string_view folder) {
    char** paths = gtk_icon_theme_get_resource_path(theme);
    bool listed = false;
    for (char** p = paths; p != nullptr && *p != nullptr && !listed; ++p) {
        // Only the listed path loses its slash, so the folder asked for must come without one:
        // "/a/icons/" in the list matches "/a/icons".
        std::string_view path = *p;
        if (path.ends_with('/')) path.remove_suffix(1);
        listed = path == folder;
    }
    g_strfreev(paths);
    return listed;
}

// Puts the whole stack on the display at once, with accent and higher contrast still empty. Later
// loads replace a provider's text in place, so the order of the stack stays fixed. The starting
// contents, light palette and default text size, must agree with the initial values in Skin, whose
// setters skip a value they believe is already applied.
Providers::Providers(GdkDisplay* display) {
    if (GtkSettings* settings = gtk_settings_get_for_display(display)) {
        settings_ = share(settings);
        // Each change of either reloads GTK's whole theme: set only what differs.
        char* theme = nullptr;
        gboolean prefer_dark = FALSE;
        g_object_get(settings, "gtk-theme-name", &theme, "gtk-application-prefer-dark-theme", &prefer_dark,
                     nullptr);
        if (g_strcmp0(theme, "Default") != 0) g_object_set(settings, "gtk-theme-name", "Default", nullptr);
        g_free(theme);
        if (prefer_dark) g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
    }
    palette_text_ = stylesheet_text(Stylesheet::LightPalette);
    palette_ = new_provider(palette_text_);
    text_size_text_ = text_size_stylesheet(TextSize(TextSize::kDefaultStep));
    text_size_ = new_provider(text_size_text_);
    accent_ = new_provider(accent_text_);
    high_contrast_ = new_provider(high_contrast_text_);

    {
        auto main = new_provider(stylesheet_text(Stylesheet::MainSkin));
        add_provider(display, main.get(), kPriorityMainSkin);
        settle_scrollbars_after_their_first_frame();  // the skin's bars change thickness once settled
    }
    {
        auto icons = new_provider(icon_stylesheet());
        add_provider(display, icons.get(), kPriorityMainSkin);
    }
    add_provider(display, text_size_.get(), kPriorityTextSize);
    add_provider(display, palette_.get(), kPriorityPalette);
    add_provider(display, accent_.get(), kPriorityAccent);
    add_provider(display, high_contrast_.get(), kPriorityHighContrast);
}

Providers::~Providers() = default;

void Providers::load_palette(bool dark) {
    palette_text_ = stylesheet_text(dark ? Stylesheet::DarkPalette : Stylesheet::LightPalette);
    gtk_css_provider_load_from_string(palette_.get(), palette_text_.c_str());
    ++counts_.palette;
}

// For an accent without colours of its own the text is empty, which uncovers the palette's accent
// one priority below.
void Providers::load_accent(Accent accent, bool dark, bool neutral) {
    accent_text_ = accent_stylesheet(accent, dark, neutral);
    gtk_css_provider_load_from_string(accent_.get(), accent_text_.c_str());
    ++counts_.accent;
}

void Providers::load_text_size(TextSize step, const std::optional<std::string>& family) {
    std::string text = text_size_stylesheet(step);
    if (family) text += desktop_font_rule(*family);
    // The start applies the default size the provider already holds: parsing it again costs
    // as much as the first time.
    if (text == text_size_text_) return;
    text_size_text_ = std::move(text);
    gtk_css_provider_load_from_string(text_size_.get(), text_size_text_.c_str());
    ++counts_.text_size;
}

void Providers::load_high_contrast(bool on) {
    // Switching off loads empty text instead of removing the provider, so its place in the stack
    // is kept.
    high_contrast_text_ = on ? stylesheet_text(Stylesheet::HighContrast) : std::string();
    gtk_css_provider_load_from_string(high_contrast_.get(), high_contrast_text_.c_str());
    ++counts_.high_contrast;
}

void Providers::set_sharp_text(bool on) {
    if (!settings_) return;
    GObject* settings = G_OBJECT(settings_.get());
    // Not every GTK 4 has this property, and setting an unknown one logs a warning, so it is
    // looked up at run time. The enum value is found by its nick for the same reason.
    GParamSpec* rendering =
        g_object_class_find_property(G_OBJECT_GET_CLASS(settings), "gtk-font-rendering");
    if (on) {
        if (rendering != nullptr && G_IS_PARAM_SPEC_ENUM(rendering)) {
            GEnumClass* enum_class = G_PARAM_SPEC_ENUM(rendering)->enum_class;
            if (GEnumValue* manual = g_enum_get_value_by_nick(enum_class, "manual")) {
                g_object_set(settings, "gtk-font-rendering", manual->value, nullptr);
            }
        }
        g_object_set(settings, "gtk-hint-font-metrics", TRUE, nullptr);
    } else {
        // A reset drops the application's value and lets the desktop's setting apply again,
        // whatever it is.
        if (rendering != nullptr) gtk_settings_reset_property(settings_.get(), "gtk-font-rendering");
        gtk_settings_reset_property(settings_.get(), "gtk-hint-font-metrics");
    }
}

Ref<TwSkin> Skin::with_providers(GdkDisplay* display) {
    if (GtkIconTheme* icons = gtk_icon_theme_get_for_display(display)) {
        // Adding a path, even one already listed, makes the theme drop and look up every icon
        // again: add it once per display (the application's start-up normally has).
        constexpr const char* kIcons = "/io/orvalend/Development/Native/icons";
        if (!icon_resource_folder_listed(icons, kIcons)) gtk_icon_theme_add_resource_path(icons, kIcons);
    }
    watch_cursor_theme(display);
    GtkSettings* settings = gtk_settings_get_for_display(display);
    // Must be read before the providers are built: their constructor sets the theme name to
    // "Default", after which the desktop's own choice can no longer be seen here.
    const bool high_contrast_name = theme_name_is_high_contrast(desktop_theme_name(settings));

    auto skin = adopt(TW_SKIN(g_object_new(TW_TYPE_SKIN, nullptr)));
    Skin& state = of(skin.get());
    if (state.providers_) g_error("a new skin has no providers yet");
    state.providers_.emplace(display);
    state.theme_name_high_contrast_ = high_contrast_name;
    return skin;
}

Skin& Skin::of(TwSkin* skin) {
    if (!TW_IS_SKIN(skin)) g_error("Skin::of needs a TwSkin");
    return *skin->state;
}

Providers& Skin::providers() {
    if (!providers_) g_error("Skin::with_providers is the only constructor and sets the providers");
    return *providers_;
}

void Skin::emit(const char* signal) {
    // Only the first letter is looked at: 'a' selects appearance-changed and anything else
    // text-size-changed. A third signal would need a real comparison.
    g_signal_emit(owner_, signal[0] == 'a' ? g_appearance_changed : g_text_size_changed, 0);
}

void Skin::refresh_icons_for_appearance() {
    // Packs both flags into one number: light 0, dark 1, higher contrast 2, both 3.
    const int key = (high_contrast_ ? 2 : 0) + (dark_ ? 1 : 0);
    if (key != t_appearance_key) {
        t_appearance_key = key;
        notify_icon_appearance(key);
    }
    g_icons_high_contrast.store(high_contrast_);
}

void Skin::set_dark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    Providers& p = providers();
    p.load_palette(dark);
    if (p.settings() != nullptr) {
        g_object_set(p.settings(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE,
                     nullptr);
    }
    // The accent has separate light and dark colours, so it must follow the palette even though
    // the accent itself did not change.
    p.load_accent(accent_, dark_, neutral_selection_colors_);
    refresh_icons_for_appearance();
    emit("appearance-changed");
}

void Skin::set_high_contrast(bool on) {
    if (on == high_contrast_) return;
    high_contrast_ = on;
    providers().load_high_contrast(on);
    refresh_icons_for_appearance();
}

void Skin::set_accent(Accent accent) {
    if (accent == accent_) return;
    accent_ = accent;
    providers().load_accent(accent_, dark_, neutral_selection_colors_);
}

void Skin::set_system_dark(bool dark) {
    // Remembered even while a fixed light or dark preference overrides it, so that going back to
    // "system" finds the current value.
    system_dark_ = dark;
    if (theme_preference_ == 2) {
        set_dark(true);
    } else if (theme_preference_ == 1) {
        set_dark(false);
    } else {
        set_dark(system_dark_);
    }
}

// Announces a change once. If the darkness differs, set_dark emits; if only the choice differs, as
// from system to light on a light desktop, the signal is emitted here because theme_choice now
// gives another answer.
void Skin::apply_theme_preference(int theme) {
    const int previous = theme_preference_;
    const bool want_dark = theme != 0 ? theme == 2 : system_dark_;
    theme_preference_ = theme;
    if (want_dark != dark_) {
        set_dark(want_dark);
    } else if (theme != previous) {
        emit("appearance-changed");
    }
}

void Skin::set_desktop_text(const DesktopText& text) {
    if (desktop_text_busy_) g_error("the desktop text is already borrowed");
    if (text == desktop_text_) return;
    desktop_text_ = text;
    apply_text_size();
}

bool Skin::apply_text_size() {
    if (desktop_text_busy_ || applied_text_busy_) g_error("the applied text size is already borrowed");
    double scale = desktop_text_.dpi_scale;
    // A 13 px font leaves the scale alone. With a DPI scale of 1.25 and a 15.6 px font, the result
    // is 1.25 * 1.2 = 1.5.
    if (desktop_font_ && desktop_text_.font_size_px) scale *= *desktop_text_.font_size_px / 13.0;
    const TextSize step(::tw::effective_text_size_step(text_size_step_.step(), scale));
    std::optional<std::string> family;
    if (desktop_font_) family = desktop_text_.font_family;
    // Compares the effective result, not the inputs, so different inputs that end in the same step
    // and family cost nothing. The applied flag lets the first call through.
    if (applied_text_.applied && applied_text_.step.step() == step.step() &&
        applied_text_.family == family) {
        return false;
    }
    applied_text_busy_ = true;
    providers().load_text_size(step, family);
    applied_text_ = {true, step, family};
    // Cleared before the signal, since a handler that calls back into this method would otherwise
    // hit the g_error above.
    applied_text_busy_ = false;
    emit("text-size-changed");
    return true;
}

TextSize Skin::effective_text_size_step() const {
    return applied_text_.applied ? applied_text_.step : text_size_step_;
}

void Skin::change_text_size_step(TextSize step) {
    const bool changed = step.step() != text_size_step_.step();
    text_size_step_ = step;
    // apply_text_size emits by itself when it returns true, so this covers the case where the
    // user's step moved but the effective one did not, and listeners hear of it once.
    if (!apply_text_size() && changed) emit("text-size-changed");
}

void Skin::apply_neutral_selection_colors(bool on) {
    if (on == neutral_selection_colors_) return;
    neutral_selection_colors_ = on;
    providers().load_accent(accent_, dark_, neutral_selection_colors_);
}

void Skin::apply_sharp_text(bool on) {
    if (on == sharp_text_) return;
    sharp_text_ = on;
    providers().set_sharp_text(on);
}

void Skin::apply_preferences(const AppearancePreferences& prefs) {
    apply_theme_preference(prefs.theme);
    if (prefs.desktop_font != desktop_font_) {
        // Must be stored before the call, which reads it to decide whether the desktop's font size
        // and family count.
        desktop_font_ = prefs.desktop_font;
        apply_text_size();
    }
    apply_sharp_text(prefs.sharp_text);
    apply_neutral_selection_colors(prefs.neutral_selection_colors);
    const TextSize step = TextSize::from_percent(prefs.text_size);
    change_text_size_step(step);
}

}  // namespace tw
