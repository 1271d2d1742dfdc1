#include "tw-app/search/info_strip.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/part_widget.hpp"
#include <string>

struct _TwSearchInfoStrip {
  GtkWidget parent_instance;
  GtkDropDown* scope;
  GtkDropDown* search_in;
  GtkButton* clear;
};

G_DEFINE_FINAL_TYPE(TwSearchInfoStrip, tw_search_info_strip, GTK_TYPE_WIDGET)

namespace {
enum { SIGNAL_SCOPE_CHANGED, SIGNAL_OPTIONS_CHANGED, SIGNAL_CLEAR_REQUESTED, N_SIGNALS };
guint signals[N_SIGNALS];
}  // namespace

static void tw_search_info_strip_init(TwSearchInfoStrip* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  const std::string here = tw::translate("This folder");
  const std::string everywhere = tw::translate("Everywhere");
  const char* scopes[] = {here.c_str(), everywhere.c_str(), nullptr};
  self->scope = GTK_DROP_DOWN(gtk_drop_down_new_from_strings(scopes));
  const std::string names = tw::translate("Names");
  const std::string contents = tw::translate("Names and contents");
  const char* places[] = {names.c_str(), contents.c_str(), nullptr};
  self->search_in = GTK_DROP_DOWN(gtk_drop_down_new_from_strings(places));
  const std::string clear = tw::translate("Clear search");
  self->clear = GTK_BUTTON(gtk_button_new_with_label(clear.c_str()));
  gtk_widget_set_parent(GTK_WIDGET(self->scope), widget);
  gtk_widget_set_parent(GTK_WIDGET(self->search_in), widget);
  gtk_widget_set_parent(GTK_WIDGET(self->clear), widget);
  g_signal_connect_swapped(self->scope, "notify::selected", G_CALLBACK(+[](GtkWidget* strip) {
    g_signal_emit(strip, signals[SIGNAL_SCOPE_CHANGED], 0);
  }), self);
  g_signal_connect_swapped(self->search_in, "notify::selected", G_CALLBACK(+[](GtkWidget* strip) {
    g_signal_emit(strip, signals[SIGNAL_OPTIONS_CHANGED], 0);
  }), self);
  g_signal_connect_swapped(self->clear, "clicked", G_CALLBACK(+[](GtkWidget* strip) {
    g_signal_emit(strip, signals[SIGNAL_CLEAR_REQUESTED], 0);
  }), self);
  gtk_widget_set_visible(widget, FALSE);
}

static void tw_search_info_strip_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_search_info_strip_parent_class)->dispose(object);
}

static void tw_search_info_strip_class_init(TwSearchInfoStripClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_search_info_strip_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "searchinfostrip");
  signals[SIGNAL_SCOPE_CHANGED] = g_signal_new("scope-changed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  signals[SIGNAL_OPTIONS_CHANGED] = g_signal_new("options-changed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  signals[SIGNAL_CLEAR_REQUESTED] = g_signal_new("clear-requested", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

namespace tw {

guint SearchInfoStrip::scope_position(TwSearchInfoStrip* strip) { return gtk_drop_down_get_selected(strip->scope); }
guint SearchInfoStrip::search_in_position(TwSearchInfoStrip* strip) { return gtk_drop_down_get_selected(strip->search_in); }
void SearchInfoStrip::set_scope_position(TwSearchInfoStrip* strip, guint position) { gtk_drop_down_set_selected(strip->scope, position); }
void SearchInfoStrip::set_search_in_position(TwSearchInfoStrip* strip, guint position) { gtk_drop_down_set_selected(strip->search_in, position); }
GtkButton* SearchInfoStrip::clear_button(TwSearchInfoStrip* strip) { return strip->clear; }

GtkDropDown* SearchInfoStrip::build_options(TwSearchInfoStrip* strip, std::string_view name) {
  auto titled = [name](const char* title) { return name == title || name == translate(title); };
  return titled("Search in") ? strip->search_in : nullptr;
}

bool SearchInfoStrip::choose_label(GtkDropDown* list, std::string_view label) {
  GListModel* options = gtk_drop_down_get_model(list);
  if (!GTK_IS_STRING_LIST(options)) return false;
  for (guint i = 0, n = g_list_model_get_n_items(options); i < n; ++i) {
    if (label == gtk_string_list_get_string(GTK_STRING_LIST(options), i)) {
      gtk_drop_down_set_selected(list, i);
      return true;
    }
  }
  return false;
}

}  // namespace tw
