/*
 * Merges two sources of recent-files settings into one policy that can only get stricter. The
 * GSettings values are read first, from the caller's object or else the shared one, and that
 * result is then narrowed by GTK's values. With neither source the default stands: remember, with
 * no age limit. The cutoff is separate arithmetic on the resulting number of days.
 */
#include "tw-app/folder_view/recent_privacy.hpp"

#include <algorithm>

namespace tw {

namespace {

GSettings* open_privacy_settings() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return nullptr;
  // The lookup returns a reference of its own, given back once the keys are checked. Schema and
  // keys are tested first because GSettings aborts the program on a missing one.
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.privacy", TRUE);
  if (schema == nullptr) return nullptr;
  bool complete = g_settings_schema_has_key(schema, "remember-recent-files") &&
                  g_settings_schema_has_key(schema, "recent-files-max-age");
  g_settings_schema_unref(schema);
  if (!complete) return nullptr;
  return g_settings_new("org.gnome.desktop.privacy");
}

}  // namespace

GSettings* privacy_settings() {
  // One object for every reader and watcher; it lives as long as the process.
  static GSettings* const settings = open_privacy_settings();
  return settings;
}

RecentPrivacy recent_privacy_from_gsettings(GSettings* privacy) {
  if (privacy == nullptr) return {};
  int age = g_settings_get_int(privacy, "recent-files-max-age");
  bool remember = g_settings_get_boolean(privacy, "remember-recent-files");
  RecentPrivacy policy;
  // An age of 0 turns remembering off, and a negative one leaves max_age_days unset, which means
  // no limit.
  policy.remember = remember && age != 0;
  if (age >= 0) policy.max_age_days = static_cast<std::uint32_t>(age);
  return policy;
}

RecentPrivacy recent_privacy_from_gtk_settings(RecentPrivacy policy, bool enabled, int max_age) {
  if (max_age >= 0) {
    auto gtk_age = static_cast<std::uint32_t>(max_age);
    // The shorter age wins: 30 days here and 7 from GTK give 7, while -1 from GTK leaves the 30.
    policy.max_age_days = policy.max_age_days ? std::min(*policy.max_age_days, gtk_age) : gtk_age;
  }
  policy.remember = policy.remember && max_age != 0 && enabled;
  return policy;
}

RecentPrivacy recent_privacy_policy(GSettings* privacy) {
  RecentPrivacy policy;
  if (privacy != nullptr) {
    policy = recent_privacy_from_gsettings(privacy);
  } else if (GSettings* shared = privacy_settings()) {
    policy = recent_privacy_from_gsettings(shared);
  }
  if (GtkSettings* gtk = gtk_settings_get_default()) {
    // g_object_get writes through these pointers, so the type must be gboolean, which is an int,
    // and not bool.
    gboolean enabled = TRUE;
    int age = -1;
    g_object_get(gtk, "gtk-recent-files-enabled", &enabled, "gtk-recent-files-max-age", &age, nullptr);
    policy = recent_privacy_from_gtk_settings(policy, enabled != 0, age);
  }
  return policy;
}

std::uint64_t recent_cutoff(std::int64_t now_seconds, std::uint32_t days) {
  // Widened before multiplying, as 32 bits overflow from 49711 days on. With now at 100000, 1 day
  // gives 13600 and 2 days give 0.
  std::int64_t span = static_cast<std::int64_t>(days) * 86400;
  if (now_seconds < 0 || now_seconds < span) return 0;
  return static_cast<std::uint64_t>(now_seconds - span);
}

}  // namespace tw
