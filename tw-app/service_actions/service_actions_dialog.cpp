/*
 * Runs the dialog as a loop of callbacks: a scan leads to the list, the list may lead to the Add
 * action form, and the form leads back to a new scan. One shared Opening travels through the loop
 * and holds the ticks that are not saved yet, so they survive each change of dialog. The loop ends
 * on Save, on cancelling or closing the list, or when the parent window is gone. Ticks leave
 * through the save hook alone, while the form writes its action at once.
 */
#include "tw-app/service_actions/service_actions_dialog.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/service_actions/command_line.hpp"
#include "tw-core/service_actions/user_actions.hpp"

namespace tw {
namespace {

// Each pending callback holds a shared_ptr to this, so it lasts as long as one of them can still
// answer. The parent is weak, so this state does not keep the window alive.
struct Opening {
  WeakObject<GtkWindow> parent;
  std::vector<std::string> working;  // the ticks as the user left them
  bool offer_adding = false;
  ServiceActionsDialogHooks hooks;
};

void list_pass(std::shared_ptr<Opening> opening);

// The field pointers are not owned: they belong to `dialog` and are touched while it is answering
// or after `shown` has locked.
void await_add_answer(std::shared_ptr<Opening> opening, TwDialog* dialog, GtkEntry* name, GtkEntry* command,
                      GtkDropDown* show_for, unsigned add) {
  Dialog::of(dialog).run([opening, dialog, name, command, show_for, add](Answer answer) {
    if (answer != add) {
      // Closed or cancelled: back to the list as the user left it; nothing is written.
      if (answer) gtk_window_destroy(GTK_WINDOW(dialog));
      return list_pass(opening);
    }
    const guint position = gtk_drop_down_get_selected(show_for);
    // The row number is cast straight to the enum, so add_pass must list its choices in enum
    // order. With nothing selected GTK returns a huge position, which falls back to files and
    // folders.
    const auto kind = position <= 2 ? static_cast<UserActionShowFor>(position) : UserActionShowFor::FilesAndFolders;
    // The save can outlast the dialog, so its callback gets a weak reference to check first.
    WeakObject<TwDialog> shown(dialog);
    std::string typed_name = gtk_editable_get_text(GTK_EDITABLE(name));
    std::string typed_command = gtk_editable_get_text(GTK_EDITABLE(command));
    // The button stays insensitive while the file is written.
    Dialog::of(dialog).run_busy(
        translate("Add"),
        BusyTask{[opening, shown, name, command, show_for, add, kind, typed_name = std::move(typed_name),
                  typed_command = std::move(typed_command)] {
                   save_user_action_task(
                       opening->hooks.user_folder, typed_name, typed_command, kind,
                       [opening, shown, name, command, show_for, add](std::expected<ServiceAction, std::string> saved) {
                         Ref<TwDialog> still = shown.lock();
                         // With the form gone, the result is dropped and the list does not reopen.
                         if (!still) return;
                         if (saved) {
                           gtk_window_destroy(GTK_WINDOW(still.get()));
                           opening->working.push_back(saved->id);  // listed ticked; enabled only on Save
                           return list_pass(opening);
                         }
                         // The fields stay as typed, for the user to mend.
                         Dialog::of(still.get()).end_busy_with_error(saved.error());
                         // Waits for the next answer on the same form, with the same fields and
                         // button number.
                         await_add_answer(opening, still.get(), name, command, show_for, add);
                       });
                 },
                 {}});
  });
}

// Reached after the list dialog is destroyed, so with the parent gone the loop simply ends.
void add_pass(std::shared_ptr<Opening> opening) {
  Ref<GtkWindow> parent = opening->parent.lock();
  if (!parent) return g_debug("Failed to upgrade `window`");
  TwDialog* dialog = Dialog::create(
      parent.get(), translate("Add action"),
      translate("Put %f where the path of one selected item goes, or %F for all of them. Each path is passed to "
                "the program as its own argument, never through a shell."));
  Dialog& d = Dialog::of(dialog);
  GtkEntry* name = dialog_text_entry(dialog, translate("Name"), "");
  GtkEntry* command = dialog_text_entry(dialog, translate("Command"), "");
  const std::string choices[] = {translate("Files and folders"), translate("Files"), translate("Folders")};
  const char* strings[] = {choices[0].c_str(), choices[1].c_str(), choices[2].c_str(), nullptr};
  GtkWidget* show_for = gtk_drop_down_new_from_strings(strings);
  gtk_widget_set_halign(show_for, GTK_ALIGN_START);
  gtk_widget_set_size_request(show_for, 220, -1);
  gtk_widget_add_css_class(show_for, "dialog-choice");
  d.add_labelled_field(translate("Show for"), show_for);
  d.add_cancel_button();
  const unsigned add = d.add_response(translate("Add"), DialogButtonStyle::Accent);
  d.present_with_focus(GTK_WIDGET(name));
  await_add_answer(std::move(opening), dialog, name, command, GTK_DROP_DOWN(show_for), add);
}

// Builds one listing from the scan and from `working`: the scan decides which rows exist,
// `working` which are ticked. With working {a, x} and a scan finding a and b, a is ticked, b is
// not, and x gets no row.
void show_list(std::shared_ptr<Opening> opening, const std::vector<ServiceAction>& actions) {
  Ref<GtkWindow> parent = opening->parent.lock();
  if (!parent) return g_debug("Failed to upgrade `window`");
  TwDialog* dialog = Dialog::create(parent.get(), translate("Service actions"),
                                    translate("Enable only actions you trust. Enabled programs run with your "
                                              "permissions when chosen from an item’s menu. Edited definitions must "
                                              "be enabled again."));
  Dialog& d = Dialog::of(dialog);
  // The check buttons belong to the dialog, so these pointers must be read before it is destroyed.
  struct Row {
    std::string id;
    GtkCheckButton* check;
  };
  std::vector<Row> rows;
  if (!actions.empty()) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    for (const ServiceAction& action : actions) {
      GtkWidget* check = gtk_check_button_new_with_label(action.name.c_str());
      gtk_check_button_set_active(GTK_CHECK_BUTTON(check), std::ranges::contains(opening->working, action.id));
      gtk_widget_set_tooltip_text(check, lossy_text(action.path).c_str());
      gtk_box_append(GTK_BOX(box), check);
      rows.push_back(Row{action.id, GTK_CHECK_BUTTON(check)});
    }
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), box);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 320);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    d.add_labelled_field(translate("Installed actions"), scroller);
  } else {
    dialog_message_label(
        dialog,
        opening->offer_adding
            ? translate("No supported actions are installed. Add one here, add KDE .desktop service menus to your XDG "
                        "data folder’s kio/servicemenus directory, or add executable scripts to nautilus/scripts. "
                        "Embedded shell substitutions and terminal actions are not supported.")
            : translate("No supported actions are installed. Add KDE .desktop service menus to your XDG data "
                        "folder’s kio/servicemenus directory, or executable scripts to nautilus/scripts. Embedded "
                        "shell substitutions and terminal actions are not supported."),
        "dialog-note");
  }
  std::optional<unsigned> add;
  if (opening->offer_adding) add = d.add_response(translate("Add action…"), DialogButtonStyle::Bordered);
  d.add_cancel_button();
  const unsigned save = d.add_response(translate("Save"), DialogButtonStyle::Accent);
  // The keyboard starts on the first button: an Enter typed ahead never stores the ticks.
  d.present();
  d.run([opening, dialog, rows = std::move(rows), add, save](Answer answer) {
    // An empty answer means the dialog has already closed, so it is not destroyed again. When no
    // Add action button was made, `add` is empty and no button number equals it, which leaves Save
    // as the one way past.
    if (!answer || (answer != save && answer != add)) {
      if (answer) gtk_window_destroy(GTK_WINDOW(dialog));
      return;
    }
    // Only the ids of this scan's rows: an edited action's old id is dropped here.
    std::vector<std::string> ticked;
    for (const Row& row : rows)
      if (gtk_check_button_get_active(row.check)) ticked.push_back(row.id);
    gtk_window_destroy(GTK_WINDOW(dialog));
    // With no actions listed, Save hands over an empty list.
    if (answer == save) {
      if (opening->hooks.save) opening->hooks.save(std::move(ticked));
      return;
    }
    // The unsaved ticks are parked here, and list_pass shows them again after the form, whether it
    // was cancelled or added an action.
    opening->working = std::move(ticked);
    add_pass(opening);
  });
}

void list_pass(std::shared_ptr<Opening> opening) {
  // Each listing scans again, which is how a newly written action gets its row.
  scan_service_actions([opening](std::vector<ServiceAction> actions) {
    // The window may have closed before the scan answered; the hooks are then not called either.
    if (!opening->parent.lock()) return g_debug("Failed to upgrade `window`");
    if (opening->hooks.scanned) opening->hooks.scanned(actions);
    // Read now: the setting may have changed while the Add action dialog was open.
    opening->offer_adding = opening->hooks.offer_adding && opening->hooks.offer_adding();
    show_list(opening, actions);
  });
}

}  // namespace

void configure_service_actions(GtkWindow* parent, std::vector<std::string> enabled, ServiceActionsDialogHooks hooks) {
  auto opening = std::make_shared<Opening>();
  opening->parent = WeakObject<GtkWindow>(parent);
  opening->working = std::move(enabled);
  opening->hooks = std::move(hooks);
  list_pass(std::move(opening));
}

}  // namespace tw
