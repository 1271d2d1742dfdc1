/*
 * Derives the command bar button, the status bar indicator and the update notice from one reading
 * of the update status, so that the three agree. follow_updates connects the buttons, subscribes
 * to status changes and then applies the current state; each later change runs the same path
 * again. The user's preference switches off the indicators only, while the window is still made
 * insensitive during an install.
 */
#include "tw-app/window/update_notice/update_indicators.hpp"

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/star_prompt/star_prompt.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-app/window/update_notice/update_notice.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"

namespace tw {
namespace {

void set_command_bar_button(TwCommandBar* bar, const std::optional<std::string>& label,
                            const std::optional<std::string>& tooltip) {
  GtkButton* button = CommandBar::update_button(bar);
  // No label means no button. The old text stays on the hidden button and is replaced before it is
  // shown again.
  if (!label) {
    gtk_widget_set_visible(GTK_WIDGET(button), FALSE);
    return;
  }
  gtk_label_set_text(CommandBar::update_label(bar), label->c_str());
  tw::set_tooltip_text(GTK_WIDGET(button), tooltip ? tooltip->c_str() : nullptr);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label->c_str(), -1);
  gtk_widget_set_visible(GTK_WIDGET(button), TRUE);
}

void show_status_bar_update(TwStatusBar* bar, const UpdateStatus& status) {
  GtkButton* button = StatusBar::update_indicator(bar);
  std::optional<std::string> label;
  if (status.kind == UpdateStatusKind::Available) label = translate("Update available");
  else if (status.restart_state()) label = translate("Restart to finish updating");
  const auto text = update_status_text(status);
  const std::string check = translate("Check for updates");
  // Both the short label and the longer status text are needed to show the indicator; if either is
  // missing, it is hidden.
  if (label && text) {
    // A restart state gets the circling arrow and an available update the download arrow, matching
    // the label chosen above.
    set_icon_image(StatusBar::update_image(bar),
                   status.restart_state() ? "tw-arrow-clockwise-20-symbolic" : "tw-arrow-download-20-symbolic", 18);
    gtk_label_set_text(StatusBar::update_label(bar), label->c_str());
    gtk_widget_add_css_class(GTK_WIDGET(button), "update-available");
    tw::set_tooltip_text(GTK_WIDGET(button), (check + "\n" + *text).c_str());
    gtk_widget_set_visible(GTK_WIDGET(button), TRUE);
    return;
  }
  gtk_widget_set_visible(GTK_WIDGET(button), FALSE);
  // Undoes the highlight and the longer tooltip, so nothing of an earlier update remains on the
  // hidden button.
  gtk_widget_remove_css_class(GTK_WIDGET(button), "update-available");
  tw::set_tooltip_text(GTK_WIDGET(button), check.c_str());
}

void apply_update_state(BrowserWindow& window) {
  refresh_update_button(window);
  // Stays false without a context, which leaves the window usable.
  bool installing = false;
  if (TwAppContext* context = window.context())
    installing = Updates::of(AppContext::of(context).updates()).status().kind == UpdateStatusKind::InstallRunning;
  // Set on every change and in both directions, so the window becomes usable again as soon as the
  // status is no longer InstallRunning.
  gtk_widget_set_sensitive(GTK_WIDGET(window.widget()), !installing);
}

}  // namespace

void refresh_update_button(BrowserWindow& window) {
  TwAppContext* context = window.context();
  if (context == nullptr) return;
  const Updates& updates = Updates::of(AppContext::of(context).updates());
  const UpdateStatus status = updates.status();
  const bool on = window.preferences_snapshot().show_update_button;
  // Stays empty for a status that is neither available nor waiting for a restart, which hides the
  // command bar button.
  std::optional<std::string> label;
  if (status.kind == UpdateStatusKind::Available) label = translate("Update");
  else if (status.restart_state()) label = translate("Restart");
  const BrowserWindowParts& parts = window.parts();
  set_command_bar_button(parts.command_bar, on ? label : std::nullopt, update_status_text(status));
  // With the preference off, a default status replaces the real one, and the notice below is given
  // no offer, so each indicator clears itself by its usual path.
  show_status_bar_update(parts.status_bar, on ? status : UpdateStatus{});
  UpdateNotice::show(parts.update_notice, on ? updates.notice_offer() : std::nullopt);
  // Checked after the notice was updated, since the star prompt gives way to a visible notice. The
  // prompt is not brought back here when the notice goes.
  if (gtk_widget_get_visible(GTK_WIDGET(parts.update_notice)))
    gtk_widget_set_visible(GTK_WIDGET(parts.star_prompt), FALSE);
}

void follow_updates(BrowserWindow& window) {
  TwAppContext* context = window.context();
  if (context == nullptr) return;
  UpdateNotice::connect_buttons(window.parts().update_notice, window);
  connect_star_prompt(window.parts().star_prompt, window);
  // The callback holds the window weakly: a strong reference would let the subscription, which the
  // window itself stores, keep that window alive.
  auto weak = std::make_shared<WeakObject<TwBrowserWindow>>(window.widget());
  BrowserWindowAccess::built(window).update_watch =
      Updates::of(AppContext::of(context).updates()).on_state_changed([weak] {
        if (Ref<TwBrowserWindow> alive = weak->lock()) apply_update_state(BrowserWindow::of(alive.get()));
      });
  // The subscription reports only later changes, so the state that already holds is applied by
  // hand.
  apply_update_state(window);
}

}  // namespace tw
