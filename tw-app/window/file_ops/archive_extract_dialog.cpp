/*
 * Builds the Extract dialog and carries its answer to the extraction job. Opening it starts a
 * background summary of the archive; the reply and the buttons meet in one shared check state,
 * which the confirm button reads together with the typed folder. A refused choice stays in the
 * dialog as an error line, while an accepted one closes the dialog and starts the job in the tab
 * that was active at opening. Handlers hold widgets and window weakly and test them on use, and
 * closing the dialog cancels the check so that a late reply changes nothing.
 */
#include "tw-app/window/file_ops/archive_extract_dialog.hpp"

#include <memory>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/form_fields.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/integration/default_open.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tooltip_guard/tooltip_guard.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-app/window/file_ops/archive_tasks.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/version_tabs/item_write.hpp"
#include "tw-core/archive/extract/job.hpp"
#include "tw-core/archive/member_names.hpp"
#include "tw-core/archive/worker.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/places/known_folders.hpp"

namespace tw {
namespace {

// The form must contain {count}: "{count} files" with 12 reads "12 files" where no translation
// applies.
std::string count_text(std::string_view form, std::uint64_t count) {
  return fill_placeholders(translate(form), {{"count", std::to_string(count)}});
}

// The folder the dialog proposes: beside the archive when that folder takes new files, else
// Downloads, else home.
std::string default_destination(BrowserWindow& window, const std::string& archive_uri,
                                const OperationContext::WriteGuard& guard) {
  if (auto parent = parent_location(archive_uri); parent && destination_accepts_files(*parent, guard))
    return *parent;
  if (TwAppContext* context = window.context()) {
    const int downloads = static_cast<int>(StandardFolderKind::Download);
    // The first Downloads entry with a path wins. An entry with an empty path is passed over, so
    // the home folder remains the last resort.
    for (const KnownFolder& folder : AppContext::of(context).known_folders)
      if (folder.kind == downloads && !folder.path.empty()) return GioNode::from_path(folder.path).uri();
  }
  return home_address(location_environment(window));
}

GtkLabel* info_label(std::string_view text, GtkAccessibleRole role = GTK_ACCESSIBLE_ROLE_LABEL) {
  GtkLabel* label = new_quiet_label(text);
  // Still unrealised, so its role can be set.
  g_object_set(label, "accessible-role", role, nullptr);
  // Equal lower and upper widths make the labels ask for the same width, so the popover doesn't
  // change size much when the status text is replaced.
  gtk_label_set_width_chars(label, 44);
  gtk_label_set_max_width_chars(label, 44);
  return label;
}

void open_archive_in_manager(const WeakObject<TwBrowserWindow>& weak, const std::string& archive_uri) {
  Ref<TwBrowserWindow> alive = weak.lock();
  if (!alive) {
    g_debug("Failed to upgrade `window`");
    return;
  }
  spawn_zip_folder_task(BrowserWindow::of(alive.get()), archive_uri);
}

// What the check's answer needs when it arrives. The state is shared and outlives the dialog if
// need be; the widgets are weak, so a running check doesn't keep a closed dialog's widgets alive.
struct CheckReply {
  std::shared_ptr<ExtractCheckState> state;
  WeakObject<TwDialogFrame> frame;
  WeakObject<GtkLabel> status;
  WeakObject<GtkWidget> manager_button;
};

void start_extract_check(CheckReply reply, std::string archive_uri) {
  // Copied out before `reply` is moved into the callback below. Arguments are evaluated in no
  // fixed order, so reading it from `reply` inside the call could find it already moved. The
  // worker gets this and the address, and never touches the shared state.
  Ref<GCancellable> cancellable = reply.state->cancellable;
  run_archive_task<std::expected<ArchiveSummary, ArchiveError>>(
      cancellable,
      [archive_uri, cancellable]() { return summarize_archive(ExtractRequest{}, archive_uri, cancellable.get()); },
      [reply = std::move(reply)](std::expected<ArchiveSummary, ArchiveError> summary) {
        ExtractCheckState& state = *reply.state;
        // The dialog was closed meanwhile: nothing is shown or kept.
        if (g_cancellable_is_cancelled(state.cancellable.get())) return;
        Ref<GtkLabel> status = reply.status.lock();
        if (summary) {
          // Set on success alone. After a failure it stays false and `failure` holds the sentence,
          // so the two never hold together and the choice is refused either way.
          state.finished = true;
          if (status) gtk_label_set_text(status.get(), extract_summary_text(*summary).c_str());
          return;
        }
        const std::string text = summary.error().message();
        if (status) gtk_label_set_text(status.get(), text.c_str());
        if (Ref<GtkWidget> button = reply.manager_button.lock()) gtk_widget_set_visible(button.get(), TRUE);
        if (Ref<TwDialogFrame> frame = reply.frame.lock()) DialogFrame::of(frame.get()).set_error(text);
        state.failure = text;
      });
}

void browse_extract_destination(GtkEntry* entry) {
  Ref<GtkFileDialog> chooser = adopt(gtk_file_dialog_new());
  gtk_file_dialog_set_title(chooser.get(), translate("Select a destination").c_str());
  gtk_file_dialog_set_modal(chooser.get(), TRUE);
  if (auto address = normalise_location_text(gtk_editable_get_text(GTK_EDITABLE(entry)), std::nullopt,
                                             g_get_home_dir());
      address && address->starts_with("file://")) {
    Ref<GFile> folder = adopt(g_file_new_for_uri(address->c_str()));
    if (g_file_query_file_type(folder.get(), G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY)
      gtk_file_dialog_set_initial_folder(chooser.get(), folder.get());
  }
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(entry));
  GtkWindow* parent = GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
  gtk_file_dialog_select_folder(
      chooser.get(), parent, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* weak = static_cast<WeakObject<GtkEntry>*>(data);
        // The null error argument means that a dismissed chooser and a failed one end alike: no
        // folder comes back and the entry keeps its text.
        GFile* chosen = gtk_file_dialog_select_folder_finish(GTK_FILE_DIALOG(source), result, nullptr);
        Ref<GtkEntry> entry = weak->lock();
        // The weak reference was allocated for this one callback, which GTK calls once whatever
        // the outcome. It is freed before the early returns, so none of them leaks it.
        delete weak;
        if (chosen == nullptr) return;
        // Adopted before the entry is tested, so the folder is released even when the dialog has
        // gone meanwhile.
        Ref<GFile> folder = adopt(chosen);
        if (!entry) return;
        char* path = g_file_get_path(folder.get());
        // GTK takes UTF-8 only, while a path may hold any bytes, so invalid ones are replaced for
        // display. A folder without a local path is shown by its URI. Both strings are owned here,
        // and g_free accepts the null path of the second case.
        char* text = path != nullptr ? g_utf8_make_valid(path, -1) : g_file_get_uri(folder.get());
        gtk_editable_set_text(GTK_EDITABLE(entry.get()), text);
        g_free(text);
        g_free(path);
      },
      new WeakObject<GtkEntry>(entry));
}

}  // namespace

void spawn_zip_folder_task(BrowserWindow& window, const std::string& uri) {
  // Through the program's own default-open road: never this program itself (it may be the
  // archives' handler), nothing inside a snapshot, the window's display, and our own sentences.
  TwAppContext* context = window.context();
  const VersionsService* versions = context != nullptr ? AppContext::of(context).versions.get() : nullptr;
  const SandboxKind sandbox =
      context != nullptr ? AppContext::of(context).desktop_integration().services().sandbox : SandboxKind::Host;
  open_uri_with_default_app(uri, versions, sandbox, GTK_WINDOW(window.widget()),
                            [weak = WeakObject<TwBrowserWindow>(window.widget())](OpenOutcome outcome) {
                              // Any outcome other than a failure passes silently. The window is
                              // held weakly because the launch can end after it has closed.
                              const auto* failure = std::get_if<OpenFailed>(&outcome);
                              if (failure == nullptr) return;
                              Ref<TwBrowserWindow> alive = weak.lock();
                              if (!alive) return g_debug("Failed to upgrade `window`");
                              BrowserWindow::of(alive.get()).show_toast(failure->sentence);
                            });
}


GtkWidget* destination_row(GtkWidget* entry, GtkWidget** browse) {
  *browse = gtk_button_new_with_label(translate("Browse…").c_str());
  gtk_widget_add_css_class(*browse, "bordered");
  gtk_widget_add_css_class(*browse, "extract-browse");
  gtk_widget_set_valign(*browse, GTK_ALIGN_CENTER);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_append(GTK_BOX(row), entry);
  gtk_box_append(GTK_BOX(row), *browse);
  return row;
}

std::string extract_entry_text(std::string_view title, std::string_view folder_name) {
  // Read before the trailing separators are stripped, since a title of separators alone becomes
  // empty. "/home/me/" with "photos" gives "/home/me/photos", "/" gives "/photos", and a title
  // starting with a backslash is joined with a backslash. An empty folder name leaves a trailing
  // separator.
  const char separator = title.starts_with('\\') ? '\\' : '/';
  while (!title.empty() && (title.back() == '/' || title.back() == '\\')) title.remove_suffix(1);
  return std::string(title) + separator + std::string(folder_name);
}

std::string extract_summary_text(const ArchiveSummary& summary) {
  // The counts become finished phrases first, each with its own plural, so a translation of the
  // whole sentence can place the three parts in any order.
  const std::string files =
      count_text(translate_plural("{count} file", "{count} files", summary.files), summary.files);
  const std::string folders =
      count_text(translate_plural("{count} folder", "{count} folders", summary.folders), summary.folders);
  return fill_placeholders(translate("{files} · {folders} · {bytes} unpacked"),
                           {{"files", files}, {"folders", folders}, {"bytes", format_size(summary.total_bytes)}});
}

std::expected<ExtractDialogChoice, std::string> read_extract_choice(const ExtractCheckState& check,
                                                                    const ExtractChoiceInput& input) {
  // The failure is tested before `finished`, which a failed check leaves false; the other way
  // round the user would be told to wait for a check that has already ended.
  if (check.failure) return std::unexpected(*check.failure);
  if (!check.finished) return std::unexpected(translate("Still checking the archive. Try again in a moment."));
  // A view into input.typed, trimmed of ASCII white space at both ends: "  /tmp/out " becomes
  // "/tmp/out", and a text of blanks alone becomes empty and is refused just below.
  std::string_view typed = input.typed;
  while (!typed.empty() && g_ascii_isspace(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && g_ascii_isspace(typed.back())) typed.remove_suffix(1);
  if (typed.empty()) return std::unexpected(translate("Enter the folder to extract to."));
  // The address is normalised before it is judged, so `accepts` sees the full location and not the
  // typed text. With the default destination /home/me, a typed "out" is taken as a folder in
  // there. An unset `accepts` skips the test.
  auto address = normalise_location_text(typed, std::string_view(input.default_destination), input.home);
  if (!address) return std::unexpected(std::move(address.error()));
  if (input.accepts && !input.accepts(*address))
    return std::unexpected(translate("Choose a writable folder outside Previous versions, not a server listing."));
  return ExtractDialogChoice{std::move(*address), input.show_when_complete};
}

void show_extract_dialog(BrowserWindow& window, const ArchiveTarget& archive) {
  if (!may_start_archive_job(window)) return;
  const std::string& archive_uri = archive.uri;
  const std::string& name = archive.name;
  // Fixed while the dialog is open, like its default destination.
  auto guard = snapshot_write_guard(window);
  const std::string destination = default_destination(window, archive_uri, *guard);
  const std::string title = location_title(location_environment(window), destination);
  // An archive name that yields no folder name leaves this empty, and the entry then proposes the
  // destination itself.
  const std::string folder_name = default_extract_folder_name(name).value_or("");
  WeakObject<TwBrowserWindow> weak_window(window.widget());
  // Remembered now and handed to the job at the end, so the job is told the tab the dialog was
  // opened from even if another one is active by then.
  const std::optional<TabId> opened_in = window.tabs().active();

  TwDialogFrame* frame =
      DialogFrame::create(fill_placeholders(translate("Extract {name}"), {{"name", name}}), FrameWidth::Normal);
  DialogFrame& f = DialogFrame::of(frame);
  GtkWidget* field = gtk_label_new_with_mnemonic(translate("Files will be extracted to this folder").c_str());
  gtk_label_set_xalign(GTK_LABEL(field), 0);
  gtk_widget_add_css_class(field, "field-label");
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_hexpand(entry, TRUE);
  gtk_editable_set_text(GTK_EDITABLE(entry), extract_entry_text(title, folder_name).c_str());
  gtk_label_set_mnemonic_widget(GTK_LABEL(field), entry);
  gtk_accessible_update_relation(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_RELATION_LABELLED_BY, field, nullptr, -1);
  GtkWidget* browse = nullptr;
  GtkWidget* row = destination_row(entry, &browse);
  GtkCheckButton* show = new_checkbox_row(translate("Show extracted files when complete"), true);
  gtk_box_append(f.body(), field);
  gtk_box_append(f.body(), row);
  gtk_box_append(f.body(), GTK_WIDGET(show));

  // The info popover: the check's status, then what extracting does and does not do.
  GtkLabel* status = info_label(translate("Checking archive contents…"), GTK_ACCESSIBLE_ROLE_STATUS);
  GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_widget_add_css_class(text, "extract-info-text");
  gtk_box_append(GTK_BOX(text), GTK_WIDGET(status));
  gtk_box_append(GTK_BOX(text),
                 GTK_WIDGET(info_label(translate("The archive is kept unchanged. A folder that does not exist yet is "
                                                 "created; in an existing folder you are asked before any file is "
                                                 "replaced."))));
  gtk_box_append(GTK_BOX(text),
                 GTK_WIDGET(info_label(translate("For SMB, open and sign in to the source and destination shares "
                                                 "first. Password-protected ZIPs need an external archive manager."))));
  // This button can be used at any time, whatever the check says. The one in the dialog's button
  // row opens the same archive but appears after a failure.
  GtkWidget* popover_manager = gtk_button_new_with_label(translate("Open in archive manager").c_str());
  gtk_widget_add_css_class(popover_manager, "bordered");
  gtk_widget_set_halign(popover_manager, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(text), popover_manager);
  GtkWidget* popover = gtk_popover_new();
  gtk_popover_set_child(GTK_POPOVER(popover), text);
  TooltipGuard::attach(GTK_POPOVER(popover));
  GtkWidget* info = gtk_menu_button_new();
  gtk_menu_button_set_child(GTK_MENU_BUTTON(info), new_glyph_image(std::string_view("Info"), 16));
  gtk_menu_button_set_popover(GTK_MENU_BUTTON(info), popover);
  gtk_widget_set_valign(info, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(info, "extract-info");
  gtk_widget_add_css_class(info, "bordered");
  const std::string more = translate("More about extracting");
  tw::set_tooltip_text(info, more.c_str());
  sync_toggle_accessibility(GTK_MENU_BUTTON(info), more.c_str());
  gtk_box_prepend(f.actions(), info);

  // Shown only once the check has failed.
  GtkButton* manager = f.add_close_button(translate("Open in archive manager"), DialogButtonStyle::Bordered);
  gtk_widget_set_visible(GTK_WIDGET(manager), FALSE);
  connect(manager, "clicked", [weak_window, archive_uri](GtkButton*) {
    open_archive_in_manager(weak_window, archive_uri);
  }).release();

  // One state shared by the check's reply, the closed handler and the confirm handler, so it lives
  // as long as the last of them needs it.
  auto check = std::make_shared<ExtractCheckState>();
  start_extract_check(CheckReply{check, WeakObject<TwDialogFrame>(frame), WeakObject<GtkLabel>(status),
                                 WeakObject<GtkWidget>(GTK_WIDGET(manager))},
                      archive_uri);
  // Closing cancels a check still under way, and its reply then returns before touching anything.
  // Confirming closes the dialog too, but a choice is accepted only after the check has finished,
  // so nothing useful is cut off.
  connect(frame, "closed", [check](TwDialogFrame*) { g_cancellable_cancel(check->cancellable.get()); }).release();

  (void)f.add_close_button(translate("Cancel"), DialogButtonStyle::Bordered);
  GtkButton* confirm = f.add_button(translate("Extract"), DialogButtonStyle::Accent);

  // The entry is captured weakly, so this handler doesn't keep it alive after the dialog is gone.
  connect(browse, "clicked", [weak_entry = WeakObject<GtkEntry>(GTK_ENTRY(entry))](GtkButton*) {
    Ref<GtkEntry> alive = weak_entry.lock();
    if (!alive) return g_debug("Failed to upgrade `entry`");
    browse_extract_destination(alive.get());
  }).release();
  activate_clicks(GTK_ENTRY(entry), confirm);
  connect(popover_manager, "clicked",
          [weak_popover = WeakObject<GtkPopover>(GTK_POPOVER(popover)),
           weak_frame = WeakObject<TwDialogFrame>(frame), weak_window, archive_uri](GtkButton*) {
            Ref<GtkPopover> alive_popover = weak_popover.lock();
            if (!alive_popover) return g_debug("Failed to upgrade `popover`");
            // The popover is put away before the dialog that contains it is closed. The archive is
            // opened last, which needs the window but no longer the dialog.
            gtk_popover_popdown(alive_popover.get());
            Ref<TwDialogFrame> alive_frame = weak_frame.lock();
            if (!alive_frame) return g_debug("Failed to upgrade `frame`");
            close_enclosing_dialog(alive_frame.get());
            open_archive_in_manager(weak_window, archive_uri);
          })
      .release();
  connect(confirm, "clicked",
          [check, destination, guard, opened_in, weak_window, archive_uri, weak_entry = WeakObject<GtkEntry>(GTK_ENTRY(entry)),
           weak_show = WeakObject<GtkCheckButton>(show), weak_frame = WeakObject<TwDialogFrame>(frame)](GtkButton*) {
            Ref<TwDialogFrame> alive_frame = weak_frame.lock();
            Ref<GtkEntry> alive_entry = weak_entry.lock();
            if (!alive_frame || !alive_entry) return g_debug("Failed to upgrade `frame`");
            Ref<GtkCheckButton> alive_show = weak_show.lock();
            // The entry's text is copied into the input, so it no longer depends on the widget. A
            // vanished check box counts as ticked, like its initial state. The folder is judged
            // with the guard fixed at opening, the same one that chose the default destination.
            ExtractChoiceInput input{gtk_editable_get_text(GTK_EDITABLE(alive_entry.get())), destination,
                                     g_get_home_dir(),
                                     !alive_show || gtk_check_button_get_active(alive_show.get()),
                                     [guard](std::string_view address) {
                                       return destination_accepts_files(address, *guard);
                                     }};
            auto choice = read_extract_choice(*check, input);
            // Returns with the dialog still open, so the user can correct the folder and press
            // Extract again.
            if (!choice) return DialogFrame::of(alive_frame.get()).set_error(choice.error());
            // Closed before the job starts. The choice is already a value of its own, so nothing
            // below reads the dialog's widgets.
            close_enclosing_dialog(alive_frame.get());
            Ref<TwBrowserWindow> alive = weak_window.lock();
            if (!alive) return g_debug("Failed to upgrade `window`");
            start_extract_into(BrowserWindow::of(alive.get()), archive_uri, std::move(*choice), opened_in);
          })
      .release();
  DialogLayer::show_frame(GTK_WINDOW(window.widget()), frame);
}

}  // namespace tw
