/*
 * Builds a small card of glyph, title, text and buttons inside a host widget, and puts that work
 * off until the card is first needed. The host is placed, hidden and labelled early through
 * prepare_host, so it is usable before it has any content. Connecting the buttons may come before
 * or after the building: the window is remembered weakly until there are buttons to connect. The
 * builder and the connector are plain functions supplied by the owner.
 */
#include "tw-app/window/update_notice/notice_card.hpp"

#include <string>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"

namespace tw {

NoticeCard NoticeCard::build(GtkWidget* host, GtkWidget* glyph, std::string_view title) {
  NoticeCard c;
  c.card = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14));
  gtk_widget_add_css_class(GTK_WIDGET(c.card), "notice-card");
  gtk_widget_set_valign(glyph, GTK_ALIGN_START);
  gtk_widget_add_css_class(glyph, "notice-card-glyph");
  gtk_box_append(c.card, glyph);
  GtkBox* content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
  gtk_widget_set_hexpand(GTK_WIDGET(content), TRUE);
  // Copied to get a null-terminated string for GTK, which the string_view does not promise.
  const std::string heading(title);
  GtkWidget* title_label = gtk_label_new(heading.c_str());
  gtk_label_set_xalign(GTK_LABEL(title_label), 0);
  gtk_widget_add_css_class(title_label, "notice-card-title");
  gtk_box_append(content, title_label);
  // The role is given at construction because GTK does not let it change later. The status role
  // lets assistive technology announce new text.
  c.text = GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
  gtk_label_set_xalign(c.text, 0);
  gtk_label_set_wrap(c.text, TRUE);
  gtk_label_set_max_width_chars(c.text, 34);
  gtk_widget_add_css_class(GTK_WIDGET(c.text), "notice-card-text");
  gtk_box_append(content, GTK_WIDGET(c.text));
  GtkBox* buttons = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_widget_add_css_class(GTK_WIDGET(buttons), "notice-card-buttons");
  // Both buttons are left without a label here; the owner of the card sets them.
  c.primary = GTK_BUTTON(gtk_button_new());
  gtk_widget_add_css_class(GTK_WIDGET(c.primary), "accent");
  c.secondary = GTK_BUTTON(gtk_button_new());
  gtk_widget_add_css_class(GTK_WIDGET(c.secondary), "bordered");
  gtk_box_append(buttons, GTK_WIDGET(c.primary));
  gtk_box_append(buttons, GTK_WIDGET(c.secondary));
  gtk_box_append(content, GTK_WIDGET(buttons));
  gtk_box_append(c.card, GTK_WIDGET(content));
  c.close = GTK_BUTTON(gtk_button_new());
  gtk_button_set_child(c.close, new_glyph_image("Cancel", 16));
  gtk_widget_set_valign(GTK_WIDGET(c.close), GTK_ALIGN_START);
  // The button shows only a glyph, so the word has to reach the user through the tooltip and the
  // accessible label.
  const std::string dismiss = translate("Dismiss");
  tw::set_tooltip_text(GTK_WIDGET(c.close), dismiss.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(c.close), GTK_ACCESSIBLE_PROPERTY_LABEL, dismiss.c_str(), -1);
  gtk_widget_add_css_class(GTK_WIDGET(c.close), "notice-card-close");
  gtk_box_append(c.card, GTK_WIDGET(c.close));
  // The host becomes the direct parent, so it must unparent the card when it is disposed.
  gtk_widget_set_parent(GTK_WIDGET(c.card), host);
  LazyNoticeCard::prepare_host(host, heading);
  return c;
}

void LazyNoticeCard::prepare_host(GtkWidget* host, std::string_view title) {
  gtk_widget_set_halign(host, GTK_ALIGN_END);
  gtk_widget_set_valign(host, GTK_ALIGN_START);
  gtk_widget_set_visible(host, FALSE);
  const std::string heading(title);
  gtk_accessible_update_property(GTK_ACCESSIBLE(host), GTK_ACCESSIBLE_PROPERTY_LABEL, heading.c_str(), -1);
}

const NoticeCard& LazyNoticeCard::card(GtkWidget* host) {
  // The card pointer doubles as the mark that the card was made, so building happens once.
  if (card_.card != nullptr) return card_;
  // Made while the host shows: the made card leaves its host as it was.
  const bool visible = gtk_widget_get_visible(host);
  // Stored before the visibility is restored, because showing a host may ask for the card again;
  // that nested call must find it already made.
  card_ = build_(host);
  gtk_widget_set_visible(host, visible);
  // Without a remembered window, or once it is gone, the buttons stay unconnected.
  if (window_)
    if (Ref<TwBrowserWindow> window = window_->lock()) connect_(host, card_, BrowserWindow::of(window.get()));
  return card_;
}

// Call this once per host: on a card already made, each call runs the connector again and would
// add further click handlers.
void LazyNoticeCard::connect_buttons(GtkWidget* host, BrowserWindow& window) {
  if (card_.card != nullptr) {
    connect_(host, card_, window);
    return;
  }
  window_ = std::make_unique<WeakObject<TwBrowserWindow>>(window.widget());
}

}  // namespace tw
