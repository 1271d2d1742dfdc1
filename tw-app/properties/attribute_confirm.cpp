/*
 * Builds a dialog with two radio choices and turns its answer into one AttributeScope for the
 * caller. The two flags only pick the wording, and no attribute is changed here: acting on the
 * scope is left to the callback. The answer handler is installed last, after the dialog has been
 * filled and presented.
 */
#include "tw-app/properties/attribute_confirm.hpp"

#include <string>

#include "tw-app/dialog/window.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

void confirm_attribute_changes(GtkWindow* parent, bool set_read_only, bool several,
                               std::function<void(AttributeScope)> done) {
  TwDialog* dialog = Dialog::with_title_bar(parent, translate("Confirm Attribute Changes"),
                                            translate("You have chosen to make the following attribute changes:"));
  Dialog& d = Dialog::of(dialog);
  GtkWidget* change = gtk_label_new(translate(set_read_only ? "set read-only" : "unset read-only").c_str());
  gtk_label_set_xalign(GTK_LABEL(change), 0);
  gtk_widget_set_margin_start(change, 24);
  d.append_body(change);
  GtkLabel* question = new_wrapping_label(
      translate(several ? "Do you want to apply this change to the selected items only, or do you want to apply it "
                          "to all subfolders and files as well?"
                        : "Do you want to apply this change to this folder only, or do you want to apply it to all "
                          "subfolders and files as well?"),
      nullptr);
  d.append_body(GTK_WIDGET(question));
  GtkWidget* choices = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  // The variable arguments need both ends: nullptr closes the list of labelling widgets, -1 the
  // list of relations.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(choices), GTK_ACCESSIBLE_RELATION_LABELLED_BY, question, nullptr, -1);
  GtkWidget* only = gtk_check_button_new_with_label(
      translate(several ? "Apply changes to the selected items only" : "Apply changes to this folder only").c_str());
  GtkWidget* all = gtk_check_button_new_with_label(translate(several ? "Apply changes to the selected items, subfolders and files"
                                                                     : "Apply changes to this folder, subfolders and files")
                                                       .c_str());
  // Grouped check buttons act as radio buttons, so activating one clears the other; the wider
  // scope is preselected.
  gtk_check_button_set_group(GTK_CHECK_BUTTON(all), GTK_CHECK_BUTTON(only));
  gtk_check_button_set_active(GTK_CHECK_BUTTON(all), TRUE);
  gtk_box_append(GTK_BOX(choices), only);
  gtk_box_append(GTK_BOX(choices), all);
  d.append_body(choices);
  const unsigned ok = d.add_response(translate("OK"), DialogButtonStyle::Accent);
  d.add_cancel_button();
  d.present_focusing_default();
  // The reference keeps the button readable in the handler even if its window is gone by then.
  Ref<GtkCheckButton> with_contents = Ref<GtkCheckButton>::share(GTK_CHECK_BUTTON(all));
  d.run([dialog, ok, with_contents, done = std::move(done)](Answer answer) {
    // Cancelled stands unless the answer is OK. The radio state is read before the window is
    // destroyed, and a missing answer leaves the window alone; the callback runs last in either
    // case.
    AttributeScope scope = AttributeScope::Cancelled;
    if (answer == ok)
      scope = gtk_check_button_get_active(with_contents.get()) ? AttributeScope::WithContents : AttributeScope::ThisOnly;
    if (answer) gtk_window_destroy(GTK_WINDOW(dialog));
    done(scope);
  });
}

}  // namespace tw
