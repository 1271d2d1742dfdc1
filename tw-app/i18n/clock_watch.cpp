/*
 * Reads the user's clock format from GSettings and hands it to set_clock_preference, once at the
 * start and again from the change handler. The watch owns both the settings object and the
 * connection, so it has to be kept for as long as changes should count.
 */
#include "tw-app/i18n/clock_watch.hpp"

#include <string_view>

#include "tw-core/base/sandbox.hpp"
#include "tw-core/format/explorer_text.hpp"

namespace tw {
namespace {

constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "clock-format";

}  // namespace

std::uint8_t clock_preference_from(GSettings* settings) {
  if (settings == nullptr) return 0;
  // Only what the user chose counts; the schema's default is no choice.
  GVariant* value = g_settings_get_user_value(settings, kKey);
  if (value == nullptr) return 0;
  std::uint8_t preference = 0;
  // A value of another type leaves the preference at 0.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    const std::string_view text = g_variant_get_string(value, nullptr);
    if (text == "24h")
      preference = 1;
    else if (text == "12h")
      preference = 2;
  }
  // `text` points into the variant's memory, so the release comes after the comparisons.
  g_variant_unref(value);
  return preference;
}

std::unique_ptr<ClockPreferenceWatch> ClockPreferenceWatch::start() {
  auto watch = std::unique_ptr<ClockPreferenceWatch>(new ClockPreferenceWatch());
  GSettings* settings = host_settings_with_key(kSchema, kKey);
  if (settings == nullptr) {
    set_clock_preference(0);
    // The caller gets a watch without settings here, not null.
    return watch;
  }
  watch->settings_ = Ref<GSettings>::adopt(settings);
  set_clock_preference(clock_preference_from(watch->settings_.get()));
  watch->changed_ = connect(watch->settings_.get(), "changed::clock-format",
                            [](GSettings* settings, const char*) {
                              set_clock_preference(clock_preference_from(settings));
                            });
  return watch;
}

}  // namespace tw
