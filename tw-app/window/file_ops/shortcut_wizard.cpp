// The Create Shortcut wizard: a page for the item to link to, checked on a worker before the
// page goes, and a page for the name, from which Back returns with the typed text kept. The
// shortcut goes into the folder shown when the wizard opened.
#include <memory>
#include <optional>
#include <string>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/version_tabs/item_write.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/item_tasks.hpp"
#include "tw-app/window/file_ops/links.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/new_items/link_files.hpp"
#include "tw-core/ops/undo_step.hpp"

namespace tw {
namespace {

// Carries one shared state through two dialogs by a chain of callbacks. A page function builds a
// dialog and hands it to its waiting function; the answer starts a worker, whose result either
// puts an error on the same page and waits again, or closes the page and goes on. The callbacks
// own the state but hold the window, dialogs and fields weakly, so these must be locked again at
// each step. The location page fills `typed` and `target` before the name page opens.
struct ShortcutWizard {
  WeakObject<TwBrowserWindow> window;
  std::string folder;  // as shown when the wizard opened
  std::string typed;   // the location text, kept for Back
  // Used for the suggested name; the link itself is requested with `typed`.
  LinkTarget target;
};
using Wizard = std::shared_ptr<ShortcutWizard>;

// One page, held weakly: a page the user closed is gone.
struct Page {
  WeakObject<TwDialog> dialog;
  WeakObject<GtkEditable> field;
};

void location_page(const Wizard& wizard);
void name_page(const Wizard& wizard);

// The page again with the error in its line, waiting for the next answer.
template <typename Wait>
void stay_with_error(const Wizard& wizard, const Page& page, const std::string& text, Wait wait) {
  // `wait` is the page's own waiting function: it runs the same dialog again, so a retry takes the
  // same path as the first answer.
  Ref<TwDialog> dialog = page.dialog.lock();
  if (!dialog) return;
  Dialog& d = Dialog::of(dialog.get());
  // Takes back the DialogOperation set before the worker; a refused write guard comes here without
  // one.
  d.set_buttons_sensitive(std::nullopt);
  d.end_busy_with_error(text);
  wait(wizard, page);
}

void close_page(const Page& page) {
  if (Ref<TwDialog> dialog = page.dialog.lock()) Dialog::of(dialog.get()).close();
}

void wait_for_location(const Wizard& wizard, const Page& page) {
  Ref<TwDialog> dialog = page.dialog.lock();
  if (!dialog) return;
  Dialog::of(dialog.get()).run([wizard, page](Answer answer) {
    // Closed or Cancel: the page is gone already.
    if (!answer) return;
    Ref<TwDialog> alive = page.dialog.lock();
    Ref<GtkEditable> field = page.field.lock();
    if (!alive || !field) return;
    wizard->typed = gtk_editable_get_text(field.get());
    Dialog::of(alive.get()).set_buttons_sensitive(DialogOperation{adopt(g_cancellable_new()), nullptr});
    // The worker gets copies of both strings, so it does not read the state the callbacks share.
    run_worker<LinkTarget>(
        OperationContext{},
        [typed = wizard->typed, folder = wizard->folder](OperationContext&) {
          return resolve_link_target(typed, folder);
        },
        [wizard, page](std::expected<LinkTarget, FileOpError> target) {
          if (!target) {
            // A fault of the worker is recognised by its message text alone and gets wording that
            // suits this page; other errors keep their own.
            const std::string text = target.error().message() == translate_worker_fault()
                                         ? translate("The location could not be read. Try again.")
                                         : target.error().message();
            return stay_with_error(wizard, page, text, wait_for_location);
          }
          // A page closed during the check ends the wizard; without this test the name page would
          // open after the user had left.
          if (!page.dialog.lock()) return;
          wizard->target = std::move(*target);
          close_page(page);
          name_page(wizard);
        });
  });
}

void location_page(const Wizard& wizard) {
  Ref<TwBrowserWindow> window = wizard->window.lock();
  if (!window) return;
  TwDialog* dialog = Dialog::create(
      GTK_WINDOW(window.get()), translate("Create Shortcut"),
      translate("What item would you like to create a shortcut for?") + "\n" +
          translate("This wizard helps you to create shortcuts to local or network programs, files, "
                    "folders, computers, or Internet addresses."));
  Dialog& d = Dialog::of(dialog);
  GtkWidget* entry = gtk_entry_new();
  gtk_editable_set_text(GTK_EDITABLE(entry), wizard->typed.c_str());
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  d.append_body(GTK_WIDGET(field_label(translate("Type the location of the item:"), entry)));
  d.append_body(shortcut_location_row(entry));
  dialog_message_label(dialog, translate("Click Next to continue."), "dialog-note");
  d.add_cancel_button();
  // The one response added here, so wait_for_location takes a non-empty answer as Next without
  // looking at its number.
  d.add_response(translate("Next"), DialogButtonStyle::Accent);
  d.present_with_focus(entry);
  wait_for_location(wizard, Page{WeakObject<TwDialog>(dialog), WeakObject<GtkEditable>(GTK_EDITABLE(entry))});
}

void wait_for_name(const Wizard& wizard, const Page& page);

void create_named_link(const Wizard& wizard, const Page& page, std::string name) {
  Ref<TwBrowserWindow> window = wizard->window.lock();
  if (!window) return close_page(page);
  auto guard = begin_item_write(BrowserWindow::of(window.get()));
  if (!guard) return stay_with_error(wizard, page, guard.error(), wait_for_name);
  // Shared with the completion callback, so the guard outlasts this call and is held until the
  // worker's result arrives.
  std::shared_ptr<ItemWriteGuard> held = std::move(*guard);
  if (Ref<TwDialog> dialog = page.dialog.lock())
    Dialog::of(dialog.get()).set_buttons_sensitive(DialogOperation{held->context.cancellable, nullptr});
  run_worker<std::string>(
      held->context,
      [request = LinkRequest{wizard->folder, std::move(name), wizard->typed}](OperationContext& context) {
        return create_link(request, context);
      },
      [wizard, page, held](std::expected<std::string, FileOpError> made) mutable {
        // Released before the page can wait again, as the next Finish asks begin_item_write for a
        // new guard.
        held.reset();
        if (!made) return stay_with_error(wizard, page, made.error().message(), wait_for_name);
        // The page may be gone although the link was made; the undo step and the reveal below do
        // not depend on it.
        if (Ref<TwDialog> dialog = page.dialog.lock()) {
          Dialog::of(dialog.get()).set_buttons_sensitive(std::nullopt);
          Dialog::of(dialog.get()).close();
        }
        Ref<TwBrowserWindow> alive = wizard->window.lock();
        if (!alive) return;
        BrowserWindow& w = BrowserWindow::of(alive.get());
        window_journal(w).record(with_local_made_items(UndoStep{undo::Links{{*made}}}));
        // Tries up to 40 times, 100 ms apart, so about four seconds for the item to appear; it
        // gives up sooner if the input generation changes or the pane lists another folder.
        reveal_items(w, wizard->folder, {*made});
      });
}

void wait_for_name(const Wizard& wizard, const Page& page) {
  Ref<TwDialog> dialog = page.dialog.lock();
  if (!dialog) return;
  // The Back button is the first one the page adds.
  Dialog::of(dialog.get()).run([wizard, page](Answer answer) {
    if (!answer) return;
    if (*answer == 0) {
      // The name typed here is dropped: the next name page suggests one afresh from the target.
      close_page(page);
      return location_page(wizard);
    }
    Ref<GtkEditable> field = page.field.lock();
    if (!field) return;
    // The name goes on unchecked, even when empty; an error from create_link brings the page back.
    create_named_link(wizard, page, gtk_editable_get_text(field.get()));
  });
}

void name_page(const Wizard& wizard) {
  Ref<TwBrowserWindow> window = wizard->window.lock();
  if (!window) return;
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.get()), translate("Create Shortcut"),
                                    translate("What would you like to name the shortcut?"));
  Dialog& d = Dialog::of(dialog);
  GtkEntry* entry = dialog_text_entry(dialog, translate("Type a name for this shortcut:"),
                                      internet_shortcut_name(wizard->target));
  dialog_message_label(dialog, translate("Click Finish to create the shortcut."), "dialog-note");
  // Must stay the first response added: wait_for_name reads answer 0 as Back and other answers as
  // Finish, so swapping the two would make Finish go back.
  d.add_response(translate("Back"), DialogButtonStyle::Bordered);
  d.add_cancel_button();
  d.add_response(translate("Finish"), DialogButtonStyle::Accent);
  d.present_with_focus(GTK_WIDGET(entry));
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
  wait_for_name(wizard, Page{WeakObject<TwDialog>(dialog), WeakObject<GtkEditable>(GTK_EDITABLE(entry))});
}

}  // namespace

void create_shortcut_wizard(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::New)) return;
  if (window.show_pending_toast()) return;
  const std::string location = window.current_location();
  if (location.empty()) return;
  auto wizard = std::make_shared<ShortcutWizard>();
  wizard->window = WeakObject<TwBrowserWindow>(window.widget());
  wizard->folder = item_uri(location);
  location_page(wizard);
}

}  // namespace tw
