#include "tw-app/window/star_prompt/star_prompt.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/part_widget.hpp"

struct _TwStarPrompt {
  GtkWidget parent_instance;
  GtkLabel* text;
};

G_DEFINE_FINAL_TYPE(TwStarPrompt, tw_star_prompt, GTK_TYPE_WIDGET)

namespace {
}  // namespace

static void tw_star_prompt_init(TwStarPrompt* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  self->text = tw::append_part_label(widget, "", "text");
  gtk_widget_set_hexpand(GTK_WIDGET(self->text), TRUE);
  gtk_widget_set_visible(widget, FALSE);
}

static void tw_star_prompt_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_star_prompt_parent_class)->dispose(object);
}

static void tw_star_prompt_class_init(TwStarPromptClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_star_prompt_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "starprompt");
}

namespace tw {

TwStarPrompt* StarPrompt::create() { return TW_STAR_PROMPT(g_object_new(TW_TYPE_STAR_PROMPT, nullptr)); }
GtkLabel* StarPrompt::text(TwStarPrompt* part) { return part->text; }

}  // namespace tw
