/*
 * Builds the Quick access entry dialog and carries an answer from its fields to the settings. An
 * answer is validated on the spot, then checked by a worker under a time limit, then saved in a
 * settings update whose callback closes the dialog or shows the error in it. The state of one
 * dialog hangs on its frame, and the callbacks hold weak references to frame and window because
 * either may be gone when they run. A flag on the window, the pin slot, is taken before the check
 * and handed back when the check or save ends or the dialog closes.
 */
#include "tw-app/window/place_editor.hpp"

#include <gio/gio.h>

#include <memory>

#include "tw-app/dialog/form_fields.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/crumbs.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/places/place_address.hpp"
#include "tw-core/settings/model/pin_edit.hpp"

namespace tw {

namespace {

constexpr const char* kEditorKey = "tw-place-editor";

// Belongs to the frame as object data, so it is deleted with the frame and the callbacks must look
// it up again instead of keeping the pointer.
struct Editor {
  WeakObject<TwBrowserWindow> window;
  PlaceEditorRequest request;
  GtkEntry* label = nullptr;     // owned by the frame
  GtkEntry* location = nullptr;  // owned by the frame
  GtkButton* answer = nullptr;
  // An owned reference, null until the first answer that passes validation and replaced by each
  // later one.
  GCancellable* check = nullptr;
  // True while this dialog holds the window's pin slot. The closing handler relies on it to know
  // whether the slot is its own to give back.
  bool busy = false;
  ~Editor() {
    if (check != nullptr) {
      // Dropping the reference alone would not tell a running check to stop.
      g_cancellable_cancel(check);
      g_object_unref(check);
    }
  }
};

Editor* editor_of(TwDialogFrame* frame) { return static_cast<Editor*>(g_object_get_data(G_OBJECT(frame), kEditorKey)); }

// Every end of a check or save hands the window's pin slot back and the buttons too.
void end_busy(TwDialogFrame* frame, const std::string& error) {
  Editor* editor = editor_of(frame);
  if (editor == nullptr) return;
  editor->busy = false;
  if (Ref<TwBrowserWindow> alive = editor->window.lock()) set_pin_in_progress(BrowserWindow::of(alive.get()), false);
  if (editor->answer != nullptr) gtk_widget_set_sensitive(GTK_WIDGET(editor->answer), TRUE);
  DialogFrame::of(frame).set_error(error);
}

void save(TwDialogFrame* frame, PlaceRequest pin) {
  Editor* editor = editor_of(frame);
  Ref<TwBrowserWindow> alive = editor->window.lock();
  if (!alive) return;
  // Copied out because the update's functions may run after the frame, and the Editor with it, is
  // gone.
  const std::optional<std::string> edited = editor->request.edited;
  const std::optional<std::string> next = editor->request.next;
  WeakObject<TwDialogFrame> weak_frame(frame);
  // A transaction dropped without an answer (its store gone) still ends the dialog's wait.
  struct AnswerWatch {
    WeakObject<TwDialogFrame> frame;
    WeakObject<TwBrowserWindow> window;
    bool answered = false;
    ~AnswerWatch() {
      if (answered) return;
      if (Ref<TwBrowserWindow> w = window.lock()) set_pin_in_progress(BrowserWindow::of(w.get()), false);
      if (Ref<TwDialogFrame> f = frame.lock()) end_busy(f.get(), translate("Could not save the entry."));
    }
  };
  // Shared so that copies of the answer callback refer to one watch. Its destructor runs once,
  // when the last copy goes, and acts only if the callback never ran.
  auto watch = std::make_shared<AnswerWatch>(weak_frame, WeakObject<TwBrowserWindow>(alive.get()));
  update_settings(
      BrowserWindow::of(alive.get()),
      [pin, edited, next](Settings& settings) -> SettingsResult {
        // An edit names the old address and the place that follows it, which keeps the entry's
        // position. A new entry passes no position.
        auto done = edited ? edit_pinned_place(settings, pin, *edited, next)
                           : Settings::pin_places(settings, {pin}, std::nullopt, std::nullopt);
        if (!done) return std::unexpected(done.error());
        return {};
      },
      [weak_frame, watch](TwBrowserWindow* window, const SettingsResult& result) {
        // Set before the early returns below, or the watch would report a failure for a save that
        // was answered.
        watch->answered = true;
        // Done before the frame is looked up, so the slot comes back even when the dialog has
        // closed.
        if (window != nullptr) set_pin_in_progress(BrowserWindow::of(window), false);
        Ref<TwDialogFrame> f = weak_frame.lock();
        if (!f) return;
        if (!result) return end_busy(f.get(), translate_format("Could not save: {error}", {{"error", result.error().display_text()}}));
        // Clears busy before closing, so the closing handler finds nothing left to cancel or hand
        // back.
        end_busy(f.get(), "");
        close_enclosing_dialog(f.get());
      },
      true);
}

}  // namespace

std::optional<std::expected<std::string, std::string>> trash_or_recent_address(const std::string& text) {
  const PageKind kind = special_place_of_text(text);
  std::string chosen;
  if (kind == PageKind::RecycleBin) chosen = "trash:///";
  else if (kind == PageKind::Recent) chosen = "recent:///";
  else if (text.starts_with("trash:") || text.starts_with("recent:")) chosen = text;
  else return std::nullopt;
  auto parsed = parse_place_address(chosen, g_get_home_dir());
  if (!parsed) return std::unexpected(parsed.error());
  return *parsed;
}

std::expected<ValidPlace, std::string> validate_place_input(BrowserWindow& window, const std::string& label,
                                                            const std::string& location) {
  // g_strstrip works in place and returns the pointer it was given, so it needs a private copy and
  // that same pointer can be freed. "  ~/Projects " becomes "~/Projects".
  gchar* trimmed = g_strstrip(g_strdup(location.c_str()));
  const std::string text = trimmed;
  g_free(trimmed);
  if (text.empty()) return std::unexpected(translate("Enter a folder or network location."));
  std::string home = home_address(location_environment(window));
  if (gchar* path = g_filename_from_uri(home.c_str(), nullptr, nullptr)) {
    home = path;
    g_free(path);
  }
  // Relative text is read against the shown address, a share's or a server's too.
  const std::string current = window.current_location();
  // The view points into the local string above, which must outlive this call. An empty location
  // is passed as no base at all.
  auto address = parse_place_address(text, home, current.empty() ? std::nullopt : std::optional<std::string_view>(current));
  if (!address) return std::unexpected(address.error());
  gchar* clean = g_strstrip(g_strdup(label.c_str()));
  // The label may be empty here; the caller then uses the one found by the check.
  ValidPlace out{*address, clean};
  g_free(clean);
  return out;
}

// The tests that can refuse an answer come before the slot is taken, so their returns have nothing
// to undo. A second activation while busy is ignored.
void answer_place_editor(TwDialogFrame* frame) {
  Editor* editor = editor_of(frame);
  if (editor == nullptr || editor->busy) return;
  Ref<TwBrowserWindow> alive = editor->window.lock();
  if (!alive) return;
  BrowserWindow& window = BrowserWindow::of(alive.get());
  auto valid = validate_place_input(window, gtk_editable_get_text(GTK_EDITABLE(editor->label)),
                                    gtk_editable_get_text(GTK_EDITABLE(editor->location)));
  if (!valid) return DialogFrame::of(frame).set_error(valid.error());
  if (pin_in_progress(window)) return DialogFrame::of(frame).set_error(translate("Another folder is being pinned. Try again in a moment."));
  // From here on each way out has to release the slot, or this window would keep refusing to pin.
  set_pin_in_progress(window, true);
  editor->busy = true;
  gtk_widget_set_sensitive(GTK_WIDGET(editor->answer), FALSE);
  // The earlier check has already ended, since busy was false. A new cancellable is needed because
  // a cancelled one stays cancelled.
  if (editor->check != nullptr) g_object_unref(editor->check);
  editor->check = g_cancellable_new();
  // The check runs on a worker, ends after a time limit, and its answer goes to this dialog
  // only while it is open.
  auto result = std::make_shared<std::expected<PinTarget, std::string>>(std::unexpected(std::string()));
  run_limited_check(
      kPinCheckLimitMs, editor->check,
      [result, address = valid->address, label = valid->label](GCancellable* c) {
        *result = check_place_address_task(address, label, c);
      },
      [result, weak = WeakObject<TwDialogFrame>(frame), label = valid->label](bool stopped) {
        Ref<TwDialogFrame> frame = weak.lock();
        if (!frame) return;  // closed meanwhile: the slot went back when it closed
        // The time limit gave up on it (a server that never answers).
        if (stopped) return end_busy(frame.get(), translate("Could not add: the location could not be checked."));
        if (!*result) return end_busy(frame.get(), translate_format("Could not add: {error}", {{"error", result->error()}}));
        // A typed label wins: with the field empty and "Projects" from the check, "Projects" is
        // saved. The slot stays taken from the check into the save.
        save(frame.get(), PlaceRequest{(*result)->address, label.empty() ? (*result)->label : label});
      });
}

// The presence of an edited address alone decides between changing and adding, for the texts here
// and for the save later.
TwDialogFrame* place_editor_dialog(BrowserWindow& window, PlaceEditorRequest request) {
  const bool edit = request.edited.has_value();
  TwDialogFrame* frame = DialogFrame::create(translate(edit ? "Edit entry" : "Add entry"), FrameWidth::Normal);
  DialogFrame& f = DialogFrame::of(frame);
  f.set_message(translate(edit ? "Change the name or the location of this Quick access entry."
                               : "Add a folder or network location to Quick access."));
  auto* editor = new Editor{WeakObject<TwBrowserWindow>(window.widget()), request};
  g_object_set_data_full(G_OBJECT(frame), kEditorKey, editor, +[](gpointer data) { delete static_cast<Editor*>(data); });
  editor->label = labelled_entry(f.body(), translate("Label"), request.label);
  gtk_entry_set_placeholder_text(editor->label, translate("The folder's name").c_str());
  GtkWidget* caption = gtk_label_new(translate("Location").c_str());
  gtk_label_set_xalign(GTK_LABEL(caption), 0);
  gtk_box_append(f.body(), caption);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  editor->location = GTK_ENTRY(gtk_entry_new());
  // The field shows a readable title, not the stored address. The entry to change is still found
  // by the address kept in the request, whatever is typed here.
  const std::string shown = request.location.empty() ? std::string() : location_title(location_environment(window), request.location);
  gtk_editable_set_text(GTK_EDITABLE(editor->location), shown.c_str());
  gtk_entry_set_placeholder_text(editor->location, translate("For example ~/Projects or smb://server/share").c_str());
  gtk_widget_set_hexpand(GTK_WIDGET(editor->location), TRUE);
  // The caption is a separate label with no link to the entry, so the accessible name is set by
  // hand; -1 ends the property list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(editor->location), GTK_ACCESSIBLE_PROPERTY_LABEL, translate("Location").c_str(), -1);
  GtkWidget* browse = gtk_button_new_with_label(translate("Browse\u2026").c_str());
  gtk_box_append(GTK_BOX(row), GTK_WIDGET(editor->location));
  gtk_box_append(GTK_BOX(row), browse);
  gtk_box_append(f.body(), row);
  f.add_close_button(translate("Cancel"), DialogButtonStyle::Bordered);
  editor->answer = f.add_button(translate(edit ? "Save" : "Add"), DialogButtonStyle::Accent);
  activate_clicks(editor->label, editor->answer);
  activate_clicks(editor->location, editor->answer);
  // Swapped, so the frame arrives as the first argument and the function can serve as the handler
  // directly.
  g_signal_connect_swapped(editor->answer, "clicked", G_CALLBACK(answer_place_editor), frame);
  g_signal_connect_data(browse, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
    Ref<TwDialogFrame> frame = static_cast<WeakObject<TwDialogFrame>*>(data)->lock();
    Editor* editor = frame ? editor_of(frame.get()) : nullptr;
    Ref<TwBrowserWindow> window = editor != nullptr ? editor->window.lock() : Ref<TwBrowserWindow>();
    if (!window) return;
    GtkFileDialog* chooser = gtk_file_dialog_new();
    gtk_file_dialog_set_title(chooser, translate("Choose a folder").c_str());
    gtk_file_dialog_set_modal(chooser, TRUE);
    gtk_file_dialog_select_folder(chooser, GTK_WINDOW(window.get()), nullptr, +[](GObject* source, GAsyncResult* result, gpointer d) {
      // Takes over the weak reference allocated for this call, so it is freed on each return path.
      std::unique_ptr<WeakObject<GtkEntry>> entry(static_cast<WeakObject<GtkEntry>*>(d));
      GFile* folder = gtk_file_dialog_select_folder_finish(GTK_FILE_DIALOG(source), result, nullptr);
      // Null means the choice was cancelled or failed; the typed text is left alone.
      if (folder == nullptr) return;
      Ref<GtkEntry> target = entry->lock();
      if (!target) {
        g_debug("Failed to upgrade `entry`");
      } else if (gchar* path = g_file_get_path(folder)) {
        // A path may hold bytes that are not UTF-8, which an entry cannot show, so its display
        // form is used.
        gchar* shown = g_filename_display_name(path);
        gtk_editable_set_text(GTK_EDITABLE(target.get()), shown);
        g_free(shown);
        g_free(path);
      } else {
        // A folder without a local path, as on some network locations, is entered by its address.
        gchar* uri = g_file_get_uri(folder);
        gtk_editable_set_text(GTK_EDITABLE(target.get()), uri);
        g_free(uri);
      }
      g_object_unref(folder);
    }, new WeakObject<GtkEntry>(editor->location));
    // The running choice keeps its own reference to the chooser until the callback is done.
    g_object_unref(chooser);
  }), new WeakObject<TwDialogFrame>(frame),
                        GClosureNotify(+[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwDialogFrame>*>(data); }),
                        GConnectFlags(0));
  // Closing mid-check stops the check and gives the window's pin slot back.
  g_signal_connect(frame, "closed", G_CALLBACK(+[](TwDialogFrame* f, gpointer) {
    Editor* editor = editor_of(f);
    // When this dialog is not busy the slot may be held by other work in the window, so it is not
    // touched.
    if (editor == nullptr || !editor->busy) return;
    if (editor->check != nullptr) g_cancellable_cancel(editor->check);
    editor->busy = false;
    if (Ref<TwBrowserWindow> alive = editor->window.lock()) set_pin_in_progress(BrowserWindow::of(alive.get()), false);
  }), nullptr);
  DialogLayer::show_frame(GTK_WINDOW(window.widget()), frame);
  // Comes after showing, because a widget must be inside a window to take the focus. Selecting the
  // whole label lets typing replace it.
  gtk_widget_grab_focus(GTK_WIDGET(editor->label));
  gtk_editable_select_region(GTK_EDITABLE(editor->label), 0, -1);
  return frame;
}

TwDialogFrame* open_add_place_editor(BrowserWindow& window) { return place_editor_dialog(window, {}); }

// The first matching place is edited, and the one after it is noted to keep the position. With
// three places, a match at index 1 notes index 2, while a match at index 2 notes none because it
// is last.
TwDialogFrame* open_edit_place_editor(BrowserWindow& window, const std::string& address) {
  const std::vector<QuickPlace> places = quick_access_places(window);
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (!same_place(places[i].address, address)) continue;
    // The address is given twice: as the location to show, which the user may change, and as the
    // key of the entry to replace.
    PlaceEditorRequest request{places[i].label, places[i].address, places[i].address, std::nullopt};
    if (i + 1 < places.size()) request.next = places[i + 1].address;
    return place_editor_dialog(window, std::move(request));
  }
  return nullptr;
}

}  // namespace tw
