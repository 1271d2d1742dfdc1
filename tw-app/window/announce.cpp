/*
 * Passes a text to GTK's announcement call unless accessibility is switched off or under test.
 */
#include "tw-app/window/announce.hpp"

#include <string>

namespace tw {

void announce_to_screen_reader(GtkWidget* widget, std::string_view text, GtkAccessibleAnnouncementPriority priority) {
  if (const char* a11y = g_getenv("GTK_A11Y");
      a11y != nullptr && g_utf8_validate(a11y, -1, nullptr) && g_ascii_strcasecmp(a11y, "none") == 0)
    return;
  GtkATContext* context = gtk_accessible_get_at_context(GTK_ACCESSIBLE(widget));
  const bool test_context = context != nullptr && g_strcmp0(G_OBJECT_TYPE_NAME(context), "GtkTestATContext") == 0;
  // The getter returns a reference of its own, released once the type name has been compared and
  // before either way out.
  if (context != nullptr) g_object_unref(context);
  if (test_context) return;
  gtk_accessible_announce(GTK_ACCESSIBLE(widget), std::string(text).c_str(), priority);
}

}  // namespace tw
