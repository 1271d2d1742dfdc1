/*
 * Finds the desktop's accent colour, maps it to one of nine Accent values and passes it to the
 * skin whenever it changes. AccentSetting::watch chooses one source for the object's lifetime:
 * GSettings directly, or the settings portal when running in Flatpak or when the gtk-theme key
 * isn't there. Either way, handlers lead to report(), which asks accent_colour_setting() for the
 * current choice. Portal values are cached in the object by apply_portal_value, while GSettings
 * values are read afresh each time.
 */
#include "tw-app/theme/accent.hpp"

#include <array>
#include <limits>
#include <string>

#include "tw-app/theme/system.hpp"

namespace tw {

// Matching is exact and lower case. Anything else, "blue" and the empty string included, gives
// Windows, which accent_colour_setting treats as no particular choice.
Accent accent_from_name(std::string_view name) {
    if (name == "teal") return Accent::Teal;
    if (name == "green") return Accent::Green;
    if (name == "yellow") return Accent::Yellow;
    if (name == "orange") return Accent::Orange;
    if (name == "red") return Accent::Red;
    if (name == "pink") return Accent::Pink;
    if (name == "purple") return Accent::Purple;
    if (name == "slate") return Accent::Slate;
    return Accent::Windows;
}

// Takes the word between "Zorin" and the first dash, so "ZorinRed-Dark" gives Red. Without a dash
// find returns npos and the whole rest is compared. An unknown colour gives nothing rather than a
// default.
std::optional<Accent> accent_from_theme_name(std::string_view theme) {
    if (!theme.starts_with("Zorin")) return std::nullopt;
    std::string_view rest = theme.substr(5);
    rest = rest.substr(0, rest.find('-'));
    if (rest == "Red") return Accent::Red;
    if (rest == "Blue") return Accent::Windows;
    if (rest == "Grey" || rest == "Gray") return Accent::Slate;
    if (rest == "Green") return Accent::Green;
    if (rest == "Orange") return Accent::Orange;
    if (rest == "Purple") return Accent::Purple;
    return std::nullopt;
}

std::optional<Accent> accent_from_rgb(double r, double g, double b) {
    for (double c : {r, g, b}) {
        // The negated test also turns away NaN, which fails every comparison.
        if (!(c >= 0.0 && c <= 1.0)) return std::nullopt;
    }
    struct Ref {
        Accent accent;
        int r, g, b;
    };
    static constexpr std::array<Ref, 9> refs{{
        {Accent::Windows, 0x35, 0x84, 0xe4}, {Accent::Teal, 0x21, 0x90, 0xa4},
        {Accent::Green, 0x3a, 0x94, 0x4a},   {Accent::Yellow, 0xc8, 0x88, 0x00},
        {Accent::Orange, 0xed, 0x5b, 0x00},  {Accent::Red, 0xe6, 0x2d, 0x42},
        {Accent::Pink, 0xd5, 0x61, 0x99},    {Accent::Purple, 0x91, 0x41, 0xac},
        {Accent::Slate, 0x6f, 0x83, 0x96},
    }};
    const double R = r * 255, G = g * 255, B = b * 255;
    Accent best = Accent::Windows;
    double best_d = std::numeric_limits<double>::infinity();
    for (const Ref& ref : refs) {
        // Squared distance is enough to rank the colours, so no root is taken. For (0.9, 0.2,
        // 0.25) the scaled values are 229.5, 51 and 63.75, about 41 from Red and far more from the
        // others. On a tie the earlier entry stays.
        const double d = (R - ref.r) * (R - ref.r) + (G - ref.g) * (G - ref.g) + (B - ref.b) * (B - ref.b);
        if (d < best_d) {
            best_d = d;
            best = ref.accent;
        }
    }
    return best;
}

const char* accent_name(Accent accent) {
    // Indexed by the enum's numeric value, so the order here must follow that of Accent.
    static constexpr const char* names[] = {"Windows", "Teal", "Green", "Yellow", "Orange",
                                            "Red",     "Pink", "Purple", "Slate"};
    return names[static_cast<int>(accent)];
}

std::shared_ptr<AccentSetting> AccentSetting::watch(TwSkin* skin) {
    auto setting = std::make_shared<AccentSetting>();
    // A weak reference, so watching does not keep the skin alive; report() checks whether it still
    // exists.
    g_weak_ref_init(&setting->skin_, skin);
    if (!running_in_flatpak()) {
        Ref<GSettings> iface = settings_if_installed("org.gnome.desktop.interface");
        if (settings_have_key(iface.get(), "gtk-theme")) setting->interface_ = iface;
    }
    // The handlers capture only this weak pointer. The setting holds its own connection, so a
    // shared pointer in the handler would keep both alive for good.
    std::weak_ptr<AccentSetting> weak = setting;
    if (setting->interface_) {
        setting->changed_ = connect(setting->interface_.get(), "changed",
                                    [weak](GSettings*, const char* key) {
                                        if (g_strcmp0(key, "gtk-theme") != 0 &&
                                            g_strcmp0(key, "accent-color") != 0) {
                                            return;
                                        }
                                        if (auto s = weak.lock()) s->report();
                                    });
        // No report is made on this path until a key changes; on the portal path the initial
        // values trigger one.
        return setting;
    }
    PortalHandlers handlers;
    handlers.changed = [weak](const std::string& ns, const std::string& key, GVariant* value) {
        auto s = weak.lock();
        if (s && s->apply_portal_value(ns, key, value, true)) s->report();
    };
    handlers.initial = [weak](const std::vector<GVariant*>& values) {
        auto s = weak.lock();
        if (!s) return;
        // Values are matched to keys by position alone, so this order must be the same as in the
        // request passed to start_portal_settings_task below.
        const std::pair<const char*, const char*> keys[] = {
            {"org.freedesktop.appearance", "accent-color"}, {"org.gnome.desktop.interface", "gtk-theme"}};
        bool applied = false;
        for (std::size_t i = 0; i < values.size() && i < 2; ++i) {
            // |= evaluates its right side even when applied is already true, so both values are
            // stored before the single report.
            applied |= s->apply_portal_value(keys[i].first, keys[i].second, values[i], false);
        }
        if (applied) s->report();
    };
    start_portal_settings_task({{"org.freedesktop.appearance", "accent-color"},
                                {"org.gnome.desktop.interface", "gtk-theme"}},
                               std::move(handlers), setting->portal_);
    return setting;
}

// GLib must forget the address of skin_ before the memory goes; this pairs with g_weak_ref_init in
// watch.
AccentSetting::~AccentSetting() { g_weak_ref_clear(&skin_); }

// Returns true when a value was stored and a report is due. A change signal can arrive before the
// initial read does, so once a signal has set a key, a later initial value for it is dropped as
// out of date.
bool AccentSetting::apply_portal_value(const std::string& ns, const std::string& key,
                                       GVariant* value, bool from_signal) {
    if (value == nullptr) return false;
    if (ns == "org.freedesktop.appearance" && key == "accent-color") {
        if (!g_variant_is_of_type(value, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(value) < 3)
            return false;
        double c[3];
        for (gsize i = 0; i < 3; ++i) {
            GVariant* child = g_variant_get_child_value(value, i);
            const bool real = g_variant_is_of_type(child, G_VARIANT_TYPE_DOUBLE);
            if (real) c[i] = g_variant_get_double(child);
            // g_variant_get_child_value returns a new reference, which has to be released before
            // the early return for a wrong type.
            g_variant_unref(child);
            if (!real) return false;
        }
        if (from_signal) {
            portal_accent_seen_ = true;
        } else if (portal_accent_seen_) {
            return false;
        }
        // Components outside 0 to 1 store an empty accent but still return true, so a colour that
        // is withdrawn gets reported too.
        portal_accent_ = accent_from_rgb(c[0], c[1], c[2]);
        return true;
    }
    if (ns == "org.gnome.desktop.interface" && key == "gtk-theme" &&
        g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        if (from_signal) {
            portal_theme_accent_seen_ = true;
        } else if (portal_theme_accent_seen_) {
            return false;
        }
        portal_theme_accent_ = accent_from_theme_name(g_variant_get_string(value, nullptr));
        return true;
    }
    return false;
}

// A named or portal accent wins unless it is Windows; then the theme name decides, and Windows is
// the last resort. With accent-color "blue" and the theme "ZorinRed" the result is Red.
Accent AccentSetting::accent_colour_setting() const {
    if (interface_) {
        std::optional<Accent> named;
        // GLib ends the process when a missing key is read, hence this check. gtk-theme needs
        // none, because watch keeps interface_ only when that key exists.
        if (settings_have_key(interface_.get(), "accent-color")) {
            char* name = g_settings_get_string(interface_.get(), "accent-color");
            named = accent_from_name(name != nullptr ? name : "");
            g_free(name);
        }
        char* theme = g_settings_get_string(interface_.get(), "gtk-theme");
        const std::optional<Accent> theme_accent = accent_from_theme_name(theme != nullptr ? theme : "");
        g_free(theme);
        if (named && *named != Accent::Windows) return *named;
        return theme_accent.value_or(Accent::Windows);
    }
    if (portal_accent_ && *portal_accent_ != Accent::Windows) return *portal_accent_;
    return portal_theme_accent_.value_or(Accent::Windows);
}

void AccentSetting::report() {
    // g_weak_ref_get returns a strong reference, or null once the skin is gone, so the skin can't
    // disappear during set_accent; the reference is dropped afterwards.
    auto* skin = static_cast<TwSkin*>(g_weak_ref_get(&skin_));
    if (skin == nullptr) return;
    Skin::of(skin).set_accent(accent_colour_setting());
    g_object_unref(skin);
}

}  // namespace tw
