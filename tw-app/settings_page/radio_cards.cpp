/*
 * Wraps a child widget whose check buttons act as one radio group for the keyboard. Tab enters
 * through the focus override, which picks one card and lets the next Tab leave; arrow keys go
 * through on_radio_key to step_focus. Both paths read the same list of cards, which create fills
 * in arrow-key order and finalize releases.
 */
#include "tw-app/settings_page/radio_cards.hpp"

#include "tw-app/settings_store/weak_object.hpp"

struct _TwRadioCards {
  GtkWidget parent_instance;
  // A pointer, because GObject hands out zeroed memory without running C++ constructors. init
  // allocates the list, which owns one reference per card.
  std::vector<GtkCheckButton*>* cards;
};

G_DEFINE_FINAL_TYPE(TwRadioCards, tw_radio_cards, GTK_TYPE_WIDGET)

namespace {

void release_cards(TwRadioCards* self) {
  for (GtkCheckButton* card : *self->cards) g_object_unref(card);
  self->cards->clear();
}

gboolean on_radio_key(GtkEventControllerKey*, guint key, guint, GdkModifierType mods, gpointer data) {
  tw::Ref<TwRadioCards> widget = static_cast<tw::WeakObject<TwRadioCards>*>(data)->lock();
  if (!widget) {
    g_debug("Failed to upgrade `widget`");
    return FALSE;
  }
  // Combinations with Ctrl, Alt or Shift are left to others; lock keys such as Caps Lock are
  // outside the mask and do not block the arrows.
  if ((mods & gtk_accelerator_get_default_mod_mask()) != 0) return FALSE;
  int step = 0;
  switch (key) {
    case GDK_KEY_Left: case GDK_KEY_Up: case GDK_KEY_KP_Left: case GDK_KEY_KP_Up: step = -1; break;
    case GDK_KEY_Right: case GDK_KEY_Down: case GDK_KEY_KP_Right: case GDK_KEY_KP_Down: step = 1; break;
    default: return FALSE;
  }
  return tw::RadioCards::step_focus(widget.get(), step);
}

}  // namespace

static gboolean tw_radio_cards_focus(GtkWidget* widget, GtkDirectionType direction) {
  auto* self = TW_RADIO_CARDS(widget);
  if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) {
    GtkWidget* child = gtk_widget_get_first_child(widget);
    return child != nullptr && gtk_widget_child_focus(child, direction);
  }
  GtkRoot* root = gtk_widget_get_root(widget);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  // With the focus already inside, FALSE sends Tab on past the group, which makes it a single
  // stop.
  if (focus != nullptr && gtk_widget_is_ancestor(focus, widget)) return FALSE;
  GtkCheckButton* target = nullptr;
  for (GtkCheckButton* card : *self->cards)
    if (gtk_check_button_get_active(card)) {
      target = card;
      break;
    }
  if (target == nullptr && !self->cards->empty()) target = self->cards->front();
  if (target == nullptr || !gtk_widget_is_sensitive(GTK_WIDGET(target))) return FALSE;
  return gtk_widget_grab_focus(GTK_WIDGET(target));
}

static void tw_radio_cards_init(TwRadioCards* self) { self->cards = new std::vector<GtkCheckButton*>; }

// Children attached with gtk_widget_set_parent have to be unparented by their parent. On a second
// dispose the loop finds nothing left.
static void tw_radio_cards_dispose(GObject* object) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) gtk_widget_unparent(child);
  G_OBJECT_CLASS(tw_radio_cards_parent_class)->dispose(object);
}

// The list goes here and not in dispose, which can run more than once and leaves the object's
// memory in use.
static void tw_radio_cards_finalize(GObject* object) {
  auto* self = TW_RADIO_CARDS(object);
  release_cards(self);
  delete self->cards;
  G_OBJECT_CLASS(tw_radio_cards_parent_class)->finalize(object);
}

static void tw_radio_cards_class_init(TwRadioCardsClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_radio_cards_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_radio_cards_finalize;
  GTK_WIDGET_CLASS(klass)->focus = tw_radio_cards_focus;
  gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), GTK_TYPE_BIN_LAYOUT);
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_RADIO_GROUP);
}

namespace tw {

TwRadioCards* RadioCards::create(GtkWidget* child, const std::vector<GtkCheckButton*>& cards) {
  auto* self = TW_RADIO_CARDS(g_object_new(TW_TYPE_RADIO_CARDS, nullptr));
  gtk_widget_set_parent(child, GTK_WIDGET(self));
  release_cards(self);
  for (GtkCheckButton* card : cards) self->cards->push_back(GTK_CHECK_BUTTON(g_object_ref(card)));
  GtkEventController* keys = gtk_event_controller_key_new();
  // The capture phase shows the key to the group before the focused card, so GTK's own arrow
  // handling does not act first.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect_data(keys, "key-pressed", G_CALLBACK(on_radio_key), new WeakObject<TwRadioCards>(self),
                        +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwRadioCards>*>(data); },
                        GConnectFlags(0));
  gtk_widget_add_controller(GTK_WIDGET(self), keys);
  return self;
}

bool RadioCards::step_focus(TwRadioCards* widget, int step) {
  const std::vector<GtkCheckButton*>& cards = *widget->cards;
  const int n = static_cast<int>(cards.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (gtk_widget_is_focus(GTK_WIDGET(cards[static_cast<std::size_t>(i)]))) at = i;
  if (at < 0) return false;
  for (int tries = 1; tries < n; ++tries) {
    // The C++ remainder keeps the sign, so n is added before the second one: with three cards, a
    // step of -1 from card 0 gives (-1 + 3) % 3 = 2.
    at = ((at + step) % n + n) % n;
    GtkWidget* card = GTK_WIDGET(cards[static_cast<std::size_t>(at)]);
    if (gtk_widget_is_sensitive(card) && gtk_widget_is_visible(card)) {
      gtk_widget_grab_focus(card);
      gtk_widget_activate(card);
      break;
    }
  }
  // True even when no other card could take the choice, so the arrow key is still consumed.
  return true;
}

}  // namespace tw
