/*
 * Turns a stored address into display text, with translated names for the app's own pages and
 * GIO's readable form for other addresses.
 */
#include "tw-app/settings_page/start_location.hpp"

#include <gio/gio.h>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

std::string start_location_label(std::optional<std::string_view> address) {
  if (!address) return translate("Home");
  switch (classify_location_text(*address)) {
    case PageKind::Home: return translate("Home");
    case PageKind::ThisPc: return translate("This PC");
    case PageKind::Network: return translate("Network");
    case PageKind::Settings: return translate("Settings");
    default: break;
  }
  const std::string uri(*address);
  GFile* file = g_file_new_for_uri(uri.c_str());
  char* name = g_file_get_parse_name(file);
  // GIO hands over an allocated string, so the label copies it before both it and the file are
  // released.
  std::string label = name != nullptr ? name : uri;
  g_free(name);
  g_object_unref(file);
  return label;
}

}  // namespace tw
