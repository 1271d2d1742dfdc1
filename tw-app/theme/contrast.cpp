/*
 * Combines three sources of a high-contrast wish into one flag and passes changes on to the skin.
 * watch() connects to the a11y setting and starts the portal reads; the portal's answers and
 * signals both end in apply_portal_value(). The skin is held weakly, so a report after its death
 * does nothing.
 */
#include "tw-app/theme/contrast.hpp"

#include "tw-app/theme/system.hpp"

namespace tw {

std::shared_ptr<ContrastSetting> ContrastSetting::watch(bool theme_name_high_contrast,
                                                        TwSkin* skin) {
    auto setting = std::make_shared<ContrastSetting>();
    g_weak_ref_init(&setting->skin_, skin);
    // Unlike the scheme watcher, this one reads the schema in a sandbox as well.
    Ref<GSettings> a11y = settings_if_installed("org.gnome.desktop.a11y.interface");
    // The key is checked first because GLib aborts the program when a missing key is read.
    if (settings_have_key(a11y.get(), "high-contrast")) setting->a11y_ = a11y;
    setting->theme_high_ = theme_name_high_contrast;
    // The handlers hold the setting weakly; the setting owns the connection and the subscription,
    // so a strong pointer would keep it alive through its own members.
    std::weak_ptr<ContrastSetting> weak = setting;
    if (setting->a11y_) {
        setting->a11y_changed_ =
            connect(setting->a11y_.get(), "changed::high-contrast", [weak](GSettings*, const char*) {
                if (auto s = weak.lock()) s->report(s->wants_high_contrast());
            });
    }
    PortalHandlers handlers;
    handlers.changed = [weak](const std::string& ns, const std::string& key, GVariant* value) {
        auto s = weak.lock();
        if (s && ns == "org.freedesktop.appearance" && key == "contrast") {
            s->apply_portal_value(value, true);
        }
    };
    handlers.initial = [weak](const std::vector<GVariant*>& values) {
        auto s = weak.lock();
        if (s && !values.empty() && values[0] != nullptr) s->apply_portal_value(values[0], false);
    };
    start_portal_settings_task({{"org.freedesktop.appearance", "contrast"}}, std::move(handlers),
                               setting->portal_);
    return setting;
}

ContrastSetting::~ContrastSetting() { g_weak_ref_clear(&skin_); }

bool ContrastSetting::wants_high_contrast() const {
    if (a11y_ && g_settings_get_boolean(a11y_.get(), "high-contrast")) return true;
    return portal_high_ || theme_high_;
}

void ContrastSetting::apply_portal_value(GVariant* value, bool from_signal) {
    if (value == nullptr || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return;
    if (from_signal) {
        portal_seen_ = true;
    } else if (portal_seen_) {
        // A signal has already brought a newer value, so a late answer to the initial read is
        // dropped.
        return;
    }
    // The combined result is compared, not the portal value: with the a11y key on, a portal change
    // from 0 to 1 reports nothing.
    const bool before = wants_high_contrast();
    portal_high_ = g_variant_get_uint32(value) == 1;
    const bool after = wants_high_contrast();
    if (after != before) report(after);
}

void ContrastSetting::report(bool high) {
    auto* skin = static_cast<TwSkin*>(g_weak_ref_get(&skin_));
    if (skin == nullptr) return;
    Skin::of(skin).set_high_contrast(high);
    g_object_unref(skin);
}

}  // namespace tw
