// How far the desktop lets the program remember opened files: both the desktop's privacy
// settings and GTK's recent-files settings must allow it, for the shorter of their ages.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

namespace tw {

struct RecentPrivacy {
  bool remember = true;
  std::optional<std::uint32_t> max_age_days;
  friend bool operator==(const RecentPrivacy&, const RecentPrivacy&) = default;
};

// The desktop privacy schema's one object of the process when it is installed with both keys,
// else null. Borrowed: callers never unref it. Main thread only.
GSettings* privacy_settings();

// From org.gnome.desktop.privacy (or the defaults without it).
RecentPrivacy recent_privacy_from_gsettings(GSettings* privacy);
// Narrowed by GTK's "gtk-recent-files-enabled" and "gtk-recent-files-max-age".
RecentPrivacy recent_privacy_from_gtk_settings(RecentPrivacy policy, bool enabled, int max_age);
// Both sources read afresh.
RecentPrivacy recent_privacy_policy(GSettings* privacy = nullptr);

// The oldest opened time that stays: now minus the days, never below 0.
std::uint64_t recent_cutoff(std::int64_t now_seconds, std::uint32_t days);

}  // namespace tw
