/*
 * Words the polling interval for the status bar notice and its tooltip, where a missing interval
 * text means that the label is hidden.
 */
#include "tw-app/window/watch_state/watch_state.hpp"

#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

std::string refresh_interval_text(std::uint32_t seconds) {
  // Tested before the division, which would give "1 minutes". Whole minutes are shortened and the
  // rest stays in seconds: 300 becomes "5 minutes", 90 stays "90 seconds".
  if (seconds == 60) return translate("1 minute");
  if (seconds % 60 != 0) return translate_format("{seconds} seconds", {{"seconds", std::to_string(seconds)}});
  return translate_format("{value1} minutes", {{"value1", std::to_string(seconds / 60)}});
}

std::optional<std::string> watch_state_notice(bool has_watch, bool not_live, bool notes,
                                              std::uint32_t interval) {
  if (!has_watch || !not_live || !notes) return std::nullopt;
  return refresh_interval_text(interval);
}

void set_watch_state(GtkLabel* label, const std::optional<std::string>& interval) {
  gtk_widget_set_visible(GTK_WIDGET(label), interval.has_value());
  // A hidden label keeps its old tooltip; the next interval text replaces it.
  if (!interval) return;
  const std::string tip = translate_format(
      "Changes made elsewhere are not shown as they happen. Tidewell lists this folder again every "
      "{interval}; press F5 to list it now.",
      {{"interval", *interval}});
  tw::set_tooltip_text(GTK_WIDGET(label), tip.c_str());
}

}  // namespace tw
