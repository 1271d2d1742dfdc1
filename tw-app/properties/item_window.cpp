/*
 * Builds the properties window of one file, folder, link or drive and applies what the user
 * changes in it. The window opens at once with its tabs chosen from quick facts; a worker thread
 * then reads the item, and the answer fills the tabs on the main thread. A shared record ties the
 * tabs together, and its location string is shared too, so a rename made through one tab reaches
 * the others. Edits are held in small state objects behind change probes, which say whether
 * something differs and apply it through a callback. After an apply the item is read again as a
 * refresh.
 */
#include "tw-app/properties/item_window.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "tw-app/app_context/file_look.hpp"
#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/picture_guard/photo_facts.hpp"
#include "tw-app/properties/attribute_confirm.hpp"
#include "tw-app/properties/custom_icon.hpp"
#include "tw-app/properties/folder_count.hpp"
#include "tw-app/properties/general_tab.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-app/properties/security_edit.hpp"
#include "tw-app/properties/security_tab.hpp"
#include "tw-app/properties/selection_attributes.hpp"
#include "tw-app/properties/worker_task.hpp"
#include "tw-app/startup_trace/named_thread.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/base/sandbox.hpp"
#include "tw-core/integration/disk_tools.hpp"
#include "tw-core/integration/terminal.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/i18n/plural.hpp"  // trim_white_space
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/permissions/permissions.hpp"
#include "tw-core/properties/hidden_list.hpp"
#include "tw-core/properties/mount_checks.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"
#include "tw-core/versions/snapshot_location.hpp"
#include "tw-core/versions/sources.hpp"
#include "tw-app/properties/versions_panel.hpp"

namespace tw {
namespace {

GtkBox* vertical_page() { return GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6)); }

// Takes the first child until none is left, because removing a child changes the sibling chain a
// plain walk would follow. The box gives up its reference as well, so a raw pointer to a former
// child must not be used afterwards.
void empty_box(GtkBox* box) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box))) gtk_box_remove(box, child);
}

std::optional<std::string> local_path_of(const std::string& location) {
  if (!location.starts_with("file:")) return std::nullopt;
  Ref<GFile> file = adopt(g_file_new_for_uri(location.c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  if (!path) return std::nullopt;
  return std::string(path.get());
}

// Gives the untranslated text; the caller passes it through translate(). The switch has no
// default, so a compiler that warns about unhandled enumerators points at this place when a tab is
// added.
const char* tab_title(PropertiesTab tab) {
  switch (tab) {
    case PropertiesTab::General: return "General";
    case PropertiesTab::Shortcut: return "Shortcut";
    case PropertiesTab::Hardware: return "Hardware";
    case PropertiesTab::Sharing: return "Sharing";
    case PropertiesTab::Security: return "Security";
    case PropertiesTab::Location: return "Location";
    case PropertiesTab::Details: return "Details";
    case PropertiesTab::Versions: return "Previous Versions";
    case PropertiesTab::Customize: return "Customize";
  }
  return "General";
}

// Refuses a location inside a previous version as the sources are now: one may have been
// registered since the window opened. `next` gets the refusal, or none.
void refuse_previous_version(std::shared_ptr<VersionsService> versions, std::vector<std::string> roots,
                             std::string location, std::function<void(std::optional<std::string>)> next) {
  // The check runs on a worker with its own copies of the roots, so the list held by the window
  // stays as it was when the window opened. A refusal is an answer, not an error: next gets the
  // text, or nullopt to go on.
  run_on_worker<std::optional<std::string>>(
      [versions = std::move(versions), roots = std::move(roots), location = std::move(location)]() mutable {
        // Without a versions service, just the roots handed in are checked.
        if (versions)
          for (const std::string& root : SnapshotSources::load(*versions)) roots.push_back(root);
        return previous_version_refusal(roots, location);
      },
      std::move(next));
}

// The General tab's name and Hidden check, and what a rename changes.
struct NameState {
  WeakObject<GtkWindow> window;
  WeakObject<GtkEntry> entry;
  WeakObject<GtkCheckButton> hidden;
  // The same string object the window's record holds. show_new_name writes the new address into
  // it, and the Read-only change and the next read then use that address.
  std::shared_ptr<std::string> location;
  std::optional<std::string> hidden_list;  // the folder's ".hidden", local items only
  // The name the item has now, as far as the window knows. It moves when a rename has succeeded,
  // not while the user types, and is what has_changes compares with.
  std::string name;
  // The end of name that the entry leaves out, such as ".jpg" when "photo.jpg" is shown as
  // "photo"; empty when the whole name is shown. It must be a real ending of name, since its
  // length is subtracted from the name's length, and a longer one would wrap around.
  std::string hidden_suffix;
  // Whether the list names the item, as read at the start or last written. A failed write leaves
  // it alone.
  bool hidden_listed = false;
  bool whole = false;  // a folder or a link to one: shown with its whole name
  bool show_extensions = false;
  bool skip_extension_check = false;
  // May be empty; the probe then reports that the browser window is closed instead of calling it.
  ItemRename rename;
  std::function<void(const std::string& folder)> refresh_folder_later;
  std::vector<std::string> snapshot_roots;
  std::shared_ptr<VersionsService> versions;

  std::string typed() const {
    Ref<GtkEntry> alive = entry.lock();
    // With the entry gone, the part that was shown stands in for the typed text.
    // general_tab_new_name then gives back the current name, so a closed window never looks like a
    // rename.
    return alive ? gtk_editable_get_text(GTK_EDITABLE(alive.get())) : name.substr(0, name.size() - hidden_suffix.size());
  }
  bool hidden_wanted() const {
    Ref<GtkCheckButton> alive = hidden.lock();
    // As in typed(), a missing check counts as unchanged.
    return alive ? gtk_check_button_get_active(alive.get()) : hidden_now();
  }
  bool hidden_now() const { return name.starts_with('.') || hidden_listed; }
  // Without a list, hiding and showing change the leading dot of the name.
  std::string new_name() const {
    std::string out = general_tab_new_name(typed(), name, hidden_suffix);
    const bool wanted = hidden_wanted();
    // With Hidden as it was, the typed name is taken as it is, including a leading dot the user
    // typed or removed.
    if (wanted == hidden_now()) return out;
    // Without a list the dot is the one way to hide: checking Hidden on "notes.txt" gives
    // ".notes.txt". With a list the name stays and apply_listing does the hiding.
    if (wanted && !hidden_list) return "." + out;
    // A dot hides the item whether or not there is a list, so showing it has to take the dots off:
    // ".notes" becomes "notes". For a name of dots alone find_first_not_of gives npos; the min
    // turns that into the length, so substr returns an empty text instead of throwing.
    if (!wanted && name.starts_with('.')) return out.substr(std::min(out.find_first_not_of('.'), out.size()));
    return out;
  }
  bool list_wanted(const std::string& new_name) const {
    // A name with a leading dot is hidden already and needs no line in the list; an empty name
    // cannot have one.
    return hidden_wanted() && !(new_name.empty() || new_name.starts_with('.'));
  }
  bool has_changes() const {
    const std::string wanted = new_name();
    // The second test catches a change that leaves the name alone. Checking Hidden on a local
    // "notes.txt" keeps new_name() at "notes.txt", yet list_wanted is true while hidden_listed is
    // false.
    return wanted != name || (hidden_list && list_wanted(wanted) != hidden_listed);
  }
  // Lists or unlists the current name on a worker (the list is written and flushed to disk);
  // the old name leaves the list first after a rename.
  static void apply_listing(const std::shared_ptr<NameState>& state, const std::string& old_name,
                            std::function<void(ApplyOutcome)> done) {
    // Without a list the leading dot carried the hidden state, and the rename has dealt with that.
    if (!state->hidden_list) return done({});
    // Needs state->name to be the new name already, so after a rename show_new_name must have run.
    const bool wanted = state->list_wanted(state->name);
    const bool drop_old = old_name != state->name && state->hidden_listed;
    // A rename counts as a change even when the wanted state is the same, because the list goes by
    // name. Renaming a listed "a" to "b" takes "a" out and puts "b" in; renaming an unlisted one
    // clears a line that happens to name "b".
    const bool change = old_name != state->name || wanted != state->hidden_listed;
    if (!drop_old && !change) return done({});
    refuse_previous_version(state->versions, state->snapshot_roots, *state->location,
                            [state, old_name, wanted, drop_old, change, done = std::move(done)](
                                std::optional<std::string> refusal) mutable {
                              if (refusal) return done(std::unexpected(*refusal));
                              write_listing(state, old_name, wanted, drop_old, change, std::move(done));
                            });
  }
  static void write_listing(const std::shared_ptr<NameState>& state, const std::string& old_name, bool wanted,
                            bool drop_old, bool change, std::function<void(ApplyOutcome)> done) {
    run_on_worker<std::expected<void, std::string>>(
        [list = *state->hidden_list, old_name, name = state->name, wanted, drop_old, change]() -> std::expected<void, std::string> {
          // A failure to drop the old name ends the work here, before the new name is written. The
          // worker has copies of the list path and both names, so the state object is touched just
          // in the completion.
          if (drop_old)
            if (auto dropped = set_dot_hidden_listing(list, old_name, false); !dropped) return dropped;
          if (!change) return {};
          return set_dot_hidden_listing(list, name, wanted);
        },
        [state, wanted, change, done = std::move(done)](std::expected<void, std::string> written) {
          if (!written)
            return done(std::unexpected(translate_format("The item could not be hidden or shown. {error}", {{"error", written.error()}})));
          if (!change) return done({});
          // Set after the write has succeeded. After a failure has_changes still sees the
          // difference, and the next apply tries again.
          state->hidden_listed = wanted;
          // Asks for the folder's refresh as long as the properties window exists; an item at the
          // top, without a parent, asks for none.
          if (auto parent = parent_location(*state->location); parent && state->refresh_folder_later && state->window.lock())
            state->refresh_folder_later(*parent);
          done({});
        });
  }
  void show_new_name(const std::string& renamed) {
    // The new address is made from the parent and the raw name, so GIO does the escaping: "a b"
    // becomes "a%20b". Without a parent the address stays as it was. A declined rename passes the
    // old name and ends at the same address.
    Ref<GFile> file = adopt(g_file_new_for_uri(location->c_str()));
    if (Ref<GFile> parent = adopt(g_file_get_parent(file.get()))) {
      Ref<GFile> child = adopt(g_file_get_child(parent.get(), renamed.c_str()));
      GLibPtr<char> uri{g_file_get_uri(child.get())};
      *location = uri.get();
    }
    name = renamed;
    const auto suffix = shown_name(name, whole, show_extensions);
    hidden_suffix = suffix ? std::string(*suffix) : std::string();
    const std::string shown = name.substr(0, name.size() - hidden_suffix.size());
    // Setting the text emits "changed" during this call, and its handler updates the Apply button.
    // The name and the suffix must therefore be the new ones by now, or the button would go by the
    // old name.
    if (Ref<GtkEntry> alive = entry.lock()) gtk_editable_set_text(GTK_EDITABLE(alive.get()), shown.c_str());
    if (Ref<GtkWindow> shown_window = window.lock())
      PropertiesWindow::set_title(shown_window.get(), properties_window_title(shown));
  }
};

ChangeProbe name_probe(std::shared_ptr<NameState> state) {
  return ChangeProbe{
      [state] { return state->has_changes(); },
      [state](std::function<void(ApplyOutcome)> done) {
        // Both names are taken down before anything runs in the background; the callbacks below
        // work with these copies and not with what the entry says later.
        const std::string wanted = state->new_name();
        const std::string old_name = state->name;
        // With the name unchanged, just the hidden list can differ, so no rename is asked for.
        if (wanted == old_name) return NameState::apply_listing(state, old_name, std::move(done));
        if (!state->rename) return done(std::unexpected(translate("The window that opened these properties is closed.")));
        Ref<GtkWindow> window = state->window.lock();
        Ref<GtkEntry> entry = state->entry.lock();
        Ref<GtkCheckButton> hidden = state->hidden.lock();
        // The entry and the check are locked while the rename is under way, so the text on screen
        // cannot drift from the name that was sent.
        if (entry) gtk_editable_set_editable(GTK_EDITABLE(entry.get()), FALSE);
        if (hidden) gtk_widget_set_sensitive(GTK_WIDGET(hidden.get()), FALSE);
        state->rename(window.get(), *state->location, old_name, wanted, state->skip_extension_check,
                      [state, wanted, old_name, done = std::move(done)](ItemRenameOutcome outcome) mutable {
                        // Unlocked before the outcome is looked at, so the controls can be used
                        // again after a failure or a refusal by the user as well.
                        if (Ref<GtkEntry> alive = state->entry.lock())
                          gtk_editable_set_editable(GTK_EDITABLE(alive.get()), TRUE);
                        if (Ref<GtkCheckButton> alive = state->hidden.lock())
                          gtk_widget_set_sensitive(GTK_WIDGET(alive.get()), TRUE);
                        // A failure keeps the typed text in the entry, where the user can correct
                        // it.
                        if (outcome.failed) return done(std::unexpected(outcome.text));
                        if (!outcome.renamed) {
                          // Declined: the old name and its Hidden state come back.
                          state->show_new_name(old_name);
                          if (Ref<GtkCheckButton> alive = state->hidden.lock())
                            gtk_check_button_set_active(alive.get(), state->hidden_now());
                          // Declining is not an error: the apply ends as a success with nothing
                          // changed.
                          return done({});
                        }
                        // Must come before apply_listing, which takes the new name from
                        // state->name and the folder from the shared location.
                        state->show_new_name(wanted);
                        // A typed leading dot hides the item too: Hidden shows what the item now is,
                        // or the next apply would take the dot away again.
                        NameState::apply_listing(state, old_name, [state, done = std::move(done)](ApplyOutcome listed) {
                          if (Ref<GtkCheckButton> alive = state->hidden.lock())
                            gtk_check_button_set_active(alive.get(), state->hidden_now());
                          done(std::move(listed));
                        });
                      });
      }};
}

}  // namespace

// The Read-only check: a file's two states, or a folder's cycle through mixed, set and clear
// (a folder's own mode never changes, only the files inside it do).
struct ReadOnlyState {
  WeakObject<GtkWindow> window;
  WeakObject<GtkCheckButton> check;
  std::shared_ptr<std::string> location;
  std::vector<std::string> snapshot_roots;
  std::shared_ptr<VersionsService> versions;
  // Optional. It gives a hold that is kept for as long as the change runs, or an error that stops
  // the change before it starts.
  ItemWriteHold begin_write;
  bool is_folder = false;
  bool initial = false;  // a file's state when read or last applied
  int cycle = 0;         // a folder's position: 0 mixed, 1 set, 2 clear
  // True while the code itself sets the check. The "toggled" handler runs then too, and advance()
  // must not count that as a click.
  bool updating = false;

  bool shown() const {
    Ref<GtkCheckButton> alive = check.lock();
    return alive && gtk_check_button_get_active(alive.get());
  }
  // Gives the state to apply, or nullopt for no change. A folder has a change at positions 1
  // (true) and 2 (false), none at 0. A file has one when the check differs from initial, so
  // checking a writable file and unchecking it again leaves nothing to apply.
  std::optional<bool> wanted() const {
    if (is_folder) return cycle == 0 ? std::nullopt : std::optional<bool>(cycle == 1);
    return shown() == initial ? std::nullopt : std::optional<bool>(shown());
  }
  void show_position(int position) {
    Ref<GtkCheckButton> alive = check.lock();
    if (!alive) return;
    updating = true;
    // Position 0 shows as inconsistent and not active, 1 as active, 2 as neither.
    gtk_check_button_set_inconsistent(alive.get(), position == 0);
    gtk_check_button_set_active(alive.get(), position == 1);
    updating = false;
  }
  // A click on a folder's check moves it on: mixed, set, clear, mixed.
  void advance() {
    // The handler is connected for files as well; there GTK's own toggle is all that is needed.
    if (updating || !is_folder) return;
    // GTK has already flipped the check when this runs, so show_position overrules it. From clear
    // (2) a click turns the check on, but the cycle goes to 0 and the check is shown as mixed and
    // off.
    cycle = (cycle + 1) % 3;
    show_position(cycle);
  }
  // A later read: a file's check follows the item unless the user changed it.
  void follow(bool read_only) {
    // A folder's own mode says nothing about the files inside it, so a later read does not move
    // its check.
    if (is_folder) return;
    // Worked out before initial is replaced, since it compares with the old value. If the user had
    // checked a writable file and the new read says read-only, the check stays on, initial becomes
    // true and no change is left.
    const bool untouched = shown() == initial;
    initial = read_only;
    if (!untouched) return;
    if (Ref<GtkCheckButton> alive = check.lock()) {
      updating = true;
      gtk_check_button_set_active(alive.get(), read_only);
      updating = false;
    }
  }
};

namespace {

void change_read_only(std::shared_ptr<ReadOnlyState> state, bool wanted, AttributeScope scope,
                      std::function<void(ApplyOutcome)> done) {
  // The hold is taken first, so a refusal ends the call before anything is changed. It then moves
  // into the task's callback and lives until the permission change has answered.
  std::shared_ptr<void> hold;
  if (state->begin_write) {
    auto held = state->begin_write();
    if (!held) return done(std::unexpected(held.error()));
    hold = std::move(*held);
  }
  auto finish = [state, wanted, done = std::move(done)](ApplyOutcome outcome) {
    // A failure leaves the state untouched, so the change still counts as pending.
    if (!outcome) return done(std::move(outcome));
    if (!state->is_folder)
      state->initial = wanted;
    else if (state->cycle == (wanted ? 1 : 2)) {
      // The folder's check goes back to mixed if it still stands where it was applied. A click
      // made in the meantime keeps its position: if "set" (1) was applied and the user has moved
      // on to 2, it stays at 2.
      state->cycle = 0;
      state->show_position(0);
    }
    done({});
  };
  // A folder alone has nothing to write, so this succeeds without a task. A file arrives with
  // ThisOnly too and goes on to the change below.
  if (state->is_folder && scope == AttributeScope::ThisOnly) return finish({});
  std::set<std::string> sources(state->snapshot_roots.begin(), state->snapshot_roots.end());
  permissions_task(*state->location,
                   PermissionChange{.mode = ReadOnlyMode{wanted}, .recursive = scope == AttributeScope::WithContents},
                   nullptr, std::move(sources),
                   [hold = std::move(hold), finish = std::move(finish)](PermissionOutcome outcome) mutable {
                     // Released before finish, so the write is over by the time done lets the
                     // caller go on.
                     hold.reset();
                     if (!outcome) return finish(std::unexpected(outcome.error().message()));
                     finish({});
                   });
}

ChangeProbe read_only_probe(std::shared_ptr<ReadOnlyState> state) {
  return ChangeProbe{
      [state] { return state->wanted().has_value(); },
      [state](std::function<void(ApplyOutcome)> done) {
        const std::optional<bool> wanted = state->wanted();
        if (!wanted) return done({});
        // The refusal comes before the question, so the user is not asked about a change that
        // cannot be made.
        refuse_previous_version(
            state->versions, state->snapshot_roots, *state->location,
            [state, wanted, done = std::move(done)](std::optional<std::string> refusal) mutable {
              if (refusal) return done(std::unexpected(*refusal));
              // A file has no contents, so there is no scope to ask about.
              if (!state->is_folder) return change_read_only(state, *wanted, AttributeScope::ThisOnly, std::move(done));
              Ref<GtkWindow> window = state->window.lock();
              // The window may have closed while the worker was checking. The empty text, here and
              // for a cancelled question, means not applied but with no message to give.
              if (!window) return done(std::unexpected(std::string()));
              confirm_attribute_changes(window.get(), *wanted, false,
                                        [state, wanted, done = std::move(done)](AttributeScope scope) mutable {
                                          if (scope == AttributeScope::Cancelled)
                                            return done(std::unexpected(std::string()));
                                          change_read_only(state, *wanted, scope, std::move(done));
                                        });
            });
      }};
}

// Goes by the owner's write bit: 0444 is read-only, 0644 is not, and 0464 is, although the group
// may write. An unknown mode counts as not read-only.
bool read_only_mode(const std::optional<std::uint32_t>& mode) { return mode && (*mode & 0200) == 0; }

void show_drive_content(LocationProperties& record, GtkWindow* window, const ItemFacts& facts, const DriveFacts& drive) {
  PropertiesWindow::set_header_art(window, art_code(ArtKind::PlainDrive));
  empty_box(record.general_page);
  // The drive must allow a new label and the context must have a function to set it. The probe
  // below is added under the same condition, so it can call rename without testing it.
  const bool editable = drive_label_editable(drive) && record.context.rename_volume != nullptr;
  DriveGeneralPage page = build_drive_general(facts, drive, record.context.titles, editable,
                                              external_tool_available(DiskTool::DiskUsage, host_root_prefix(running_in_flatpak())));
  gtk_box_append(record.general_page, page.page);
  if (editable) {
    auto state = std::make_shared<VolumeLabelState>();
    state->location = facts.entry.uri;
    state->window = WeakObject<GtkWindow>(window);
    state->entry = WeakObject<GtkEntry>(page.label_entry);
    state->applied = drive.label;
    state->rename = record.context.rename_volume;
    PropertiesWindow::add_change_probe(window, volume_label_probe(state));
    g_signal_connect_swapped(page.label_entry, "changed", G_CALLBACK(PropertiesWindow::update_apply_button), window);
  }
  // The handler gets its own copy of the address, freed with the connection, because the facts do
  // not outlive the call that shows them. The action belongs to the browser window, so without
  // that window the click does nothing more than log.
  if (page.details != nullptr)
    g_signal_connect_data(page.details, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
                            TwPropertiesWindow* shown = PropertiesWindow::of_widget(GTK_WIDGET(button));
                            GtkWindow* browser = shown != nullptr ? PropertiesWindow::owner_window(GTK_WINDOW(shown)) : nullptr;
                            if (browser == nullptr) return g_debug("Failed to upgrade `window`");
                            gtk_widget_activate_action(GTK_WIDGET(browser), "win.analyse-disk-usage", "s",
                                                       static_cast<const char*>(data));
                          }),
                          g_strdup(facts.entry.uri.c_str()), +[](gpointer data, GClosure*) { g_free(data); },
                          GConnectFlags(0));
  // The page exists when the Hardware tab was offered.
  if (record.hardware_page != nullptr) gtk_box_append(record.hardware_page, build_drive_hardware_rows(drive));
}

// The location is a copy, because a rename may change the shared string on the main thread while
// the worker reads. The record is weak, so a slow read does not keep it alive after the window has
// closed.
struct ReadJob {
  std::string location;
  std::weak_ptr<LocationProperties> record;
  ReadReason reason;
};

}  // namespace

std::string VolumeLabelState::typed() const {
  Ref<GtkEntry> alive = entry.lock();
  // With the entry gone the label counts as unchanged.
  if (!alive) return applied;
  // A label is trimmed of Unicode white space, a no-break or ideographic space too.
  return std::string(trim_white_space(gtk_editable_get_text(GTK_EDITABLE(alive.get()))));
}

ChangeProbe volume_label_probe(std::shared_ptr<VolumeLabelState> state) {
  return ChangeProbe{[state] { return state->typed() != state->applied; },
                     [state](std::function<void(ApplyOutcome)> done) {
                       const std::string label = state->typed();
                       Ref<GtkWindow> shown = state->window.lock();
                       // The browser window must still be open too, as it is the owner this window
                       // was opened from.
                       if (!shown || PropertiesWindow::owner_window(shown.get()) == nullptr)
                         return done(std::unexpected(translate("The window that opened these properties is closed.")));
                       state->rename(state->location, label, [state, label, done = std::move(done)](ApplyOutcome outcome) {
                         // The label that was sent becomes the applied one, not what the entry
                         // holds by now; text typed in the meantime still counts as a change. A
                         // failure leaves applied alone.
                         if (outcome) state->applied = label;
                         done(std::move(outcome));
                       });
                     }};
}

std::vector<PropertiesTab> offered_location_tabs(const LocationTabFacts& f) {
  using T = PropertiesTab;
  // The order here is the order in the window. A plain file gets General, Security, Details and
  // Versions; a local folder with a sharing program gets General, Sharing, Security, Versions and
  // Customize; an ordinary recycle-bin file gets General alone.
  std::vector<T> tabs{T::General};
  if (f.mounted_drive) tabs.push_back(T::Hardware);
  if (f.shortcut) tabs.push_back(T::Shortcut);
  if (f.local_folder && !f.trash_item && f.sharing) tabs.push_back(T::Sharing);
  if (!f.trash_item) tabs.push_back(T::Security);
  if (f.standard_folder) tabs.push_back(T::Location);
  if (!f.is_folder && !f.trash_item) tabs.push_back(T::Details);
  if (!f.trash_item) tabs.push_back(T::Versions);
  // A folder inside a previous version cannot be customized, and a mounted drive needs its own
  // support for it; another local folder needs no such test.
  if (!f.in_snapshot && f.local_folder && !f.trash_item && (!f.mounted_drive || f.drive_customizable))
    tabs.push_back(T::Customize);
  return tabs;
}

std::string first_location_tab(PropertiesTab requested, bool has_shortcut, std::string_view location) {
  // An explicit request for another tab wins. General is also the default, so a shortcut may open
  // on its Shortcut tab instead.
  if (requested != PropertiesTab::General) return properties_tab_page_name(requested);
  if (!has_shortcut) return "general";
  std::string_view base = location;
  while (base.size() > 1 && base.ends_with('/')) base.remove_suffix(1);
  if (const std::size_t slash = base.rfind('/'); slash != std::string_view::npos) base.remove_prefix(slash + 1);
  // Unescaping gives null for a malformed escape such as "%zz", and the raw part is used then. The
  // bytes need not be UTF-8, so they are made valid before the ASCII lowering, which lets
  // ".DESKTOP" match as well.
  GLibPtr<char> unescaped{g_uri_unescape_string(std::string(base).c_str(), nullptr)};
  GLibPtr<char> valid{g_utf8_make_valid(unescaped ? unescaped.get() : std::string(base).c_str(), -1)};
  GLibPtr<char> lower{g_ascii_strdown(valid.get(), -1)};
  const std::string_view name = lower.get();
  // Tested first, so an entry file opens on Shortcut whatever hideable_extension says of its
  // ending. Another name with a known extension opens on General, one without on Shortcut.
  if (name.ends_with(".desktop")) return "shortcut";
  return hideable_extension(name) ? "general" : "shortcut";
}

ShortcutKind shortcut_kind_bounded(const std::string& location, std::chrono::milliseconds wait) {
  // When no answer comes within the wait, the item counts as no shortcut and the window opens
  // without that tab. The look has its own copy of the address, so it does not depend on the
  // caller's string.
  return look_bounded<ShortcutKind>([location] { return shortcut_kind(location); }, wait).value_or(ShortcutKind::None);
}

std::string properties_window_title(std::string_view title) {
  return translate_format("{title} Properties", {{"title", shown_with_visible_controls(title)}});
}

TwPropertiesWindow* show_location_properties(GtkWindow* browser, PropertiesRequest request, PropertiesContext context,
                                             PropertiesTab tab) {
  LocationTabFacts facts;
  facts.is_folder = request.is_folder;
  std::optional<std::string> folder_path;
  const std::optional<std::string> local = local_path_of(request.location);
  // Needs a clear No: a link, or a look without a clear answer, leaves folder_path empty, and the
  // Sharing and Customize tabs are then not offered.
  if (request.is_folder && local && look_is_symlink(*local) == FolderLook::No) folder_path = local;
  const ShortcutKind shortcut = shortcut_kind_bounded(request.location);
  facts.shortcut = shortcut != ShortcutKind::None;
  facts.local_folder = folder_path.has_value();
  // The request's word for a drive is not enough: the folder must be a mount point now. If it is
  // not, it gets the tabs of an ordinary folder.
  facts.mounted_drive = folder_path && request.is_drive && is_mount_point(request.location);
  facts.trash_item = is_top_level_trash_item(request.location);
  facts.sharing = context.share_program.has_value();
  facts.standard_folder = request.standard_folder.has_value() && context.relocation != nullptr;
  facts.in_snapshot =
      is_snapshot_address(context.snapshot_roots, request.location) || is_snapshot_location(request.location);
  facts.drive_customizable = facts.mounted_drive && drive_supports_customizing(request.location);

  std::optional<std::uint32_t> art;
  if (facts.mounted_drive)
    art = art_code(ArtKind::PlainDrive);
  else if (request.is_folder)
    art = art_code(ArtKind::PlainFolder);
  TwPropertiesWindow* self = PropertiesWindow::create(properties_window_title(request.title), art, browser);
  auto* window = GTK_WINDOW(self);
  PropertiesWindow::settle_size(window);
  gtk_widget_set_name(GTK_WIDGET(window), request.location.c_str());
  PropertiesWindow::set_kind(window, request.is_drive ? 1 : 0);

  auto record = std::make_shared<LocationProperties>();
  // show_item gets a plain reference and uses this to hand later callbacks a weak pointer. A
  // strong one would make the record keep itself alive.
  record->weak_self = record;
  record->window = WeakObject<GtkWindow>(window);
  // Two copies on purpose: location follows renames, while shown_location is what the tabs were
  // last told. The handler that runs after an apply compares them.
  record->location = std::make_shared<std::string>(request.location);
  record->shown_location = request.location;
  record->general_page = vertical_page();
  record->security_page = vertical_page();
  // Stands in until the first read, when show_item empties the page.
  gtk_box_append(record->general_page, GTK_WIDGET(new_quiet_label(translate("Reading file properties…"))));

  for (PropertiesTab offered : offered_location_tabs(facts)) {
    const char* name = properties_tab_page_name(offered);
    const std::string title = translate(tab_title(offered));
    GtkWidget* page = nullptr;
    switch (offered) {
      case PropertiesTab::General: page = GTK_WIDGET(record->general_page); break;
      case PropertiesTab::Security: page = GTK_WIDGET(record->security_page); break;
      // The page is made when its tab is offered. A null pointer later tells the code that the tab
      // is not there.
      case PropertiesTab::Hardware: page = GTK_WIDGET(record->hardware_page = vertical_page()); break;
      case PropertiesTab::Customize: page = GTK_WIDGET(record->customize_page = vertical_page()); break;
      case PropertiesTab::Location: {
        // The tab is offered only with a standard folder and a relocation, so the optional holds a
        // value here. The panel adds its own tab, hence the continue, which skips append_tab
        // below.
        TwLocationPanel* panel = LocationPanel::create(*request.standard_folder, context.relocation, context.relocate);
        LocationPanel::append_to(window, panel);
        continue;
      }
      case PropertiesTab::Shortcut: {
        record->shortcut = new_shortcut_page(window);
        record->shortcut.kind = shortcut;
        page = GTK_WIDGET(record->shortcut.page);
        break;
      }
      case PropertiesTab::Sharing: {
        // Both optionals hold values here, because offered_location_tabs asks for a share program
        // and a local folder before it offers this tab.
        SharingPage sharing = build_sharing_tab(*context.share_program, *folder_path);
        record->sharing = sharing.tab;
        page = sharing.page;
        break;
      }
      case PropertiesTab::Details:
        record->details = build_details_tab(context.titles);
        page = GTK_WIDGET(record->details->page);
        break;
      case PropertiesTab::Versions: {
        if (context.versions) {
          TwVersionsPanel* panel =
              VersionsPanel::create(request.location, request.is_folder, context.versions, context.titles,
                                    context.restores_over_original);
          VersionsPanel::start_when_shown(panel);
          record->versions_panel = WeakObject<TwVersionsPanel>(panel);
          PropertiesWindow::add_close_handler(window, [weak = WeakObject<TwVersionsPanel>(panel)] {
            if (Ref<TwVersionsPanel> alive = weak.lock()) VersionsPanel::cancel_lookup(alive.get());
          });
          // Rebuilds the list when the Versions tab is the one being refreshed. The weak pointer
          // lets the handler do nothing once the panel is gone.
          PropertiesWindow::add_refresh_handler(window, [weak = WeakObject<TwVersionsPanel>(panel)](const std::string& shown) {
            if (Ref<TwVersionsPanel> alive = weak.lock(); alive && shown == "versions") VersionsPanel::build(alive.get());
          });
          page = GTK_WIDGET(panel);
          break;
        }
        GtkBox* versions = vertical_page();
        gtk_box_append(versions, GTK_WIDGET(new_quiet_label(translate("There are no previous versions available."))));
        page = GTK_WIDGET(versions);
        break;
      }
      default: page = GTK_WIDGET(vertical_page()); break;
    }
    // "Details" is looked up with a context, since a language may need another word for the tab
    // than for the same word elsewhere.
    PropertiesWindow::append_tab(window, name, offered == PropertiesTab::Details
                                                  ? translate_in_context("properties tab", "Details")
                                                  : title,
                                 page);
  }
  // Such an item can have General as its single tab, and the tab row is shown all the same.
  if (facts.trash_item) PropertiesWindow::show_tabs_always(window);
  PropertiesWindow::select_tab(window, first_location_tab(tab, facts.shortcut, request.location));

  if (record->details) {
    // Media details are read only once the tab has been looked at.
    auto shown = [](const std::shared_ptr<DetailsTab>& details) {
      details->shown = true;
      details->start_media_details_read();
    };
    // The first tab was selected before the handler below is connected, so no signal comes for it.
    // If Details is already in front, its read has to start here.
    if (PropertiesWindow::current_tab_name(window) == "details") shown(record->details);
    g_signal_connect_data(PropertiesWindow::notebook(window), "switch-page",
                          G_CALLBACK(+[](GtkNotebook*, GtkWidget* page, guint, gpointer data) {
                            // The connection owns a weak pointer on the heap, so it does not keep
                            // the details alive; a page switch after they are gone does nothing.
                            auto details = static_cast<std::weak_ptr<DetailsTab>*>(data)->lock();
                            if (!details || page != GTK_WIDGET(details->page)) return;
                            details->shown = true;
                            details->start_media_details_read();
                          }),
                          new std::weak_ptr<DetailsTab>(record->details),
                          +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<DetailsTab>*>(data); },
                          GConnectFlags(0));
    PropertiesWindow::add_close_handler(window, [details = std::weak_ptr<DetailsTab>(record->details)] {
      if (auto alive = details.lock()) alive->stop_helper();
    });
  }
  record->cancellation = Cancellation{adopt(g_cancellable_new())};
  PropertiesWindow::track_cancellable(window, record->cancellation);
  // Moved in after the last use of request and context above, and before the read starts, because
  // show_item takes both from the record.
  record->request = std::move(request);
  record->context = std::move(context);
  start_item_read(record, ReadReason::Initial);
  std::weak_ptr<LocationProperties> weak = record;
  PropertiesWindow::add_after_apply_handler(window, [weak] {
    auto alive = weak.lock();
    if (!alive) return;
    Ref<GtkWindow> shown = alive->window.lock();
    if (!shown) return g_debug("Failed to upgrade `window`");
    // True after a rename. The widget name, the versions panel and the sharing tab hold the
    // address themselves and must be told; code that holds the shared string has the new one
    // already.
    if (*alive->location != alive->shown_location) {
      alive->shown_location = *alive->location;
      gtk_widget_set_name(GTK_WIDGET(shown.get()), alive->shown_location.c_str());
      if (Ref<TwVersionsPanel> panel = alive->versions_panel.lock())
        VersionsPanel::set_location(panel.get(), alive->shown_location);
      if (alive->sharing)
        if (auto path = local_path_of(alive->shown_location)) set_shared_folder_path(alive->sharing, *path);
    }
    // Read again even without a rename, since the mode or other facts may have changed. As a
    // refresh it leaves the General page in place.
    start_item_read(alive, ReadReason::Refresh);
  });
  // The window owns the record until it closes.
  PropertiesWindow::add_close_handler(window, [held = record]() mutable { held.reset(); });
  return self;
}

void start_item_read(const std::shared_ptr<LocationProperties>& record, ReadReason reason) {
  // The task owns the job and deletes it with itself, so the worker and the completion can both
  // use it.
  auto* job = new ReadJob{*record->location, record, reason};
  GTask* task = g_task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* facts = static_cast<std::expected<ItemFacts, std::string>*>(g_task_propagate_pointer(G_TASK(result), nullptr));
    auto* done = static_cast<ReadJob*>(g_task_get_task_data(G_TASK(result)));
    // Propagating hands the result over to this function, so it is deleted on each of the early
    // returns below.
    std::unique_ptr<std::expected<ItemFacts, std::string>> owned(facts);
    if (facts == nullptr) return;
    auto alive = done->record.lock();
    if (!alive) return;
    Ref<GtkWindow> window = alive->window.lock();
    // A window that closed shows nothing more.
    if (!window || PropertiesWindow::closing(window.get())) return;
    show_item(*alive, window.get(), *facts, done->reason);
  }, nullptr);
  g_task_set_task_data(task, job, +[](gpointer data) { delete static_cast<ReadJob*>(data); });
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<ReadJob*>(data);
    // A failed read travels inside the expected, as a result like any other, so its text reaches
    // show_item.
    auto* read = new std::expected<ItemFacts, std::string>(read_item_facts(job->location));
    // A picture's size as it is stored: from its header, else through the picture decoder, so
    // pictures whose header does not say (SVG, TIFF) get theirs too.
    if (*read && !(*read)->entry.is_dir && (*read)->entry.content_type &&
        (*read)->entry.content_type->starts_with("image/"))
      if (auto size = stored_picture_size((*read)->entry.uri, (*read)->entry.content_type))
        (*read)->entry.meta.pixel_size = PixelSize{size->first, size->second};
    // The deleter given here is for a result that is never collected; otherwise the completion
    // deletes it.
    g_task_return_pointer(t, read, +[](gpointer p) { delete static_cast<std::expected<ItemFacts, std::string>*>(p); });
  });
  // GTask holds its own reference until it has finished, so this one can go now.
  g_object_unref(task);
}

void show_item(LocationProperties& record, GtkWindow* window, const std::expected<ItemFacts, std::string>& result,
               ReadReason reason) {
  if (!result) {
    // A refresh that fails keeps what is on screen, and with it the user's unapplied edits. A
    // failed first read has nothing to keep and shows its error.
    if (reason == ReadReason::Refresh) return;
    empty_box(record.general_page);
    gtk_box_append(record.general_page, GTK_WIDGET(new_note_label(result.error())));
    empty_box(record.security_page);
    gtk_box_append(record.security_page, GTK_WIDGET(new_quiet_label(translate("Metadata could not be read."))));
    return;
  }
  const ItemFacts& facts = *result;
  // Security follows every read: a permission change shows at once.
  if (record.security_page != nullptr) {
    // A copy, so the default dialogs filled in below do not end up in the record's context.
    SecurityActions actions = record.context.security;
    // The dialogs apply through the same checks and read the item again afterwards.
    const SecurityApplyContext apply{record.context.snapshot_roots, record.context.begin_write,
                                     [weak = record.weak_self] {
                                       if (auto alive = weak.lock()) start_item_read(alive, ReadReason::Refresh);
                                     }};
    if (!actions.edit)
      actions.edit = [apply](GtkWindow* parent, const SecurityFacts& shown, Principal p) {
        show_edit_permissions(parent, shown, apply, p);
      };
    if (!actions.advanced)
      actions.advanced = [apply](GtkWindow* parent, const SecurityFacts& shown) {
        show_advanced_security(parent, shown, apply);
      };
    build_security_tab(record.security_page,
                       security_facts_from(facts, facts.entry.name, location_title(record.context.titles, facts.entry.uri),
                                           item_can_change_permissions(facts, record.context.snapshot_roots,
                                                                       current_login_name())),
                       std::move(actions));
  }
  if (record.shortcut.page != nullptr) {
    // A link's target changes by making the link again beside it; an entry file is written.
    const bool can_change = facts.link_target ? facts.entry.can_rename != false : facts.can_write != false;
    build_shortcut_tab(record.shortcut, window, facts,
                       can_change && !item_in_snapshot(facts, record.context.snapshot_roots),
                       record.context.show_in_folder);
  }
  if (record.details) record.details->show_item(facts);
  if (reason == ReadReason::Initial && record.customize_page != nullptr)
    (void)build_customize_tab(window, record.customize_page, record.location, facts, record.context);
  // A refresh stops here. What follows adds change probes and signal handlers and builds the
  // General page, and must run once per window: a second run would add the probes again and throw
  // away what the user has typed.
  if (reason == ReadReason::Refresh) {
    if (record.read_only) {
      record.read_only->follow(read_only_mode(facts.mode));
      PropertiesWindow::update_apply_button(window);
    }
    return;
  }
  // Both are needed: a folder that is a mount point but was not opened as a drive gets the General
  // page of a folder.
  if (facts.drive && record.request.is_drive) return show_drive_content(record, window, facts, *facts.drive);
  GeneralTabFlags flags;
  const bool in_snapshot = item_in_snapshot(facts, record.context.snapshot_roots);
  flags.can_rename = item_can_rename(facts, record.context.snapshot_roots, record.request.standard_folder.has_value());
  flags.can_change_read_only =
      item_can_change_permissions(facts, record.context.snapshot_roots, current_login_name());
  // The application can be changed for a file that is neither in a previous version nor an item at
  // the top of the recycle bin.
  flags.can_change_app = !in_snapshot && !facts.entry.is_dir && !is_top_level_trash_item(facts.entry.uri);
  PropertiesWindow::set_header_art(window,
                                   apply_file_icon_override(facts.entry.name, item_art_code(art_for_entry(facts.entry))));
  empty_box(record.general_page);
  GeneralTabPage general = build_general_tab(facts, record.context.titles, record.context.show_extensions, flags);
  gtk_box_append(record.general_page, general.page);
  if (record.context.name_balloon) record.context.name_balloon(GTK_WIDGET(general.name_entry));
  if (general.size != nullptr) {
    const CountLabels labels{general.size, general.size_on_disk, general.contains};
    // A folder at an SMB address is not counted here; its labels get empty totals at once.
    // Otherwise the count starts from trash_target when there is one, and stops through the
    // cancellable the window tracks.
    if (is_smb_server_address(facts.entry.uri))
      show_count_totals(labels, CountTotals{});
    else
      start_folder_count({facts.trash_target.value_or(facts.entry.uri)}, CountTotals{}, labels, record.cancellation);
  }
  // Read-only applies first: when it fails, the name and Hidden stay as they are.
  if (flags.can_change_read_only) {
    auto state = std::make_shared<ReadOnlyState>();
    state->window = WeakObject<GtkWindow>(window);
    state->check = WeakObject<GtkCheckButton>(general.read_only);
    state->location = record.location;
    state->snapshot_roots = record.context.snapshot_roots;
    state->versions = record.context.versions;
    state->begin_write = record.context.begin_write;
    state->is_folder = facts.entry.is_dir;
    state->initial = read_only_mode(facts.mode);
    // Kept in the record too, so that a refresh can bring the check in line with the item.
    record.read_only = state;
    gtk_widget_set_sensitive(GTK_WIDGET(general.read_only), TRUE);
    PropertiesWindow::add_change_probe(window, read_only_probe(state));
    // advance() runs before the button is updated, because a folder's change is read from the
    // cycle and not from the check.
    g_signal_connect_data(general.read_only, "toggled", G_CALLBACK(+[](GtkCheckButton* check, gpointer data) {
                            (*static_cast<std::shared_ptr<ReadOnlyState>*>(data))->advance();
                            if (TwPropertiesWindow* shown = PropertiesWindow::of_widget(GTK_WIDGET(check)))
                              PropertiesWindow::update_apply_button(GTK_WINDOW(shown));
                          }),
                          new std::shared_ptr<ReadOnlyState>(state),
                          +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<ReadOnlyState>*>(data); },
                          GConnectFlags(0));
  }
  if (general.volume_properties != nullptr && record.context.show_properties) {
    gtk_widget_set_sensitive(GTK_WIDGET(general.volume_properties), TRUE);
    struct Volume {
      PropertiesOpener open;
      std::shared_ptr<std::string> location;
      WeakObject<GtkLabel> title;
    };
    g_signal_connect_data(general.volume_properties, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                            auto* v = static_cast<Volume*>(data);
                            Ref<GtkLabel> title = v->title.lock();
                            PropertiesRequest request;
                            // Read at the click from the shared string, so after a rename the
                            // volume opens at the new address.
                            request.location = *v->location;
                            request.title = title ? gtk_label_get_text(title.get()) : "";
                            request.is_folder = true;
                            request.is_drive = true;
                            v->open(std::move(request), PropertiesTab::General);
                          }),
                          new Volume{record.context.show_properties, record.location,
                                     WeakObject<GtkLabel>(general.volume_label)},
                          +[](gpointer data, GClosure*) { delete static_cast<Volume*>(data); }, GConnectFlags(0));
  }
  if (general.app_name != nullptr && facts.entry.content_type) {
    // Another program may change the default app: look again whenever the window comes back.
    struct Follow {
      std::string content_type;
      WeakObject<GtkLabel> label;
    };
    g_signal_connect_data(window, "notify::is-active", G_CALLBACK(+[](GtkWindow* shown, GParamSpec*, gpointer data) {
                            // The property changes when the window loses the focus as well; that
                            // half is ignored.
                            if (!gtk_window_is_active(shown)) return;
                            auto* follow = static_cast<Follow*>(data);
                            Ref<GtkLabel> label = follow->label.lock();
                            if (!label) return;
                            Ref<GAppInfo> app = adopt(g_app_info_get_default_for_type(follow->content_type.c_str(), FALSE));
                            // With no default application left, the row keeps the last one it
                            // showed.
                            if (!app) return;
                            gtk_label_set_text(label.get(), g_app_info_get_display_name(app.get()));
                            // The icon is found as the widget just before the label, so the row
                            // must keep that order. If something else stands there, the name is
                            // still updated and the icon is left as it is.
                            GtkWidget* before = gtk_widget_get_prev_sibling(GTK_WIDGET(label.get()));
                            if (before == nullptr || !GTK_IS_IMAGE(before)) return;
                            std::optional<std::string> icon;
                            if (GIcon* gicon = g_app_info_get_icon(app.get())) {
                              // An icon that cannot be written as text gives null. The optional
                              // stays empty then, and the image falls back to the program icon.
                              GLibPtr<char> text{g_icon_to_string(gicon)};
                              if (text) icon = text.get();
                            }
                            show_default_app_icon(GTK_IMAGE(before), true, icon);
                          }),
                          new Follow{*facts.entry.content_type, WeakObject<GtkLabel>(general.app_name)},
                          +[](gpointer data, GClosure*) { delete static_cast<Follow*>(data); }, GConnectFlags(0));
  }
  if (general.change_app != nullptr) {
    // The same condition guards the handler, so choose is never empty when the button is clicked.
    const bool can_change = flags.can_change_app && record.context.choose_default_app != nullptr;
    gtk_widget_set_sensitive(GTK_WIDGET(general.change_app), can_change);
    if (can_change) {
      struct Change {
        DefaultAppChooser choose;
        std::shared_ptr<std::string> location;
        WeakObject<GtkLabel> target;
      };
      auto* change = new Change{record.context.choose_default_app, record.location, WeakObject<GtkLabel>(general.app_name)};
      g_signal_connect_data(general.change_app, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
                              auto* c = static_cast<Change*>(data);
                              TwPropertiesWindow* shown = PropertiesWindow::of_widget(GTK_WIDGET(button));
                              Ref<GtkLabel> target = c->target.lock();
                              // Without the label there is nothing to show the choice in, so the
                              // chooser is not opened.
                              if (shown == nullptr || !target) return g_debug("Failed to upgrade `window`");
                              c->choose(GTK_WINDOW(shown), *c->location, target.get());
                            }),
                            change, +[](gpointer data, GClosure*) { delete static_cast<Change*>(data); },
                            GConnectFlags(0));
    }
  }
  if (flags.can_rename) {
    auto state = std::make_shared<NameState>();
    state->window = WeakObject<GtkWindow>(window);
    state->entry = WeakObject<GtkEntry>(general.name_entry);
    state->location = record.location;
    state->name = facts.entry.name;
    state->whole = facts.entry.is_dir || facts.links_to_folder;
    state->show_extensions = record.context.show_extensions;
    // The entry leaves out this ending. Folders, links to folders and links shown as shortcuts are
    // passed as whole names.
    const auto suffix = shown_name(state->name, state->whole || link_shown_as_shortcut(facts.entry), state->show_extensions);
    state->hidden_suffix = suffix ? std::string(*suffix) : std::string();
    // Also set for a link whose own name has no known extension, where a new ending does not
    // change what the link is.
    state->skip_extension_check = state->whole || (facts.entry.is_symlink && !hideable_extension(facts.entry.name));
    state->rename = record.context.rename;
    state->refresh_folder_later = record.context.refresh_folder_later;
    state->snapshot_roots = record.context.snapshot_roots;
    state->versions = record.context.versions;
    state->hidden = WeakObject<GtkCheckButton>(general.hidden);
    state->hidden_list = dot_hidden_file_of(facts.entry.uri);
    // The list is read bounded and without blocking on anything but a plain file.
    state->hidden_listed = state->hidden_list && is_listed_in_dot_hidden(state->hidden_list->c_str(), state->name);
    // Set before "toggled" is connected below, so showing the starting state does not run the
    // handler.
    gtk_check_button_set_active(general.hidden, state->hidden_now());
    gtk_widget_set_sensitive(GTK_WIDGET(general.hidden), TRUE);
    // Added after the Read-only probe, which is what gives the order of applying described above.
    PropertiesWindow::add_change_probe(window, name_probe(state));
    g_signal_connect_swapped(general.name_entry, "changed", G_CALLBACK(PropertiesWindow::update_apply_button), window);
    g_signal_connect_swapped(general.hidden, "toggled", G_CALLBACK(PropertiesWindow::update_apply_button), window);
  }
}

}  // namespace tw
