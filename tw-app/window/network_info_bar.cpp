/*
 * Fills the bar above the Network page and decides when it shows. The bar's wording is fixed at
 * build time; a refresh changes only the tooltip and the visibility, both taken from the window's
 * discovery problem. Clicking the text opens a help menu that is made for that click and dropped
 * once it closes.
 */
#include "tw-app/window/network_info_bar.hpp"

#include <string>
#include <vector>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/network/window_network.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

namespace {

constexpr int kCloseGlyph = 0xE711;

// The menu is parented to the button by hand, so it also has to be unparented by hand. Two paths
// do that, the button's destroy and the menu's own closing, and each checks the parent first
// because the other may have run already.
void open_help_menu(GtkButton* button) {
  TwMenuPopover* menu = MenuPopover::create({
      MenuItem{.label = translate("How to turn on network discovery"), .glyph = "ShieldLock",
               .action = "win.network-discovery-help", .show_icon = true},
      MenuItem{.label = translate("Open Help"), .glyph = "Info", .action = "win.help", .show_icon = true},
  });
  gtk_popover_set_position(GTK_POPOVER(menu), GTK_POS_BOTTOM);
  gtk_widget_set_halign(GTK_WIDGET(menu), GTK_ALIGN_START);
  gtk_widget_set_parent(GTK_WIDGET(menu), GTK_WIDGET(button));
  // A window closed with the menu still on its button takes the menu off first; the link goes
  // with the menu.
  g_signal_connect_object(button, "destroy", G_CALLBACK(+[](GtkWidget* owner, gpointer data) {
                            if (gtk_widget_get_parent(GTK_WIDGET(data)) == owner) gtk_widget_unparent(GTK_WIDGET(data));
                          }),
                          menu, GConnectFlags(0));
  // A closed menu is dropped; the next click makes a fresh one.
  g_signal_connect(menu, "closed", G_CALLBACK(+[](GtkPopover* popover) {
                     // A window closed meanwhile took the menu off its button already.
                     g_idle_add_once(
                         [](gpointer data) {
                           // The unparenting waits for an idle call so that the menu is not taken
                           // apart inside its own closed signal. The reference taken when the call
                           // is queued keeps the pointer valid until then, even if the button went
                           // first, and is released right after.
                           if (gtk_widget_get_parent(GTK_WIDGET(data)) != nullptr) gtk_widget_unparent(GTK_WIDGET(data));
                           g_object_unref(data);
                         },
                         g_object_ref(popover));
                   }),
                   nullptr);
  gtk_popover_popup(GTK_POPOVER(menu));
}

}  // namespace

// Only the close button is appended here; the caller places the text button. The text button
// expands, taking the spare width.
void build_network_info_bar(GtkBox* bar, GtkButton* text_button) {
  gtk_widget_add_css_class(GTK_WIDGET(bar), "info-bar");
  gtk_widget_add_css_class(GTK_WIDGET(text_button), "info-bar-text");
  gtk_widget_set_hexpand(GTK_WIDGET(text_button), TRUE);
  GtkWidget* text = gtk_label_new(
      translate("Network discovery is turned off. Network computers and devices are not visible. Click to change...").c_str());
  gtk_label_set_xalign(GTK_LABEL(text), 0);
  gtk_label_set_wrap(GTK_LABEL(text), TRUE);
  gtk_button_set_child(text_button, text);
  g_signal_connect(text_button, "clicked", G_CALLBACK(open_help_menu), nullptr);
  GtkWidget* close = gtk_button_new();
  gtk_widget_add_css_class(close, "info-bar-close");
  gtk_widget_set_valign(close, GTK_ALIGN_CENTER);
  gtk_button_set_child(GTK_BUTTON(close), new_glyph_image(kCloseGlyph, 16));
  const std::string close_text = translate("Close");
  set_tooltip_text(close, close_text.c_str());
  // The button shows only a glyph, so its name for assistive technology is set here; the -1 ends
  // the argument list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(close), GTK_ACCESSIBLE_PROPERTY_LABEL, close_text.c_str(), -1);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(close), "win.dismiss-network-info-bar");
  gtk_box_append(bar, close);
}

// Needs calling after the location or the stored problem changes, since nothing here watches them.
// On another page, with no address or with no problem, the text stays empty, which clears the
// tooltip and hides the bar.
void refresh_network_notice(BrowserWindow& window) {
  GtkBox* bar = window.built().network_info_bar;
  GtkButton* text_button = window.built().network_info_text;
  if (bar == nullptr || text_button == nullptr) return;
  std::optional<std::string> text;
  const std::string address = window.current_location();
  if (!address.empty() && classify_location_text(address) == PageKind::Network)
    if (auto network = window_network(window)) text = network->discovery_problem_text();
  set_tooltip_text(GTK_WIDGET(text_button), text ? text->c_str() : nullptr);
  gtk_widget_set_visible(GTK_WIDGET(bar), text.has_value());
}

}  // namespace tw
