/*
 * Draws a status card as a GtkBox whose layout comes from a template resource. The class set-up
 * binds the template's children to the instance fields, init creates them and constructed
 * translates the template's fixed texts; create then fills in the owner's texts and buttons.
 * Search reads the labels as they stand at that moment, so later set_title and set_text calls
 * change what the card matches.
 */
#include "tw-app/settings_page/status_card.hpp"

#include "tw-app/i18n/widget_texts.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_page/settings_search.hpp"
#include "tw-core/i18n/catalogue.hpp"

// The parent must stay first for GObject casts. The other fields are borrowed from the template
// and become null on dispose.
struct _TwStatusCard {
  GtkBox parent_instance;
  GtkImage* glyph;
  GtkLabel* title_label;
  GtkLabel* text_label;
  GtkLabel* notice_label;
  GtkBox* actions;
};

G_DEFINE_FINAL_TYPE(TwStatusCard, tw_status_card, GTK_TYPE_BOX)

static void tw_status_card_init(TwStatusCard* self) { gtk_widget_init_template(GTK_WIDGET(self)); }

// Runs inside g_object_new, so the template is translated before create puts in texts that are
// already translated.
static void tw_status_card_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_status_card_parent_class)->constructed(object);
  tw::translate_widget_tree(GTK_WIDGET(object), "status-card.ui", tw::translate_template_text);
}

static void tw_status_card_dispose(GObject* object) {
  gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_STATUS_CARD);
  G_OBJECT_CLASS(tw_status_card_parent_class)->dispose(object);
}

static void tw_status_card_class_init(TwStatusCardClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_status_card_constructed;
  G_OBJECT_CLASS(klass)->dispose = tw_status_card_dispose;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  // Must come before the bindings below, whose names have to match the object ids in the resource.
  gtk_widget_class_set_template_from_resource(widget_class, "/io/orvalend/Development/ui/status-card.ui");
  gtk_widget_class_bind_template_child(widget_class, TwStatusCard, glyph);
  gtk_widget_class_bind_template_child(widget_class, TwStatusCard, title_label);
  gtk_widget_class_bind_template_child(widget_class, TwStatusCard, text_label);
  gtk_widget_class_bind_template_child(widget_class, TwStatusCard, notice_label);
  gtk_widget_class_bind_template_child(widget_class, TwStatusCard, actions);
}

namespace tw {

// Returns a floating reference, which the container the card is put in takes over.
TwStatusCard* StatusCard::create(const StatusCardSpec& spec, const std::vector<GtkWidget*>& actions) {
  auto* card = TW_STATUS_CARD(g_object_new(TW_TYPE_STATUS_CARD, nullptr));
  set_icon_image(card->glyph, spec.glyph, 20);
  // The apps glyph sits high in its square.
  gtk_widget_set_margin_top(GTK_WIDGET(card->glyph), spec.glyph == glyph_id_code("AllApps") ? 2 : 0);
  gtk_label_set_text(card->title_label, spec.title.c_str());
  gtk_label_set_text(card->text_label, spec.text.c_str());
  if (spec.notice) {
    gtk_label_set_text(card->notice_label, spec.notice->c_str());
    gtk_widget_set_visible(GTK_WIDGET(card->notice_label), TRUE);
  }
  // The box takes over each action's floating reference.
  for (GtkWidget* action : actions) gtk_box_append(card->actions, action);
  return card;
}

void StatusCard::set_title(TwStatusCard* card, const std::string& text) { gtk_label_set_text(card->title_label, text.c_str()); }
void StatusCard::set_text(TwStatusCard* card, const std::string& text) { gtk_label_set_text(card->text_label, text.c_str()); }
GtkLabel* StatusCard::title_label(TwStatusCard* card) { return card->title_label; }
GtkLabel* StatusCard::text_label(TwStatusCard* card) { return card->text_label; }
GtkLabel* StatusCard::notice_label(TwStatusCard* card) { return card->notice_label; }
GtkBox* StatusCard::actions(TwStatusCard* card) { return card->actions; }
GtkImage* StatusCard::glyph(TwStatusCard* card) { return card->glyph; }

// The notice takes no part in the match.
MatchOutcome StatusCard::search_outcome(TwStatusCard* card, const SearchQuery& query) {
  return match_search_texts(query, {gtk_label_get_text(card->title_label), label_texts(GTK_WIDGET(card->actions))},
                            {gtk_label_get_text(card->text_label)});
}

bool StatusCard::apply_search(TwStatusCard* card, const SearchQuery& query) {
  const MatchOutcome outcome = search_outcome(card, query);
  apply_search_outcome(outcome, GTK_WIDGET(card));
  // An outcome other than Matched is still applied to the card but reported as false.
  return outcome == MatchOutcome::Matched;
}

bool StatusCard::jump_to(TwStatusCard* card) {
  gtk_widget_add_css_class(GTK_WIDGET(card), "jump-target");
  // The card stays marked whatever happens here. A button that is insensitive or will not take
  // focus is passed over: with the first of two disabled, the second gets it.
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(card->actions)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (gtk_widget_is_sensitive(c) && gtk_widget_grab_focus(c)) return true;
  return false;
}

}  // namespace tw
