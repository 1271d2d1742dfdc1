/*
 * Makes links through the core's two link functions, each run as a job of the window, and builds
 * the location row whose Browse button fills in a path. Every job ends in the same report, which
 * passes on either the links with their undo record or the error. Drive shortcuts go through the
 * general worker after their own busy checks. A browsed path is put into the field in double
 * quotes, and the unquoting function at the end reverses that when the text is read.
 */
#include "tw-app/window/file_ops/links.hpp"

#include <memory>

#include "tw-app/dialog/layer.hpp"
#include "tw-app/window/file_ops/item_tasks.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/entry/mount_roots.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/typed/typed.hpp"

namespace tw {

ShortcutNaming window_shortcut_naming(const BrowserWindow& window) {
  return shortcut_naming(window.preferences_snapshot().shortcut_suffix, window.extensions_shown());
}

namespace {

// The end of every links job, reported in the active tab as it is now: the links recorded for
// undo and shown, or the reason the run stopped.
void finish_links(BrowserWindow& window, std::expected<LinksOutcome, FileOpError> outcome) {
  const std::string shown = window.current_location();
  if (!outcome) return report_operation_outcome(window, std::unexpected(std::move(outcome.error())), shown);
  report_operation_outcome(
      window, OperationSuccess{std::move(outcome->links), std::move(outcome->undo), std::move(outcome->report)}, shown);
}

}  // namespace

void create_links_worker(BrowserWindow& window, LinksRequest request,
                   std::move_only_function<void(BrowserWindow&)> done) {
  const std::string destination = request.destination;
  // The worker makes files of GVfs locations too; their mounts are held from here first.
  hold_mount_root(destination);
  // This has to come before the request is moved into the job below, which would leave no items
  // here to walk.
  for (const LinkItem& item : request.items) hold_mount_root(item.address);
  run_window_operation<LinksOutcome>(
      window, translate("Preparing copy…"), std::nullopt,
      [request = std::move(request)](OperationContext& context, const ProgressSender&) {
        return create_links(request, context);
      },
      [done = std::move(done)](BrowserWindow& w, std::expected<LinksOutcome, FileOpError> outcome) mutable {
        // The report comes before the callback, and the callback follows a failed run too. It may
        // be empty, as it is by default.
        finish_links(w, std::move(outcome));
        if (done) done(w);
      });
}

// The window's one operation, as every other making of shortcuts: refused while a job runs.
void drop_links_task(BrowserWindow& window, LocalLinksRequest request) {
  // No mounts are held here, because these links are between local paths only.
  run_window_operation<LinksOutcome>(
      window, translate("Preparing copy…"), std::nullopt,
      [request = std::move(request)](OperationContext& context, const ProgressSender&) {
        return create_links_in_local_folder(request, context);
      },
      [](BrowserWindow& w, std::expected<LinksOutcome, FileOpError> outcome) { finish_links(w, std::move(outcome)); });
}

// A true answer means that the link step was reached, not that links were made: a job that ends in
// an error also answers true. False means that nothing was started.
void create_links_task(BrowserWindow& window, std::vector<LinkItem> drives, std::string destination,
                       std::move_only_function<void(BrowserWindow&, bool)> done) {
  if (drives.empty()) return done(window, true);
  if (window.file_operations_running() || running_job_count(window) > 0) {
    window.show_toast(translate("Wait for the running file operation to finish."));
    return done(window, false);
  }
  // Another modal state (a dialog over the window) refuses without a word.
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window.widget()));
  // A layer without a frame has no dialog up, so only a layer with a frame refuses.
  if (layer != nullptr && DialogLayer::of(layer).frame() != nullptr) return done(window, false);
  create_links_worker(window,
                LinksRequest{std::move(drives), std::move(destination), window_shortcut_naming(window)},
                [done = std::move(done)](BrowserWindow& w) mutable { done(w, true); });
}

namespace {

// Returns as soon as the dialog is opened; the choice arrives later in the callback. The field may
// be destroyed in the meantime, so the callback gets a weak reference to it.
void browse_for_shortcut_target(GtkWindow* parent, GtkEditable* field) {
  GtkFileDialog* dialog = gtk_file_dialog_new();
  gtk_file_dialog_set_title(dialog, translate("Browse for Files or Folders").c_str());
  gtk_file_dialog_set_modal(dialog, TRUE);
  gtk_file_dialog_open(
      dialog, parent, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the heap-allocated reference passed as data, so it is freed on every way out,
        // a cancelled dialog included.
        std::unique_ptr<WeakObject<GtkEditable>> weak(static_cast<WeakObject<GtkEditable>*>(data));
        GFile* chosen = gtk_file_dialog_open_finish(GTK_FILE_DIALOG(source), result, nullptr);
        Ref<GtkEditable> field = weak->lock();
        if (!field) g_debug("Failed to upgrade `field`");
        // A cancelled dialog is no answer.
        if (field && chosen != nullptr) take_browsed_shortcut_target(field.get(), chosen);
        // The finish call hands over a reference to the file, which is released here even when the
        // field has gone.
        if (chosen != nullptr) g_object_unref(chosen);
      },
      new WeakObject<GtkEditable>(field));
  // The pending open call holds its own reference, so the dialog outlives this one.
  g_object_unref(dialog);
}

}  // namespace

GtkWidget* shortcut_location_row(GtkWidget* field) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_hexpand(field, TRUE);
  gtk_box_append(GTK_BOX(row), field);
  GtkWidget* browse = gtk_button_new_with_label(translate("Browse…").c_str());
  gtk_widget_add_css_class(browse, "bordered");
  gtk_box_append(GTK_BOX(row), browse);
  // The handler holds the field weakly, so the button does not keep it alive.
  connect(browse, "clicked", [weak = WeakObject<GtkEditable>(GTK_EDITABLE(field))](GtkButton* button) {
    Ref<GtkEditable> f = weak.lock();
    if (!f) {
      g_debug("Failed to upgrade `field`");
      return;
    }
    // Looked up at the click, since the row is in no window yet while it is being built.
    auto* root = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(button)));
    if (root == nullptr) {
      g_debug("Failed to upgrade `dialog`");
      return;
    }
    browse_for_shortcut_target(root, f.get());
  }).release();
  return row;
}

// For example, a chosen /srv/a b fills the field with "/srv/a b", quotes included. The path is
// copied into the quoted string before it is freed.
void take_browsed_shortcut_target(GtkEditable* field, GFile* chosen) {
  gchar* path = g_file_get_path(chosen);
  if (path == nullptr) return;
  const std::string quoted = std::string("\"") + path + "\"";
  g_free(path);
  gtk_editable_set_text(field, quoted.c_str());
}

// Removes one pair of quotes at most: the ten characters "/srv/a b" give the eight between the
// quotes. A lone quote is both first and last character, and the length test leaves it as typed.
// That test also has to come first because an empty text has no front or back.
std::string unquoted_shortcut_target(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace tw
