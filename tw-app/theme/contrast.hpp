#pragma once
// Higher contrast: GNOME's a11y setting, the portal's "contrast" (1 = higher) or a
// high-contrast GTK theme name at start-up; any one is enough.

#include <memory>

#include "tw-app/theme/portal.hpp"
#include "tw-app/theme/skin.hpp"

namespace tw {

class ContrastSetting {
public:
    static std::shared_ptr<ContrastSetting> watch(bool theme_name_high_contrast, TwSkin* skin);
    ~ContrastSetting();
    bool wants_high_contrast() const;
    // A portal value; `from_signal` marks it newer than any initial read.
    void apply_portal_value(GVariant* value, bool from_signal);
    // "Normal" or "High".
    const char* debug_contrast() const { return wants_high_contrast() ? "High" : "Normal"; }

private:
    void report(bool high);
    GWeakRef skin_{};
    Ref<GSettings> a11y_;
    std::shared_ptr<PortalSubscription> portal_ = std::make_shared<PortalSubscription>();
    bool portal_high_ = false;
    bool portal_seen_ = false;
    bool theme_high_ = false;
    Connection a11y_changed_;
};

}  // namespace tw
