#include "tw-app/settings_page/settings_page.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/part_widget/part_widget.hpp"
#include <string>

struct _TwSettingsPage {
  GtkWidget parent_instance;
  GtkButton* back;
  GtkSearchEntry* search;
};

G_DEFINE_FINAL_TYPE(TwSettingsPage, tw_settings_page, GTK_TYPE_WIDGET)

namespace {
enum { SIGNAL_BACK_TO_FILES, N_SIGNALS };
guint signals[N_SIGNALS];
}  // namespace

static void tw_settings_page_init(TwSettingsPage* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_VERTICAL);
  GtkWidget* head = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  const std::string back = tw::translate("Back to files");
  self->back = GTK_BUTTON(gtk_button_new_with_label(back.c_str()));
  self->search = GTK_SEARCH_ENTRY(gtk_search_entry_new());
  gtk_box_append(GTK_BOX(head), GTK_WIDGET(self->back));
  gtk_box_append(GTK_BOX(head), GTK_WIDGET(self->search));
  gtk_widget_set_parent(head, widget);
  g_signal_connect_swapped(self->back, "clicked", G_CALLBACK(+[](GtkWidget* page) {
    g_signal_emit(page, signals[SIGNAL_BACK_TO_FILES], 0);
  }), self);
}

static void tw_settings_page_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_settings_page_parent_class)->dispose(object);
}

static void tw_settings_page_class_init(TwSettingsPageClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_settings_page_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "settingspage");
  signals[SIGNAL_BACK_TO_FILES] = g_signal_new("back-to-files", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

namespace tw {

GtkButton* SettingsPage::back_button(TwSettingsPage* page) { return page->back; }
GtkSearchEntry* SettingsPage::search_entry(TwSettingsPage* page) { return page->search; }

}  // namespace tw
