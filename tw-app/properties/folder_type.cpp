/*
 * Builds the group that picks a folder's template and joins it to the window's Apply handling. One
 * shared FolderTemplateChoice ties the widgets to the values last applied. The change probe's
 * first function compares the two, and its second sends the chosen values to the context's store
 * function. The applied values move on only when the store reports success, so after a failure the
 * change still counts as pending.
 */
#include <utility>

#include "tw-app/properties/access_keys.hpp"
#include "tw-app/properties/custom_icon.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// Must equal the number of names put into the drop-down; it also bounds the stored and selected
// numbers.
constexpr std::uint8_t kTemplates = 5;

struct FolderTemplateChoice {
  WeakObject<GtkWindow> window;
  std::shared_ptr<std::string> item;
  // Plain pointers that hold no reference; the widget tree owns both widgets.
  GtkDropDown* drop_down = nullptr;
  GtkCheckButton* subfolders_check = nullptr;
  std::uint8_t applied_template = 0;
  bool applied_subfolders = false;
  decltype(PropertiesContext::store_folder_template) store;

  std::uint8_t selected() const {
    const guint at = gtk_drop_down_get_selected(drop_down);
    // With nothing selected GTK returns the largest guint, which fails this test and becomes 0.
    return at < kTemplates ? std::uint8_t(at) : 0;
  }
  // Ticking the box is a change until the same template has been applied with it; unticking it
  // alone is none. With template 2 applied to subfolders, ticked or unticked 2 gives false, and
  // choosing 3 gives true.
  bool has_changes() const {
    const bool subfolders = gtk_check_button_get_active(subfolders_check);
    if (subfolders && selected() == applied_template) return !applied_subfolders;
    return selected() != applied_template;
  }
};

std::string window_closed() { return translate("The folder's window has closed."); }

}  // namespace

GtkWidget* build_folder_template_group(GtkWindow* window, std::shared_ptr<std::string> item,
                                       const PropertiesContext& context) {
  auto choice = std::make_shared<FolderTemplateChoice>();
  choice->window = WeakObject<GtkWindow>(window);
  choice->item = std::move(item);
  choice->store = context.store_folder_template;
  PropertiesGroup group = new_properties_group(translate("What kind of folder do you want?"));
  GtkWidget* caption = gtk_label_new(translate("Optimize this folder for:").c_str());
  gtk_label_set_xalign(GTK_LABEL(caption), 0);
  gtk_widget_add_css_class(caption, "properties-text");
  GtkStringList* names = gtk_string_list_new(nullptr);
  // The position in this list is the template number that is stored and read back, so the order
  // matters: Pictures is 2.
  for (const char* name : {"General items", "Documents", "Pictures", "Music", "Videos"})
    gtk_string_list_append(names, translate(name).c_str());
  // The drop-down takes over the reference to the list, so names is not released here.
  choice->drop_down = GTK_DROP_DOWN(gtk_drop_down_new(G_LIST_MODEL(names), nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(choice->drop_down), "folder-template");
  gtk_widget_set_hexpand(GTK_WIDGET(choice->drop_down), TRUE);
  // The null ends the list of labelling widgets, and -1 ends the list of relations.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(choice->drop_down), GTK_ACCESSIBLE_RELATION_LABELLED_BY, caption,
                                 nullptr, -1);
  // The marker goes on the caption itself, whose key reaches the drop-down.
  gtk_label_set_text_with_mnemonic(GTK_LABEL(caption), mnemonic_text_for_key(translate("Optimize this folder for:"), 'o').c_str());
  gtk_label_set_mnemonic_widget(GTK_LABEL(caption), GTK_WIDGET(choice->drop_down));
  choice->subfolders_check =
      GTK_CHECK_BUTTON(gtk_check_button_new_with_label(translate("Also apply this template to all subfolders").c_str()));
  set_access_key_underlines(GTK_WIDGET(choice->subfolders_check), 's');
  gtk_box_append(group.content, caption);
  gtk_box_append(group.content, GTK_WIDGET(choice->drop_down));
  gtk_box_append(group.content, GTK_WIDGET(choice->subfolders_check));

  std::optional<std::uint8_t> stored;
  if (context.stored_folder_template) stored = context.stored_folder_template(*choice->item);
  // A missing or out-of-range number falls back to 0, "General items".
  choice->applied_template = stored && *stored < kTemplates ? *stored : 0;
  // Selected before the handler is connected, so filling in the stored value does not call
  // update_apply_button.
  gtk_drop_down_set_selected(choice->drop_down, choice->applied_template);
  g_signal_connect_swapped(choice->drop_down, "notify::selected", G_CALLBACK(PropertiesWindow::update_apply_button),
                           window);
  g_signal_connect_swapped(choice->subfolders_check, "toggled", G_CALLBACK(PropertiesWindow::update_apply_button),
                           window);
  PropertiesWindow::add_change_probe(
      window, ChangeProbe{[choice] { return choice->has_changes(); },
                          [choice](std::function<void(ApplyOutcome)> done) {
                            // Both values are taken now and carried into the callback. If the user
                            // changes the widgets while the store runs, what gets recorded is what
                            // was sent, and the newer choice still shows as a change.
                            const std::uint8_t wanted = choice->selected();
                            const bool subfolders = gtk_check_button_get_active(choice->subfolders_check);
                            if (!choice->window.lock() || !choice->store) return done(std::unexpected(window_closed()));
                            choice->store(*choice->item, wanted, subfolders,
                                          [choice, wanted, subfolders, done = std::move(done)](ApplyOutcome outcome) {
                                            if (outcome) {
                                              choice->applied_template = wanted;
                                              choice->applied_subfolders = subfolders;
                                            }
                                            done(std::move(outcome));
                                          });
                          }});
  return GTK_WIDGET(group.group);
}

}  // namespace tw
