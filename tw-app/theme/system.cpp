/*
 * Works out whether the desktop asks for a dark look and hands the answer to the skin.
 * detect_theme takes a snapshot of GTK's theme settings; SystemScheme::watch seeds its state from
 * it, then subscribes to GNOME's settings, the display's settings and the portal. The portal and
 * display callbacks write what they learn into the shared SchemeState, while the GNOME keys are
 * read afresh each time. A relevant change ends in changed(), which weighs the whole state again
 * through system_prefers_dark. The callbacks hold the scheme weakly, so the caller must keep the
 * pointer that watch returns.
 */
#include "tw-app/theme/system.hpp"

#include <cctype>

namespace tw {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, so a char above 0x7F has to pass through unsigned
    // char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Nothing stands for a missing settings object or an unset name, which callers keep apart from a
// name that is not dark.
std::optional<std::string> theme_name_setting(GtkSettings* settings) {
    if (settings == nullptr) return std::nullopt;
    char* name = nullptr;
    g_object_get(settings, "gtk-theme-name", &name, nullptr);
    if (name == nullptr) return std::nullopt;
    std::string out = name;
    g_free(name);
    return out;
}

}  // namespace

Ref<GSettings> settings_if_installed(const char* schema_id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return {};
    // g_settings_new aborts the program on a schema that is not installed, so the lookup has to
    // come first.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schema_id, TRUE);
    if (schema == nullptr) return {};
    g_settings_schema_unref(schema);
    return adopt(g_settings_new(schema_id));
}

// Reading a key that the schema lacks aborts inside GSettings, so callers ask here before they
// read or connect. A null settings object answers false.
bool settings_have_key(GSettings* settings, const char* key) {
    if (settings == nullptr) return false;
    GSettingsSchema* schema = nullptr;
    g_object_get(settings, "settings-schema", &schema, nullptr);
    if (schema == nullptr) return false;
    const bool has = g_settings_schema_has_key(schema, key);
    g_settings_schema_unref(schema);
    return has;
}

// The match ignores case: Adwaita-dark and HighContrastInverse are dark, HighContrast is not.
bool theme_name_is_dark(std::string_view name) {
    const std::string l = lower(name);
    return l.find("dark") != std::string::npos || l.starts_with("highcontrastinverse");
}

ThemeDetection detect_theme(GdkDisplay* display) {
    ThemeDetection detection;
    detection.display = display;
    GtkSettings* settings = display != nullptr ? gtk_settings_get_for_display(display) : nullptr;
    const std::optional<std::string> name = theme_name_setting(settings);
    if (name) detection.theme_name_dark = theme_name_is_dark(*name);
    std::string source;
    // The environment variable takes the place of the theme name only for prefers_dark;
    // theme_name_dark above still comes from the setting. A value that is not UTF-8 counts as
    // unset.
    const char* env = g_getenv("GTK_THEME");
    if (env != nullptr && g_utf8_validate(env, -1, nullptr)) {
        source = env;
    } else {
        source = name.value_or("");
    }
    gboolean prefer_dark = FALSE;
    if (settings != nullptr) {
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    }
    detection.prefers_dark = lower(source).starts_with("highcontrastinverse") || prefer_dark;
    return detection;
}

std::optional<SchemeUpdate> parse_scheme_update(const std::string& name_space,
                                                const std::string& key, GVariant* value) {
    if (value == nullptr) return std::nullopt;
    // The type is tested before the getter, because a GVariant getter fails on a value of another
    // type. A null value, another key or a wrong type gives nothing, and callers then leave the
    // state as it was.
    if (name_space == "org.gnome.desktop.interface" && key == "gtk-theme" &&
        g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        return SchemeUpdate{SchemeUpdate::Kind::ThemeName, 0, g_variant_get_string(value, nullptr)};
    }
    if (name_space == "org.freedesktop.appearance" && key == "color-scheme" &&
        g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
        return SchemeUpdate{SchemeUpdate::Kind::ColorScheme, g_variant_get_uint32(value), {}};
    }
    return std::nullopt;
}

void apply_scheme_update(SchemeState& state, const SchemeUpdate& update) {
    if (update.kind == SchemeUpdate::Kind::ColorScheme) {
        if (update.color_scheme == 1) {
            state.portal_appearance = true;
        } else if (update.color_scheme == 2) {
            state.portal_appearance = false;
        } else {
            // Any other number means that the portal has no opinion, so an earlier answer is
            // withdrawn and system_prefers_dark goes on to the theme names.
            state.portal_appearance.reset();
        }
    } else {
        state.portal_theme = theme_name_is_dark(update.theme_name);
    }
}

// The first clear answer wins: GNOME's color-scheme, then the portal's appearance, and only then
// the theme names and GTK's fallback, where a single dark one is enough. With color-scheme at
// "default", portal_appearance false and the theme Adwaita-dark, the result is light, because the
// portal settles it before the theme name counts.
bool system_prefers_dark(const SchemeState& state) {
    bool gnome_theme_dark = false;
    if (GSettings* gnome = state.gnome_settings.get()) {
        if (settings_have_key(gnome, "color-scheme")) {
            char* scheme = g_settings_get_string(gnome, "color-scheme");
            const std::string value = scheme != nullptr ? scheme : "";
            g_free(scheme);
            if (value == "prefer-dark") return true;
            if (value == "prefer-light") return false;
        }
        if (settings_have_key(gnome, "gtk-theme")) {
            char* theme = g_settings_get_string(gnome, "gtk-theme");
            gnome_theme_dark = theme != nullptr && theme_name_is_dark(theme);
            g_free(theme);
        }
    }
    if (state.portal_appearance) return *state.portal_appearance;
    return gnome_theme_dark || state.gtk_theme.value_or(false) || state.portal_theme.value_or(false) ||
           state.gtk_fallback;
}

std::optional<std::string> reread_gtk_theme_name(GtkSettings* settings) {
    if (settings == nullptr) return std::nullopt;
    // The reset drops the value set by the application and so uncovers the desktop's own name.
    // That has to be read before "Default" is set again.
    gtk_settings_reset_property(settings, "gtk-theme-name");
    std::optional<std::string> name = theme_name_setting(settings);
    g_object_set(settings, "gtk-theme-name", "Default", nullptr);
    return name;
}

std::shared_ptr<SystemScheme> SystemScheme::watch(const ThemeDetection& detection, TwSkin* skin) {
    auto scheme = std::make_shared<SystemScheme>();
    // A GWeakRef is tied to its address, so it is set up inside the heap object, which must not be
    // copied or moved afterwards.
    g_weak_ref_init(&scheme->skin_, skin);
    scheme->display_ = detection.display;
    // In Flatpak gnome_settings stays null; the key checks below then answer false and no GNOME
    // handler is connected.
    if (!running_in_flatpak()) {
        scheme->state_.gnome_settings = settings_if_installed("org.gnome.desktop.interface");
    }
    scheme->state_.gtk_theme = detection.theme_name_dark;
    scheme->state_.gtk_fallback = detection.prefers_dark;
    // A strong pointer in the handlers would let the scheme keep itself alive through connections
    // that it owns.
    std::weak_ptr<SystemScheme> weak = scheme;
    auto on_key = [weak](GSettings*, const char*) {
        if (auto s = weak.lock()) {
            s->changed();
        } else {
            g_debug("Failed to upgrade `scheme`");
        }
    };
    GSettings* gnome = scheme->state_.gnome_settings.get();
    if (settings_have_key(gnome, "color-scheme")) {
        scheme->scheme_key_ = connect(gnome, "changed::color-scheme", on_key);
    }
    if (settings_have_key(gnome, "gtk-theme")) {
        scheme->theme_key_ = connect(gnome, "changed::gtk-theme", on_key);
    }
    if (detection.display != nullptr) {
        scheme->display_setting_ =
            connect(detection.display, "setting-changed", [weak](GdkDisplay* display, const char* name) {
                if (g_strcmp0(name, "gtk-theme-name") != 0) return;
                auto s = weak.lock();
                if (!s) {
                    g_debug("Failed to upgrade `scheme`");
                    return;
                }
                const auto theme = reread_gtk_theme_name(gtk_settings_get_for_display(display));
                s->state_.gtk_theme =
                    theme ? std::optional<bool>(theme_name_is_dark(*theme)) : std::nullopt;
                s->changed();
            });
    }
    PortalHandlers handlers;
    handlers.changed = [weak](const std::string& ns, const std::string& key, GVariant* value) {
        auto s = weak.lock();
        if (!s) return;
        const auto update = parse_scheme_update(ns, key, value);
        if (!update) return;
        // Noted so that an initial reply arriving later cannot overwrite the value of this signal.
        if (update->kind == SchemeUpdate::Kind::ColorScheme) {
            s->state_.portal_appearance_seen = true;
        } else {
            s->state_.portal_theme_seen = true;
        }
        apply_scheme_update(s->state_, *update);
        s->changed();
    };
    handlers.initial = [weak](const std::vector<GVariant*>& values) {
        auto s = weak.lock();
        if (!s) return;
        const std::pair<const char*, const char*> keys[] = {
            {"org.freedesktop.appearance", "color-scheme"}, {"org.gnome.desktop.interface", "gtk-theme"}};
        bool applied = false;
        // Values are matched by position, so keys must list the settings in the same order as the
        // call to start_portal_settings_task below.
        for (std::size_t i = 0; i < values.size() && i < 2; ++i) {
            const auto update = parse_scheme_update(keys[i].first, keys[i].second, values[i]);
            if (!update) continue;
            const bool seen = update->kind == SchemeUpdate::Kind::ColorScheme
                                  ? s->state_.portal_appearance_seen
                                  : s->state_.portal_theme_seen;
            if (seen) continue;  // the signal is newer
            apply_scheme_update(s->state_, *update);
            applied = true;
        }
        // One notice after both values, so the skin does not switch on a half-applied state.
        if (applied) s->changed();
    };
    start_portal_settings_task({{"org.freedesktop.appearance", "color-scheme"},
                                {"org.gnome.desktop.interface", "gtk-theme"}},
                               std::move(handlers), scheme->portal_);
    return scheme;
}

SystemScheme::~SystemScheme() { g_weak_ref_clear(&skin_); }

void SystemScheme::changed() {
    // g_weak_ref_get returns a strong reference or null, so the skin cannot be destroyed during
    // the call below.
    auto* skin = static_cast<TwSkin*>(g_weak_ref_get(&skin_));
    if (skin == nullptr) return;
    Skin::of(skin).set_system_dark(system_prefers_dark(state_));
    g_object_unref(skin);
}

}  // namespace tw
