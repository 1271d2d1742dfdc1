/*
 * Makes an icon button whose explanation opens in a popover on hover or keyboard focus. The
 * popover is parented to the button by hand, so the widget class itself has to place it on
 * allocation and unparent it on dispose. The event handlers reach the button through their
 * controller's widget and need no user data. Since the popover does not hide itself, closing rests
 * on the pointer leaving, focus leaving, Escape and unmapping.
 */
#include "tw-app/settings_page/info_bubble.hpp"

#include <utility>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tooltip_guard/tooltip_guard.hpp"
#include "tw-core/i18n/placeholders.hpp"

struct _TwInfoButton {
  GtkButton parent_instance;
  // Null until create sets it, as GObject zero-fills instances, and null again after dispose;
  // hence the checks before each use.
  GtkPopover* bubble;
};

G_DEFINE_FINAL_TYPE(TwInfoButton, tw_info_button, GTK_TYPE_BUTTON)

static void tw_info_button_init(TwInfoButton*) {}

static void tw_info_button_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
  GTK_WIDGET_CLASS(tw_info_button_parent_class)->size_allocate(widget, width, height, baseline);
  // The bubble hangs on the button as its child: the button places it.
  if (GtkPopover* bubble = TW_INFO_BUTTON(widget)->bubble) gtk_popover_present(bubble);
}

static void tw_info_button_dispose(GObject* object) {
  auto* self = TW_INFO_BUTTON(object);
  // Dispose can run more than once, so the field is emptied before unparenting: a second run, or a
  // handler set off by the unparenting, finds null.
  if (self->bubble != nullptr) gtk_widget_unparent(GTK_WIDGET(std::exchange(self->bubble, nullptr)));
  G_OBJECT_CLASS(tw_info_button_parent_class)->dispose(object);
}

static void tw_info_button_class_init(TwInfoButtonClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_info_button_dispose;
  GTK_WIDGET_CLASS(klass)->size_allocate = tw_info_button_size_allocate;
}

namespace tw {

namespace {

TwInfoButton* button_of(GtkEventController* controller) {
  return TW_INFO_BUTTON(gtk_event_controller_get_widget(controller));
}

void open_bubble(TwInfoButton* button) {
  if (button->bubble != nullptr) gtk_popover_popup(button->bubble);
}

void close_bubble(TwInfoButton* button) {
  if (button->bubble != nullptr) gtk_popover_popdown(button->bubble);
}

// Tells whether the window currently shows focus, as it does during keyboard navigation. A widget
// outside a window has no such state and gives false.
bool shows_focus_rings(GtkWidget* widget) {
  GtkRoot* root = gtk_widget_get_root(widget);
  return GTK_IS_WINDOW(root) && gtk_window_get_focus_visible(GTK_WINDOW(root));
}

}  // namespace

InfoBubble InfoButton::create(const std::string& setting, const std::string& text) {
  GtkLabel* label = GTK_LABEL(gtk_label_new(text.c_str()));
  gtk_label_set_xalign(label, 0);
  gtk_label_set_wrap(label, TRUE);
  gtk_label_set_max_width_chars(label, 44);
  gtk_widget_add_css_class(GTK_WIDGET(label), "info-bubble-text");

  GtkPopover* bubble = GTK_POPOVER(gtk_popover_new());
  gtk_popover_set_child(bubble, GTK_WIDGET(label));
  // An autohiding popover is modal and grabs input, which would disturb a bubble opened by mere
  // hovering.
  gtk_popover_set_autohide(bubble, FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(bubble), "info-bubble");
  TooltipGuard::attach(bubble);

  auto* button = TW_INFO_BUTTON(g_object_new(TW_TYPE_INFO_BUTTON, nullptr));
  gtk_button_set_child(GTK_BUTTON(button), new_glyph_image("Info", 14));
  gtk_widget_set_valign(GTK_WIDGET(button), GTK_ALIGN_CENTER);
  // Clicking must not leave focus on the button, or the pointer's "leave" handler would keep the
  // bubble open.
  gtk_widget_set_focus_on_click(GTK_WIDGET(button), FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(button), "info-button");
  // The button's parenthood keeps the bubble alive; the field set next is only a borrowed pointer,
  // valid until dispose unparents it.
  gtk_widget_set_parent(GTK_WIDGET(bubble), GTK_WIDGET(button));
  button->bubble = bubble;
  // The button shows only a glyph, so its name and the full text are given to assistive
  // technology, readable without opening the bubble.
  const std::string name = translate_format("About {setting}", {{"setting", setting}});
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(), -1);

  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect(motion, "enter", G_CALLBACK(+[](GtkEventControllerMotion* c, double, double) {
    open_bubble(button_of(GTK_EVENT_CONTROLLER(c)));
  }), nullptr);
  g_signal_connect(motion, "leave", G_CALLBACK(+[](GtkEventControllerMotion* c) {
    TwInfoButton* button = button_of(GTK_EVENT_CONTROLLER(c));
    // While the button has focus the bubble stays open after the pointer goes; losing focus closes
    // it then.
    if (!gtk_widget_is_focus(GTK_WIDGET(button))) close_bubble(button);
  }), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(button), motion);

  GtkEventController* focus = gtk_event_controller_focus_new();
  g_signal_connect(focus, "enter", G_CALLBACK(+[](GtkEventControllerFocus* c) {
    TwInfoButton* button = button_of(GTK_EVENT_CONTROLLER(c));
    // Focus that arrives while the window hides focus rings does not open the bubble.
    if (shows_focus_rings(GTK_WIDGET(button))) open_bubble(button);
  }), nullptr);
  g_signal_connect(focus, "leave", G_CALLBACK(+[](GtkEventControllerFocus* c) {
    close_bubble(button_of(GTK_EVENT_CONTROLLER(c)));
  }), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(button), focus);

  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey* c, guint keyval, guint, GdkModifierType) -> gboolean {
    TwInfoButton* button = button_of(GTK_EVENT_CONTROLLER(c));
    // Escape is consumed only while the bubble shows. A first press closes it; a second returns
    // FALSE and travels on to whatever else handles the key.
    if (keyval != GDK_KEY_Escape || button->bubble == nullptr || !gtk_widget_get_visible(GTK_WIDGET(button->bubble)))
      return FALSE;
    close_bubble(button);
    return TRUE;
  }), nullptr);
  gtk_widget_add_controller(GTK_WIDGET(button), keys);
  // A button hidden along with its page may get no leave event, so the bubble is closed here too.
  g_signal_connect(button, "unmap", G_CALLBACK(+[](GtkWidget* widget) { close_bubble(TW_INFO_BUTTON(widget)); }), nullptr);
  return {button, bubble, label};
}

void InfoButton::append_paragraph(const InfoBubble& bubble, const std::string& text) {
  // Builds on the label's current text, so calls add up: "A", then "B", then "C" gives three
  // paragraphs. The accessible description is replaced with the same joined text to keep both
  // alike.
  const std::string joined = std::string(gtk_label_get_text(bubble.label)) + "\n\n" + text;
  gtk_label_set_text(bubble.label, joined.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(bubble.button), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, joined.c_str(), -1);
}

}  // namespace tw
