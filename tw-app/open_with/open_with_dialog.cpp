#include "tw-app/open_with/open_with_dialog.hpp"

#include <new>

#include "tw-app/search/software_search.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace {

struct DialogState {
  std::optional<std::string> type_search_text;
};

}  // namespace

struct _TwOpenWithDialog {
  GtkWindow parent_instance;
  GtkLabel* error_label;
  GtkButton* find_software_button;
  DialogState* state;
};

G_DEFINE_FINAL_TYPE(TwOpenWithDialog, tw_open_with_dialog, GTK_TYPE_WINDOW)

namespace {

// The click spawns the search on the main context: by the time it runs the dialog may be gone,
// and a failure reaches the dialog only while it is still there.
void on_find_software(GtkButton*, gpointer data) {
  auto* self = TW_OPEN_WITH_DIALOG(data);
  if (!self->state->type_search_text) return;
  tw::post_to_context(nullptr, [weak = tw::WeakObject<TwOpenWithDialog>(self), text = *self->state->type_search_text] {
    if (!weak.lock()) return void(g_warning("Failed to upgrade `dialog`"));
    tw::software_centre_search(text, [weak](const std::string& error) {
      if (tw::Ref<TwOpenWithDialog> dialog = weak.lock()) tw::open_with_dialog::set_error_line(dialog.get(), error);
      else g_warning("Failed to upgrade `dialog`");
    });
  });
}

}  // namespace

static void tw_open_with_dialog_init(TwOpenWithDialog* self) {
  self->state = new DialogState();
  gtk_window_set_title(GTK_WINDOW(self), tw::translate("Open with").c_str());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  self->error_label = GTK_LABEL(gtk_label_new(nullptr));
  gtk_label_set_wrap(self->error_label, TRUE);
  gtk_label_set_xalign(self->error_label, 0);
  gtk_widget_add_css_class(GTK_WIDGET(self->error_label), "error");
  gtk_widget_set_visible(GTK_WIDGET(self->error_label), FALSE);
  self->find_software_button = GTK_BUTTON(gtk_button_new_with_label(tw::translate("Find an app in Software").c_str()));
  gtk_widget_add_css_class(GTK_WIDGET(self->find_software_button), "link");
  gtk_widget_set_visible(GTK_WIDGET(self->find_software_button), FALSE);
  g_signal_connect(self->find_software_button, "clicked", G_CALLBACK(on_find_software), self);
  gtk_box_append(GTK_BOX(box), GTK_WIDGET(self->error_label));
  gtk_box_append(GTK_BOX(box), GTK_WIDGET(self->find_software_button));
  gtk_window_set_child(GTK_WINDOW(self), box);
}

static void tw_open_with_dialog_dispose(GObject* object) {
  auto* self = TW_OPEN_WITH_DIALOG(object);
  if (self->find_software_button != nullptr)
    g_signal_handlers_disconnect_by_data(self->find_software_button, self);
  self->find_software_button = nullptr;
  self->error_label = nullptr;
  gtk_window_set_child(GTK_WINDOW(self), nullptr);
  G_OBJECT_CLASS(tw_open_with_dialog_parent_class)->dispose(object);
}

static void tw_open_with_dialog_finalize(GObject* object) {
  delete TW_OPEN_WITH_DIALOG(object)->state;
  G_OBJECT_CLASS(tw_open_with_dialog_parent_class)->finalize(object);
}

static void tw_open_with_dialog_class_init(TwOpenWithDialogClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_open_with_dialog_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_open_with_dialog_finalize;
}

namespace tw::open_with_dialog {

TwOpenWithDialog* create(GtkWindow* parent) {
  auto* dialog = TW_OPEN_WITH_DIALOG(g_object_new(TW_TYPE_OPEN_WITH_DIALOG, "modal", TRUE, nullptr));
  if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  return dialog;
}

void set_subject(TwOpenWithDialog* dialog, std::optional<std::string> type_search_text, bool hide_software_link) {
  dialog->state->type_search_text = std::move(type_search_text);
  if (dialog->find_software_button == nullptr) return;
  gtk_widget_set_visible(GTK_WIDGET(dialog->find_software_button), !hide_software_link && software_centre_installed());
}

void set_error_line(TwOpenWithDialog* dialog, const std::optional<std::string>& text) {
  if (dialog->error_label == nullptr) return;
  gtk_label_set_text(dialog->error_label, text ? text->c_str() : "");
  gtk_widget_set_visible(GTK_WIDGET(dialog->error_label), text.has_value());
}

GtkButton* find_software_button(TwOpenWithDialog* dialog) { return dialog->find_software_button; }
GtkLabel* error_label(TwOpenWithDialog* dialog) { return dialog->error_label; }

}  // namespace tw::open_with_dialog
