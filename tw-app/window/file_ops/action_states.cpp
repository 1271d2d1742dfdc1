#include "tw-app/window/file_ops/action_states.hpp"
#include <array>
#include <utility>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/command_bar/picture_commands.hpp"
#include "tw-app/window/command_bar_state.hpp"
#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-app/window/file_ops/read_only_check.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/gallery_locations.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_pool/pane_join.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

using A = WindowAction;

constexpr A kNew[] = {A::NewFolder,           A::NewLink,           A::NewBitmapImage,
                      A::NewRichTextDocument, A::NewTextDocument,   A::NewCompressedFolder,
                      A::NewOpendocument,     A::NewFromUserTemplate, A::ShowNewMenu};
// In an editable archive folder only a new folder (and the menu that offers it) can be made.
constexpr A kNotInArchive[] = {A::NewLink,         A::NewBitmapImage,      A::NewRichTextDocument,
                               A::NewTextDocument, A::NewCompressedFolder, A::NewOpendocument,
                               A::NewFromUserTemplate};
constexpr A kNewFolderWithSelection[] = {A::NewFolderWithSelection};
constexpr A kCut[] = {A::Cut};
constexpr A kCopy[] = {A::Copy};
constexpr A kPaste[] = {A::Paste};
constexpr A kPasteInto[] = {A::PasteInto};
constexpr A kRename[] = {A::Rename, A::RenameItems, A::BulkRename};
constexpr A kRecycle[] = {A::Trash};
constexpr A kDeletePermanently[] = {A::DeletePermanently};
constexpr A kDuplicate[] = {A::Duplicate};
constexpr A kUndo[] = {A::Undo};
constexpr A kRedo[] = {A::Redo};
constexpr A kRestore[] = {A::Restore};
constexpr A kRestoreAll[] = {A::RestoreAllItems};
constexpr A kEmptyRecycleBin[] = {A::EmptyRecycleBin};
constexpr A kCancelOperation[] = {A::CancelOperation};

constexpr std::array<std::span<const A>, 16> kCommandActions = {
    kNew,     kNewFolderWithSelection, kCut,        kCopy,        kPaste,           kPasteInto,
    kRename,  kRecycle,                kDeletePermanently, kDuplicate, kUndo,        kRedo,
    kRestore, kRestoreAll,             kEmptyRecycleBin,   kCancelOperation};

constexpr const char* kWatchKey = "tw-action-state-watch";

// What the window listens to for its action states; the closures hold the window weakly.
struct Watch {
  TwBrowserWindow* window = nullptr;  // the owner: the watch is its data
  guint idle = 0;
  unsigned updates = 0;
  WeakObject<GtkSelectionModel> selection;
  Connection selection_changed;
  Connection items_changed;
  Connection clipboard_changed;
  Connection journal_changed;
  Connection activated;
  std::vector<Connection> views;
  bool stopped = false;
};

Watch* watch_of(BrowserWindow& window) {
  return static_cast<Watch*>(g_object_get_data(G_OBJECT(window.widget()), kWatchKey));
}

void stop(Watch& watch) {
  if (watch.idle != 0) g_source_remove(watch.idle);
  watch.idle = 0;
  watch.selection_changed.disconnect();
  watch.items_changed.disconnect();
  watch.clipboard_changed.disconnect();
  watch.journal_changed.disconnect();
  watch.activated.disconnect();
  watch.views.clear();
  watch.selection.reset();
  watch.stopped = true;
}

// Every input calls this; the closures only ever hold the window weakly.
std::shared_ptr<WeakObject<TwBrowserWindow>> weak_of(BrowserWindow& window) {
  return std::make_shared<WeakObject<TwBrowserWindow>>(window.widget());
}

void schedule(const std::shared_ptr<WeakObject<TwBrowserWindow>>& weak) {
  if (Ref<TwBrowserWindow> alive = weak->lock()) BrowserWindow::of(alive.get()).schedule_action_state_update();
}

// The selection whose changes count is the one the active pane shows: a new view or a new
// listing brings a new model, and the watch moves to it.
void follow_selection(BrowserWindow& window, Watch& watch) {
  GtkSelectionModel* now = active_selection(window);
  if (watch.selection.lock().get() == now && (now == nullptr || watch.selection_changed.connected())) return;
  watch.selection_changed.disconnect();
  watch.items_changed.disconnect();
  watch.selection = WeakObject<GtkSelectionModel>(now);
  if (now == nullptr) return;
  auto weak = weak_of(window);
  watch.selection_changed =
      connect(now, "selection-changed", [weak](GtkSelectionModel*, guint, guint) { schedule(weak); });
  watch.items_changed = connect(now, "items-changed", [weak](GListModel*, guint, guint, guint) { schedule(weak); });
}

bool in_recycle_bin_root(BrowserWindow& window) { return window.current_location() == "trash:///"; }

// Set as background and the rotations follow the selected pictures, and the bar shows them
// while the selection is pictures (in the gallery, while anything is selected).
void update_picture_commands(BrowserWindow& window) {
  std::vector<SelectedPicture> pictures;
  TwFolderPane* pane = active_pane(window);
  // A pane given back to the pool keeps a stale selection.
  if (pane != nullptr && FolderPane::of(pane).attached())
    for (TwFileItem* item : FolderPane::of(pane).model().selected_items()) {
      const Entry& entry = file_item::entry(item).entry;
      SelectedPicture picture{entry.is_dir, entry.content_type.value_or(std::string()), std::nullopt};
      const bool qualifies = !picture.folder && picture.content_type.starts_with("image/");
      // Only whether there is a path counts here, and a file address always has one: a large
      // selection of photos is not parsed item by item on every change.
      if (qualifies) picture.local_path = entry.uri.starts_with("file:") ? std::optional<std::string>(std::string())
                                                                          : file_item::local_path(item);
      pictures.push_back(std::move(picture));
      // One item that is no picture decides for the rest: the lookups stop there.
      if (!qualifies || !pictures.back().local_path) break;
    }
  const PictureCommands commands =
      picture_commands(pictures, window.current_location() == "tw:gallery", window.serves_file_chooser());
  window.set_action_enabled(A::RotateLeft, commands.rotate_enabled);
  window.set_action_enabled(A::RotateRight, commands.rotate_enabled);
  window.set_action_enabled(A::SetAsBackground, commands.background_enabled);
  if (TwCommandBar* bar = window.parts().command_bar) CommandBar::set_picture_commands_shown(bar, commands.shown);
}

// The gallery's Collection command chooses which of its folders it shows.
void update_collection_menu(BrowserWindow& window) {
  TwCommandBar* bar = window.parts().command_bar;
  if (bar == nullptr) return;
  if (window.current_location() != "tw:gallery") return CommandBar::set_collection_menu(bar, std::nullopt);
  const std::vector<KnownFolderEntry> entries = gallery_collection_entries(window);
  CommandBar::set_collection_menu(bar, collection_menu(entries));
}

}  // namespace

std::span<const WindowAction> command_actions(FileCommand command) {
  return kCommandActions[static_cast<std::size_t>(command)];
}

void update_send_to_actions(BrowserWindow& window, bool has_targets) {
  for (WindowAction action : {A::SendTo, A::SendToDesktop, A::SendToBluetooth, A::SendToPhone, A::CreateShortcut})
    window.set_action_enabled(action, has_targets);
}

std::string delete_command_label(BrowserWindow& window) {
  return translate(in_recycle_bin_root(window) ? "Delete permanently" : "Delete");
}

void BrowserWindow::update_action_states() {
  Watch* watch = watch_of(*this);
  if (watch != nullptr) {
    if (watch->stopped) return;
    if (watch->idle != 0) g_source_remove(watch->idle);
    watch->idle = 0;
    ++watch->updates;
    follow_selection(*this, *watch);
  }
  note_command_address(*this, current_location());
  // One read of the selection serves every rule below.
  std::vector<std::string> selected;
  const FileCommandState state = command_context(*this, &selected);
  const std::size_t jobs = running_job_count(*this);
  for (std::size_t i = 0; i < kCommandActions.size(); ++i) {
    const auto command = static_cast<FileCommand>(i);
    const bool allowed = FileCommandState::allows(FileCommandState::with_jobs(state, command, jobs), command);
    for (WindowAction action : command_actions(command)) set_action_enabled(action, allowed);
  }
  if (state.in_archive && state.archive_editable)
    for (WindowAction action : kNotInArchive) set_action_enabled(action, false);
  // A home page tile is one item.
  update_send_to_actions(*this, state.selected > 0 || current_folder_uri(*this).has_value());
  update_pin_selected_action(*this);
  update_archive_action_states(*this, selected);
  update_picture_commands(*this);
  update_collection_menu(*this);

  TwCommandBar* bar = parts().command_bar;
  if (bar == nullptr) return;
  FileCommandState busy = state;
  busy.running = busy.running || jobs > 0;
  gtk_widget_set_sensitive(GTK_WIDGET(CommandBar::new_menu_button(bar)), FileCommandState::allows(busy, FileCommand::New));
  CommandBar::set_delete_tooltip(bar, delete_command_label(*this));
  CommandBar::set_restore_scope(bar, !in_recycle_bin_root(*this) ? 2 : state.selected > 0 ? 1 : 0);
  update_command_bar(*this, state);
}

void BrowserWindow::schedule_action_state_update() {
  Watch* watch = watch_of(*this);
  // Before the window is built there is nothing to update: the first update comes with the watch.
  if (watch == nullptr) return;
  if (watch->stopped || watch->idle != 0) return;
  // Default priority: before the next redraw, after the rest of the burst that asked.
  watch->idle = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* weak = static_cast<WeakObject<TwBrowserWindow>*>(data);
        if (Ref<TwBrowserWindow> alive = weak->lock()) {
          BrowserWindow& window = BrowserWindow::of(alive.get());
          if (Watch* w = watch_of(window)) w->idle = 0;
          window.update_action_states();
        }
        return G_SOURCE_REMOVE;
      },
      new WeakObject<TwBrowserWindow>(widget()),
      +[](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
}

void BrowserWindow::settle_action_states() {
  Watch* watch = watch_of(*this);
  if (watch == nullptr || watch->stopped) return;
  if (watch->idle != 0 || watch->selection.lock().get() != active_selection(*this)) update_action_states();
}

void watch_action_state_inputs(BrowserWindow& window) {
  if (watch_of(window) != nullptr) g_error("the action state inputs are watched once");
  auto* watch = new Watch;
  watch->window = window.widget();
  g_object_set_data_full(G_OBJECT(window.widget()), kWatchKey, watch, +[](gpointer data) {
    auto* w = static_cast<Watch*>(data);
    stop(*w);
    delete w;
  });
  auto weak = weak_of(window);
  watch->clipboard_changed = connect(gtk_widget_get_clipboard(GTK_WIDGET(window.widget())), "changed",
                                     [weak](GdkClipboard*) { schedule(weak); });
  if (TwAppContext* context = window.context())
    watch->journal_changed = connect(context, "journal-changed", [weak](TwAppContext*) { schedule(weak); });
  // What the clipboard offers is looked at again whenever the window comes to the front.
  watch->activated = connect(window.widget(), "notify::is-active", [weak](TwBrowserWindow* w, GParamSpec*) {
    if (gtk_window_is_active(GTK_WINDOW(w))) schedule(weak);
  });
  // A pane that switches its view (or a test that shows its own) shows another selection.
  wire_every_pane(window, [weak](BrowserWindow& window, TwFolderPane* pane) {
    if (Watch* watch = watch_of(window); watch != nullptr && !watch->stopped)
      watch->views.push_back(connect(FolderPaneWidget::views(pane), "notify::visible-child",
                                     [weak](GtkStack*, GParamSpec*) { schedule(weak); }));
  });
  window.update_action_states();
}

void stop_action_state_inputs(BrowserWindow& window) {
  if (Watch* watch = watch_of(window)) stop(*watch);
}

unsigned action_state_updates(BrowserWindow& window) {
  Watch* watch = watch_of(window);
  return watch != nullptr ? watch->updates : 0;
}

}  // namespace tw
