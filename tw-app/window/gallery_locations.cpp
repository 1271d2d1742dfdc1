/*
 * Decides which folders the Gallery shows, loads their photos into a pane and runs the dialog that
 * edits the list. gallery_rows joins the known folders with the stored ones, and both the loading
 * task and the dialog start from it. The dialog works on its own copy of the rows, kept as data on
 * the window under kDialogKey, and nothing is stored until confirm_gallery_dialog passes the
 * addresses to save_gallery_folders. Signal handlers and late answers hold a weak window reference
 * and look the dialog up again, so they find null once it has closed.
 */
#include "tw-app/window/gallery_locations.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "tw-core/base/handoff.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/folder_view/loader.hpp"
#include "tw-app/gallery/gallery_reader.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

// The state of one open dialog. The position of an entry in rows is also its index in the list
// box, so a change to rows must be followed by rebuild before an index is used again. The widgets
// are held weakly because the dialog's widget tree owns them, so each lock can come back empty.
struct GalleryDialog {
  WeakObject<TwBrowserWindow> window;
  std::vector<GalleryRow> rows;
  WeakObject<TwDialogFrame> frame;
  WeakObject<GtkListBox> list;
  WeakObject<GtkWidget> remove;
};

namespace {

constexpr const char* kDialogKey = "tw-gallery-dialog";
constexpr guint kCheckMs = 400;

std::string base_label(const std::string& address) {
  GFile* file = g_file_new_for_uri(address.c_str());
  gchar* base = g_file_get_basename(file);
  g_object_unref(file);
  std::string out = address;
  if (base != nullptr && *base != '\0' && g_strcmp0(base, "/") != 0) {
    gchar* shown = g_filename_display_name(base);
    out = shown;
    g_free(shown);
  }
  g_free(base);
  return out;
}

// Empty when GIO knows no local path for the address. This only converts the address and does not
// check that anything exists there.
std::optional<std::string> local_path(const std::string& address) {
  GFile* file = g_file_new_for_uri(address.c_str());
  gchar* path = g_file_get_path(file);
  g_object_unref(file);
  if (path == nullptr) return std::nullopt;
  std::string out = path;
  g_free(path);
  return out;
}

std::string shown_path(const std::string& address) {
  if (auto path = local_path(address)) {
    // A path may hold bytes that are not UTF-8, which a GTK label needs, so it is converted for
    // display. The result is for reading and may not open the folder again.
    gchar* shown = g_filename_display_name(path->c_str());
    std::string out = shown;
    g_free(shown);
    return out;
  }
  return address;
}

GtkWidget* row_widget(const GalleryRow& row) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_widget_add_css_class(box, "gallery-location");
  gtk_box_append(GTK_BOX(box), new_glyph_image("Folder", 20));
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_hexpand(texts, TRUE);
  GtkWidget* name = gtk_label_new(row.label.c_str());
  gtk_label_set_xalign(GTK_LABEL(name), 0);
  gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
  gtk_widget_add_css_class(name, "gallery-location-name");
  const std::string path = shown_path(row.address);
  GtkWidget* where = gtk_label_new(path.c_str());
  gtk_label_set_xalign(GTK_LABEL(where), 0);
  gtk_label_set_ellipsize(GTK_LABEL(where), PANGO_ELLIPSIZE_MIDDLE);
  gtk_widget_add_css_class(where, "gallery-location-path");
  gtk_widget_add_css_class(where, "dim-label");
  gtk_box_append(GTK_BOX(texts), name);
  gtk_box_append(GTK_BOX(texts), where);
  gtk_box_append(GTK_BOX(box), texts);
  // The note label is added even when it is empty. A screen reader gets name, path and note as one
  // text, such as "Pictures, /home/a/Pictures, Default save location", and the note is left out of
  // it for rows that are not fixed.
  const std::string note = row.fixed ? translate("Default save location") : std::string();
  GtkWidget* note_label = gtk_label_new(note.c_str());
  gtk_widget_add_css_class(note_label, "gallery-location-note");
  gtk_widget_add_css_class(note_label, "dim-label");
  gtk_box_append(GTK_BOX(box), note_label);
  GtkWidget* item = gtk_list_box_row_new();
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(item), box);
  std::string accessible = row.label + ", " + path;
  if (row.fixed) accessible += ", " + note;
  gtk_accessible_update_property(GTK_ACCESSIBLE(item), GTK_ACCESSIBLE_PROPERTY_LABEL, accessible.c_str(), -1);
  return item;
}

void update_remove(GalleryDialog& dialog) {
  Ref<GtkWidget> remove = dialog.remove.lock();
  if (remove) gtk_widget_set_sensitive(remove.get(), gallery_remove_sensitive(dialog));
}

// Replaces all the list's rows with new widgets in the order of dialog.rows. The selection is lost
// with the old widgets, so callers that want one select again afterwards.
void rebuild(GalleryDialog& dialog) {
  Ref<GtkListBox> list = dialog.list.lock();
  if (!list) return;
  gtk_list_box_remove_all(list.get());
  for (const GalleryRow& row : dialog.rows) gtk_list_box_append(list.get(), row_widget(row));
  update_remove(dialog);
}

void set_error(GalleryDialog& dialog, const std::string& text) {
  if (Ref<TwDialogFrame> frame = dialog.frame.lock()) DialogFrame::of(frame.get()).set_error(text);
}

// Whether the address is a local folder, asked off the main thread with a time limit; a late
// answer counts as no.
void check_local_folder(const std::string& address, std::function<void(bool)> done) {
  // Shared by the timer and the thread task, each holding its own shared_ptr, so it lives until
  // the later of the two lets go. The worker reads only address; answered, done and timeout are
  // used by the callbacks on the main context, which is why they need no lock.
  struct Check {
    std::string address;
    std::function<void(bool)> done;
    bool answered = false;
    guint timeout = 0;
  };
  auto check = std::make_shared<Check>(Check{address, std::move(done)});
  // An address without a local path is answered at once, so done can run before this function
  // returns.
  if (!local_path(address)) return check->done(false);
  auto* held = new std::shared_ptr<Check>(check);
  // Whichever comes first answers. A query that takes 100 ms removes this timer and reports its
  // result; one that takes two seconds finds that the timer said no at 400 ms, and its result is
  // dropped.
  check->timeout = g_timeout_add_full(G_PRIORITY_DEFAULT, kCheckMs, +[](gpointer data) -> gboolean {
    auto& c = *static_cast<std::shared_ptr<Check>*>(data);
    // Returning G_SOURCE_REMOVE ends the source, so its id must not be kept for a later
    // g_source_remove.
    c->timeout = 0;
    if (!c->answered) {
      c->answered = true;
      std::exchange(c->done, nullptr)(false);
    }
    return G_SOURCE_REMOVE;
  }, held, +[](gpointer data) { delete static_cast<std::shared_ptr<Check>*>(data); });
  GTask* task = tw::task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto& c = *static_cast<std::shared_ptr<Check>*>(g_task_get_task_data(G_TASK(result)));
    // With no place given for an error, a failed task reads as false, the same as "not a folder".
    const bool yes = g_task_propagate_boolean(G_TASK(result), nullptr);
    if (c->answered) return;
    c->answered = true;
    if (c->timeout != 0) g_source_remove(std::exchange(c->timeout, 0u));
    // Called and released on the main context: the task's copy of the check may go on the worker.
    std::exchange(c->done, nullptr)(yes);
  }, nullptr);
  g_task_set_task_data(task, new std::shared_ptr<Check>(check), +[](gpointer data) { delete static_cast<std::shared_ptr<Check>*>(data); });
  tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    GFile* file = g_file_new_for_uri((*static_cast<std::shared_ptr<Check>*>(data))->address.c_str());
    // This call may block on a slow disk or mount, hence the worker thread. Without the no-follow
    // flag, a link to a folder counts as a folder.
    const bool folder = g_file_query_file_type(file, G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY;
    g_object_unref(file);
    tw::task_return_boolean(t, folder);
  });
  g_object_unref(task);
}

}  // namespace

// Fixed rows from the known folders come first, then the stored addresses that are not in the list
// yet. A stored address equal to a known folder's therefore appears once, as the fixed row that
// cannot be removed. Without an app context the list is empty, stored folders included.
std::vector<GalleryRow> gallery_rows(BrowserWindow& window) {
  std::vector<GalleryRow> rows;
  TwAppContext* context = window.context();
  if (context == nullptr) return rows;
  for (const KnownFolder& folder : AppContext::of(context).known_folders)
    if (folder.kind == 3) rows.push_back({folder.name, place_path_address(folder.path), true});
  for (const std::string& address : window.preferences_snapshot().gallery_folders)
    if (std::ranges::none_of(rows, [&](const GalleryRow& r) { return r.address == address; }))
      rows.push_back({base_label(address), address, false});
  return rows;
}

std::vector<KnownFolderEntry> gallery_collection_entries(BrowserWindow& window) {
  std::vector<KnownFolderEntry> entries;
  // The rows are a temporary list made for this loop, so their strings can be moved out instead of
  // copied.
  for (GalleryRow& row : gallery_rows(window)) entries.push_back({std::move(row.label), std::move(row.address)});
  return entries;
}

// Passes the addresses of all rows, with the collection chosen in the window, to
// gallery_folders_to_read, which picks the ones to load. If the action is absent or its state is
// not a string, collection is passed on empty.
std::vector<std::string> gallery_sources(BrowserWindow& window) {
  std::vector<std::string> folders;
  for (const GalleryRow& row : gallery_rows(window)) folders.push_back(row.address);
  std::string collection;
  if (GSimpleAction* action = window.simple_action(WindowAction::GalleryCollection))
    if (GVariant* state = g_action_get_state(G_ACTION(action))) {
      // The type is checked first because g_variant_get_string may only be used on a string type.
      // The state came with a reference of its own, which is released below in either case.
      if (g_variant_is_of_type(state, G_VARIANT_TYPE_STRING)) collection = g_variant_get_string(state, nullptr);
      g_variant_unref(state);
    }
  return gallery_folders_to_read(folders, collection);
}

// Prepares a pane for the Gallery: grouping is switched off and photos are sorted by the Taken
// role, newest first. The pane itself is set up whether or not it is the active one.
void show_gallery_in_pane(BrowserWindow& window, TwFolderPane* pane) {
  FolderPane& p = FolderPane::of(pane);
  if (const TabState* tab = window.tabs().active_tab()) p.remember_view_choice(tab->id, "tw:gallery");
  p.set_gallery_location(true);
  p.model().set_grouping(std::nullopt);
  FolderPaneWidget::apply_grouping(pane, false);
  set_pane_sort(pane, SortRequest{.model_sort = true, .column = Column::Name, .role = Role::Taken, .descending = true});
  apply_folder_expanding(window);
  // The action states belong to the whole window and describe its active pane. A Gallery opening
  // in another pane must leave them alone, or the menus would show the wrong sorting.
  if (active_pane(window) != pane) return;
  window.set_action_state(WindowAction::Sort, g_variant_new_string("taken"));
  window.set_action_state(WindowAction::Direction, g_variant_new_string("descending"));
  window.set_action_state(WindowAction::GroupBy, g_variant_new_string("none"));
}

namespace {

class GalleryTask final : public LoadTask {
 public:
  // Lent to deliver_gallery_batch with each batch, and emptied when the listing ends.
  std::vector<Entry> held;
  std::unique_ptr<GalleryRead> read;  // last: it goes first, and nothing of it runs after
};

}  // namespace

std::unique_ptr<LoadTask> start_gallery_task(BrowserWindow& window, TwFolderPane* pane, std::uint64_t generation) {
  auto task = std::make_unique<GalleryTask>();
  // The callbacks need the task's address before the caller owns it. Moving the unique_ptr out on
  // return does not move the task, so self stays valid, and read belongs to the task that self
  // points to.
  GalleryTask* self = task.get();
  // The pane outlives its loading, which owns the task: the callbacks may name it.
  task->read = GalleryRead::start(
      // As the window's panes show them: the stored choice follows the switch a little later.
      gallery_sources(window), !bool_state(window, WindowAction::Hidden),
      [self, pane, generation](std::vector<Entry> batch) {
        // The generation given at the start goes back with each delivery, so that the loading can
        // tell which listing a batch belongs to.
        if (PaneLoading* loading = FolderPane::of(pane).loading())
          loading->deliver_gallery_batch(generation, std::move(batch), self->held);
      },
      [self, pane, generation](ListingResult result) {
        PaneLoading* loading = FolderPane::of(pane).loading();
        if (loading == nullptr) return;
        // Takes the held photos out of the task first; self is not used after this line. On
        // success they are appended before the listing is finished, and on failure they are
        // dropped while the error still reaches finish_gallery_listing.
        std::vector<Entry> held = std::exchange(self->held, {});
        if (result) loading->append_held_gallery_photos(generation, std::move(held));
        loading->finish_gallery_listing(generation, std::move(result));
      });
  return task;
}

// Reloads each pane that shows the Gallery, looking at both sides of a split tab. The panes are
// gathered first, so the tabs are not being walked while load_location runs.
void refresh_gallery(BrowserWindow& window) {
  std::vector<TwFolderPane*> panes;
  for (const auto& tab : window.tabs().tabs())
    for (const TabState* side : {tab.get(), tab->other_side.get()})
      if (side != nullptr && side->history.current().address == "tw:gallery")
        if (TwFolderPane* pane = tab_slot_pane(window, *side)) panes.push_back(pane);
  for (TwFolderPane* pane : panes) FolderPane::of(pane).load_location("tw:gallery", true, false);
}

// The pointer is borrowed and null when no dialog is open. It dies when the dialog closes or is
// opened again, so code that runs later must ask again instead of keeping it.
GalleryDialog* open_gallery_dialog(BrowserWindow& window) {
  return static_cast<GalleryDialog*>(g_object_get_data(G_OBJECT(window.widget()), kDialogKey));
}

const std::vector<GalleryRow>& gallery_dialog_rows(GalleryDialog& dialog) { return dialog.rows; }

// False without a list or a selection, for an index outside rows, and for a fixed row, since known
// folders are not the user's to remove here.
bool gallery_remove_sensitive(GalleryDialog& dialog) {
  Ref<GtkListBox> list = dialog.list.lock();
  GtkListBoxRow* selected = list ? gtk_list_box_get_selected_row(list.get()) : nullptr;
  if (selected == nullptr) return false;
  const int index = gtk_list_box_row_get_index(selected);
  return index >= 0 && std::size_t(index) < dialog.rows.size() && !dialog.rows[std::size_t(index)].fixed;
}

// An index that has no row, such as -1 for an empty list, selects nothing, but the Remove button
// is still brought up to date.
void select_gallery_row(GalleryDialog& dialog, int index) {
  if (Ref<GtkListBox> list = dialog.list.lock())
    if (GtkListBoxRow* row = gtk_list_box_get_row_at_index(list.get(), index)) {
      gtk_list_box_select_row(list.get(), row);
      gtk_widget_grab_focus(GTK_WIDGET(row));
    }
  update_remove(dialog);
}

// The folder check may answer after the dialog has closed, so the callback keeps the weak window
// and not the dialog. A folder already listed changes nothing. The function passed as then is
// called in each of these cases, also when the window is gone.
void add_gallery_folder(GalleryDialog& dialog, const std::string& address, std::function<void()> then) {
  WeakObject<TwBrowserWindow> weak = dialog.window;
  check_local_folder(address, [weak, address, then = std::move(then)](bool folder) {
    Ref<TwBrowserWindow> alive = weak.lock();
    GalleryDialog* d = alive ? open_gallery_dialog(BrowserWindow::of(alive.get())) : nullptr;
    if (d != nullptr) {
      if (!folder) {
        set_error(*d, translate("Only folders on this computer can be added."));
      } else if (std::ranges::none_of(d->rows, [&](const GalleryRow& r) { return r.address == address; })) {
        d->rows.push_back({base_label(address), address, false});
        set_error(*d, "");
        rebuild(*d);
        select_gallery_row(*d, int(d->rows.size()) - 1);
      }
    }
    if (then) then();
  });
}

void remove_selected_gallery_folder(GalleryDialog& dialog) {
  Ref<GtkListBox> list = dialog.list.lock();
  GtkListBoxRow* selected = list ? gtk_list_box_get_selected_row(list.get()) : nullptr;
  if (selected == nullptr) return;
  const int index = gtk_list_box_row_get_index(selected);
  // The same test that greys out the button is repeated here, as this function can also be called
  // without a click.
  if (index < 0 || std::size_t(index) >= dialog.rows.size() || dialog.rows[std::size_t(index)].fixed) return;
  dialog.rows.erase(dialog.rows.begin() + index);
  rebuild(dialog);
  // Selects the row that moved into the gap, or the new last one. Removing index 1 of four rows
  // selects index 1 again, removing index 2 of three selects index 1, and removing the sole row
  // gives -1, which selects nothing.
  select_gallery_row(dialog, std::min(index, int(dialog.rows.size()) - 1));
}

// Writes only the differences, one settings update per folder. With A and B stored and B and C
// wanted, A is switched off, C is switched on and B is not touched. Each update that fails shows
// its own message.
void save_gallery_folders(BrowserWindow& window, const std::vector<std::string>& addresses) {
  // Held by value, so both loops compare with the list as it was before the first update.
  const TextList stored = window.preferences_snapshot().gallery_folders;
  auto change = [&window](std::string address, bool on) {
    update_settings(
        window,
        [address = std::move(address), on](Settings& settings) -> SettingsResult {
          auto done = Settings::set_gallery_folder(settings, address, on);
          if (!done) return std::unexpected(done.error());
          return {};
        },
        [](TwBrowserWindow* alive, const SettingsResult& result) {
          // The window may have closed before the answer arrives, and then a failure is not shown.
          if (alive != nullptr && !result)
            BrowserWindow::of(alive).show_toast(
                translate_format("Could not save Gallery's folders: {error}", {{"error", result.error().display_text()}}));
        },
        true);
  };
  for (const std::string& address : stored)
    if (std::ranges::find(addresses, address) == addresses.end()) change(address, false);
  for (const std::string& address : addresses)
    if (std::ranges::find(stored, address) == stored.end()) change(address, true);
}

void confirm_gallery_dialog(GalleryDialog& dialog) {
  Ref<TwBrowserWindow> alive = dialog.window.lock();
  if (!alive) return;
  std::vector<std::string> addresses;
  // Fixed rows are left out because gallery_rows takes them from the known folders each time, not
  // from the settings.
  for (const GalleryRow& row : dialog.rows)
    if (!row.fixed) addresses.push_back(row.address);
  Ref<TwDialogFrame> frame = dialog.frame.lock();
  save_gallery_folders(BrowserWindow::of(alive.get()), addresses);
  // Closing comes last: the frame's closed handler deletes the dialog state, so dialog must not be
  // used after this.
  if (frame) close_enclosing_dialog(frame.get());
}

// Builds the frame, stores the dialog state on the window, fills the list, connects the handlers
// and then shows the frame. The state must be stored before a handler can run, since each of them
// finds it through open_gallery_dialog.
TwDialogFrame* gallery_folders_dialog(BrowserWindow& window) {
  TwDialogFrame* frame = DialogFrame::create(translate("Gallery Locations"), FrameWidth::Normal);
  DialogFrame& f = DialogFrame::of(frame);
  gtk_widget_add_css_class(GTK_WIDGET(frame), "gallery-locations");
  GtkBox* body = f.body();
  GtkWidget* heading = gtk_label_new(translate("Choose which folders to see in Gallery").c_str());
  gtk_label_set_wrap(GTK_LABEL(heading), TRUE);
  gtk_label_set_xalign(GTK_LABEL(heading), 0);
  g_object_set(heading, "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr);
  gtk_widget_add_css_class(heading, "gallery-locations-heading");
  GtkWidget* text = gtk_label_new(translate("Manage your Gallery by adding or removing folders from locations across your PC. "
                                            "Folders added here will still be stored in their original locations.")
                                      .c_str());
  gtk_label_set_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_xalign(GTK_LABEL(text), 0);
  gtk_widget_add_css_class(text, "gallery-locations-text");
  GtkWidget* caption = gtk_label_new(translate("Gallery locations").c_str());
  gtk_label_set_xalign(GTK_LABEL(caption), 0);
  gtk_widget_add_css_class(caption, "gallery-locations-label");
  GtkWidget* list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_SINGLE);
  gtk_widget_add_css_class(list, "gallery-locations-list");
  gtk_widget_add_css_class(list, "frame");
  // The null ends the list of labelling widgets and the -1 ends the list of relations.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(list), GTK_ACCESSIBLE_RELATION_LABELLED_BY, caption, nullptr, -1);
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  // The list takes its natural height between 140 and 220 pixels and scrolls beyond that.
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 140);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 220);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list);
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_add_css_class(buttons, "gallery-locations-buttons");
  GtkWidget* add = gtk_button_new_with_mnemonic(translate("_Add\u2026").c_str());
  GtkWidget* remove = gtk_button_new_with_mnemonic(translate("_Remove").c_str());
  gtk_widget_add_css_class(add, "bordered");
  gtk_widget_add_css_class(remove, "bordered");
  gtk_widget_set_sensitive(remove, FALSE);
  gtk_box_append(GTK_BOX(buttons), add);
  gtk_box_append(GTK_BOX(buttons), remove);
  for (GtkWidget* w : {heading, text, caption, scroller, buttons}) gtk_box_append(body, w);
  GtkButton* ok = f.add_button(translate("OK"), DialogButtonStyle::Accent);
  f.add_close_button(translate("Cancel"), DialogButtonStyle::Bordered);

  auto* dialog = new GalleryDialog{WeakObject<TwBrowserWindow>(window.widget()), gallery_rows(window),
                                   WeakObject<TwDialogFrame>(frame), WeakObject<GtkListBox>(GTK_LIST_BOX(list)),
                                   WeakObject<GtkWidget>(remove)};
  // The window keeps the state while the dialog is open; opening again replaces it.
  g_object_set_data_full(G_OBJECT(window.widget()), kDialogKey, dialog, +[](gpointer d) { delete static_cast<GalleryDialog*>(d); });
  rebuild(*dialog);
  // Makes a separate weak reference for each connection, which free_weak deletes when that
  // connection goes away. Sharing one would free it more than once.
  auto weak_window = [&window] { return new WeakObject<TwBrowserWindow>(window.widget()); };
  auto free_weak = GClosureNotify(+[](gpointer d, GClosure*) { delete static_cast<WeakObject<TwBrowserWindow>*>(d); });
  g_signal_connect_data(list, "row-selected", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow*, gpointer data) {
    Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
    if (GalleryDialog* d = alive ? open_gallery_dialog(BrowserWindow::of(alive.get())) : nullptr) update_remove(*d);
  }), weak_window(), free_weak, GConnectFlags(0));
  g_signal_connect_data(remove, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
    Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
    if (GalleryDialog* d = alive ? open_gallery_dialog(BrowserWindow::of(alive.get())) : nullptr) remove_selected_gallery_folder(*d);
  }), weak_window(), free_weak, GConnectFlags(0));
  g_signal_connect_data(ok, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
    Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
    if (GalleryDialog* d = alive ? open_gallery_dialog(BrowserWindow::of(alive.get())) : nullptr) confirm_gallery_dialog(*d);
  }), weak_window(), free_weak, GConnectFlags(0));
  g_signal_connect_data(add, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
    Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
    if (!alive) return;
    GtkFileDialog* chooser = gtk_file_dialog_new();
    gtk_file_dialog_set_title(chooser, translate("Add a folder to Gallery").c_str());
    gtk_file_dialog_set_modal(chooser, TRUE);
    gtk_file_dialog_select_folder(chooser, GTK_WINDOW(alive.get()), nullptr, +[](GObject* source, GAsyncResult* result, gpointer d) {
      // Owns the weak reference from here on, so it is freed on the early return too.
      std::unique_ptr<WeakObject<TwBrowserWindow>> owner(static_cast<WeakObject<TwBrowserWindow>*>(d));
      // Null when the user cancels and also when choosing fails; both leave the dialog as it was.
      GFile* folder = gtk_file_dialog_select_folder_finish(GTK_FILE_DIALOG(source), result, nullptr);
      if (folder == nullptr) return;
      gchar* uri = g_file_get_uri(folder);
      g_object_unref(folder);
      if (Ref<TwBrowserWindow> w = owner->lock())
        if (GalleryDialog* dialog = open_gallery_dialog(BrowserWindow::of(w.get()))) add_gallery_folder(*dialog, uri);
      // add_gallery_folder received a std::string made from the text, so the original can go even
      // while the folder check is still running.
      g_free(uri);
    }, new WeakObject<TwBrowserWindow>(alive.get()));
    // The pending request keeps the chooser alive until its callback has run.
    g_object_unref(chooser);
  }), weak_window(), free_weak, GConnectFlags(0));
  // Enter confirms unless a button has the focus (it takes the key itself).
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect_data(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey* c, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
    if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter) return FALSE;
    // Enter with a modifier such as Ctrl or Shift is left to other handlers.
    if (state & GDK_MODIFIER_MASK) return FALSE;
    GtkRoot* root = gtk_widget_get_root(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(c)));
    GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
    if (focus != nullptr && GTK_IS_BUTTON(focus)) return FALSE;
    Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
    GalleryDialog* d = alive ? open_gallery_dialog(BrowserWindow::of(alive.get())) : nullptr;
    if (d == nullptr) return FALSE;
    confirm_gallery_dialog(*d);
    return TRUE;
  }), weak_window(), free_weak, GConnectFlags(0));
  gtk_widget_add_controller(GTK_WIDGET(frame), keys);
  g_signal_connect_data(frame, "closed", G_CALLBACK(+[](TwDialogFrame*, gpointer data) {
    // Setting the data to null runs its delete function, which frees the GalleryDialog. A folder
    // check that answers later then finds no dialog and adds nothing.
    if (Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock())
      g_object_set_data(G_OBJECT(alive.get()), kDialogKey, nullptr);
  }), weak_window(), free_weak, GConnectFlags(0));
  DialogLayer::show_frame(GTK_WINDOW(window.widget()), frame);
  // Focus can only be taken once the frame is in the window. Starting on the list and not on a
  // button lets Enter confirm straight away.
  gtk_widget_grab_focus(list);
  return frame;
}

}  // namespace tw
