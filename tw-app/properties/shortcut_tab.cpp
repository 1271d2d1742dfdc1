/*
 * Turns a shortcut file into an editable page and writes the edits back. new_shortcut_page
 * registers one change probe on a shared state; build_shortcut_tab reads the file within a time
 * limit, rebuilds the widgets, refreshes that state and starts an asynchronous look at the target.
 * When the probe is asked to apply, save_shortcut collects the entry texts, hands them to a worker
 * and answers through a callback. The state's last known values are the baseline for spotting
 * changes, so a read and a successful save both update them.
 */
#include "tw-app/properties/shortcut_tab.hpp"

#include <gio/gio.h>

#include <set>
#include <utility>

#include "tw-app/app_context/file_look.hpp"
#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/properties/access_keys.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-app/properties/worker_task.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/plural.hpp"  // trim_white_space

namespace tw {

// Shared by the probe callbacks, a running save and a target lookup, so it can outlive the
// widgets. That is why the entries are held weakly: a rebuild removes them and stores new ones
// here.
struct ShortcutTabState {
  std::string path;
  // The baseline for has_changes: the values last read or, after a successful save, the ones
  // written.
  ShortcutValues read;
  WeakObject<GtkWindow> window;
  WeakObject<GtkEntry> target, start_in, comment;
  std::function<void(const std::string& target)> show_in_folder;
  // Stays false until the first complete build; until then the probe reports no change and a save
  // succeeds without writing.
  bool loaded = false;

  // Once the entry is gone the fallback stands in for its text. Callers pass the baseline value,
  // so a destroyed entry counts as unchanged.
  static std::string trimmed_text(const WeakObject<GtkEntry>& weak, const std::string& fallback) {
    Ref<GtkEntry> entry = weak.lock();
    return trimmed(entry ? gtk_editable_get_text(GTK_EDITABLE(entry.get())) : fallback);
  }
  static std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }
  // Both sides are trimmed, so outer white space is not an edit: "/srv/a " against a baseline of
  // "/srv/a" gives false. Start folder and comment count only while their rows exist, which
  // depends on the kind of shortcut.
  bool has_changes() const {
    if (!loaded) return false;
    if (trimmed_text(target, read.target) != trimmed(read.target)) return true;
    if (start_in.lock() && trimmed_text(start_in, read.start_in) != trimmed(read.start_in)) return true;
    return comment.lock() && trimmed_text(comment, read.comment) != trimmed(read.comment);
  }
};

namespace {

// How long a save may run before the user gets an error; the worker itself is not stopped.
constexpr guint kSaveLimitMs = 10'000;
// The longest a build waits for the shortcut's values before it gives up and keeps the present
// page.
constexpr std::chrono::milliseconds kShortcutReadWait{400};

// Files with a save running: a second save of one waits for the first instead of racing it.
std::set<std::string>& saves_running() {
  // Shared by every properties page in the process, so two windows on one file see each other's
  // save. It is touched when a save starts and when it completes, not inside the worker's own
  // function.
  static std::set<std::string> running;
  return running;
}

// None when the URI has no local path, in which case the tab is not built.
std::optional<std::string> local_path(const std::string& uri) {
  Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  if (!path) return std::nullopt;
  return std::string(path.get());
}

GtkEntry* new_entry_row(PropertiesRows& rows, std::string_view caption, gunichar key, const std::string& text,
                        bool editable) {
  GtkEntry* entry = GTK_ENTRY(gtk_entry_new());
  gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
  gtk_widget_set_hexpand(GTK_WIDGET(entry), TRUE);
  gtk_editable_set_editable(GTK_EDITABLE(entry), editable);
  // Enter in the field activates the window's default widget.
  gtk_entry_set_activates_default(entry, TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(entry), "properties-field");
  GtkLabel* label = new_field_caption(rows, caption, GTK_WIDGET(entry));
  // The caption is read back from the label and set again with the access key marked; the mnemonic
  // widget set below is what makes that key focus the entry.
  gtk_label_set_text_with_mnemonic(label, mnemonic_text_for_key(gtk_label_get_text(label), key).c_str());
  gtk_label_set_yalign(label, 0.5);
  gtk_label_set_mnemonic_widget(label, GTK_WIDGET(entry));
  return entry;
}

// Answers through `done` in each case: at once for an empty target or a file already being saved,
// otherwise when the worker or the timer finishes first.
void save_shortcut(std::shared_ptr<ShortcutTabState> state, std::function<void(ApplyOutcome)> done) {
  const std::string target = ShortcutTabState::trimmed_text(state->target, state->read.target);
  if (target.empty()) return done(std::unexpected(translate("Type the target the shortcut opens.")));
  // A second save is refused, not queued. The path stays in the set until the worker returns, so a
  // retry after the time limit fails at once while the first write is still pending.
  if (saves_running().contains(state->path))
    return done(std::unexpected(translate("The shortcut could not be saved because its location isn't responding.")));
  // A snapshot that the worker gets by copy, so typing during the save cannot alter what is
  // written. The shown_ fields carry the baseline next to the new text, and start folder and
  // comment stay unset when the page has no such row.
  ShortcutEdit edit;
  edit.path = state->path;
  edit.kind = state->read.kind;
  edit.target = target;
  edit.shown_target = state->read.target;
  if (state->start_in.lock()) edit.start_in = ShortcutTabState::trimmed_text(state->start_in, state->read.start_in);
  edit.shown_start_in = state->read.start_in;
  if (state->comment.lock()) edit.comment = ShortcutTabState::trimmed_text(state->comment, state->read.comment);
  edit.shown_comment = state->read.comment;
  saves_running().insert(state->path);
  // Whichever ends first answers: the save or the time limit.
  struct Race {
    std::function<void(ApplyOutcome)> done;
    guint timer = 0;
  };
  // Owned jointly by the timer and the worker's completion. Each takes `done` by exchanging it for
  // null, so the later one finds nothing to call and the caller is answered once.
  auto race = std::make_shared<Race>();
  race->done = std::move(done);
  race->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kSaveLimitMs, +[](gpointer data) -> gboolean {
    auto& r = *static_cast<std::shared_ptr<Race>*>(data);
    // Returning G_SOURCE_REMOVE ends this source, so its id is cleared first; otherwise the
    // completion would try to remove a source that no longer exists.
    r->timer = 0;
    if (auto finish = std::exchange(r->done, nullptr))
      finish(std::unexpected(translate("The shortcut could not be saved because its location isn't responding.")));
    return G_SOURCE_REMOVE;
  }, new std::shared_ptr<Race>(race), +[](gpointer d) { delete static_cast<std::shared_ptr<Race>*>(d); });
  // An empty result means success, a string is the error to show. The completion holds the state,
  // so the baseline can be updated even after the page is gone.
  run_on_worker<std::optional<std::string>>(
      [edit] { return apply_shortcut_changes(edit); },
      [race, state, edit](std::optional<std::string> result) {
        saves_running().erase(edit.path);
        // What was saved is what the page now holds: the read that follows may rebuild it.
        if (!result) {
          // Runs before `finish` and also after a timeout already reported an error, because the
          // file has changed either way. It takes the saved text, not the entry's: with "a" read,
          // "b" saved and "c" typed meanwhile, the baseline becomes "b" and "c" is still a change.
          state->read.target = edit.target;
          if (edit.start_in) state->read.start_in = *edit.start_in;
          if (edit.comment) state->read.comment = *edit.comment;
        }
        // Not zero means the timer has not fired yet; removing it also frees its share of the
        // race.
        if (race->timer != 0) g_source_remove(std::exchange(race->timer, 0));
        auto finish = std::exchange(race->done, nullptr);
        if (!finish) return;
        if (result) return finish(std::unexpected(*result));
        finish({});
      });
}

// Needs read.target_path to be set. Fills in the type and folder and enables the button only when
// the target answers; until then both labels stay empty.
void look_up_target(std::shared_ptr<ShortcutTabState> state, WeakObject<GtkLabel> type, WeakObject<GtkLabel> location,
                    WeakObject<GtkButton> open, std::string folder_text) {
  Ref<GFile> file = adopt(g_file_new_for_path(state->read.target_path->c_str()));
  // Carries the arguments across the asynchronous query. The widgets are weak because the page may
  // be rebuilt or closed before the answer comes.
  struct Look {
    std::shared_ptr<ShortcutTabState> state;
    WeakObject<GtkLabel> type, location;
    WeakObject<GtkButton> open;
    std::string folder_text;
  };
  g_file_query_info_async(file.get(), kItemFactsAttributes, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
                          +[](GObject* source, GAsyncResult* res, gpointer data) {
                            // Takes ownership first, so each early return below frees the request.
                            std::unique_ptr<Look> look(static_cast<Look*>(data));
                            Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), res, nullptr));
                            // A missing type label means this page was replaced or closed, so the
                            // answer is dropped.
                            Ref<GtkLabel> type = look->type.lock();
                            if (!type) return;
                            // Any query error ends here, with the location left empty and the
                            // button off.
                            if (!info) return gtk_label_set_text(type.get(), translate("The target cannot be found.").c_str());
                            const std::string label = look->state->read.kind == ShortcutKind::Application
                                                          ? translate("Application")
                                                          : Entry::from_file_info(G_FILE(source), info.get()).type_label;
                            gtk_label_set_text(type.get(), label.c_str());
                            if (Ref<GtkLabel> where = look->location.lock())
                              gtk_label_set_text(where.get(), look->folder_text.c_str());
                            Ref<GtkButton> open = look->open.lock();
                            if (!open || !look->state->show_in_folder) return;
                            GLibPtr<char> target{g_file_get_uri(G_FILE(source))};
                            // The button owns this copy of the URI and frees it with itself. It is
                            // stored before the button turns sensitive, so a click finds it.
                            g_object_set_data_full(G_OBJECT(open.get()), "tw-target", g_strdup(target.get()), g_free);
                            gtk_widget_set_sensitive(GTK_WIDGET(open.get()), TRUE);
                          },
                          new Look{std::move(state), std::move(type), std::move(location), std::move(open),
                                   std::move(folder_text)});
}

}  // namespace

std::optional<ShortcutValues> read_shortcut_values(const std::string& path, const std::optional<std::string>& link_target) {
  Ref<GFile> file = adopt(g_file_new_for_path(path.c_str()));
  GLibPtr<char> uri{g_file_get_uri(file.get())};
  ShortcutValues values;
  values.kind = shortcut_kind(uri.get());
  if (values.kind == ShortcutKind::None) return std::nullopt;
  if (values.kind == ShortcutKind::SymbolicLink) {
    // A target the caller already knows saves reading the link; an absent or empty one makes the
    // link itself be read.
    std::string target = link_target.value_or("");
    if (target.empty()) {
      GLibPtr<char> read{g_file_read_link(path.c_str(), nullptr)};
      if (!read) return std::nullopt;
      // Link targets are raw bytes, while GTK text must be valid UTF-8.
      GLibPtr<char> valid{g_utf8_make_valid(read.get(), -1)};
      target = valid.get();
    }
    values.target = target;
    if (g_path_is_absolute(target.c_str())) {
      values.target_path = target;
    } else {
      // A relative target counts from the link's own folder: "/srv/links/report" pointing to
      // "../docs/a.txt" gives "/srv/links/../docs/a.txt". The ".." stays in.
      GLibPtr<char> folder{g_path_get_dirname(path.c_str())};
      GLibPtr<char> joined{g_build_filename(folder.get(), target.c_str(), nullptr)};
      values.target_path = joined.get();
    }
    return values;
  }
  auto fields = read_launcher_fields(path, values.kind);
  if (!fields) return std::nullopt;
  values.target = fields->target;
  values.start_in = fields->start_in;
  values.comment = fields->comment;
  // Only an application has a local program to look up; for other launcher kinds target_path stays
  // empty and the page starts no lookup.
  if (values.kind == ShortcutKind::Application) values.target_path = fields->program;
  return values;
}

// Resolves "." and ".." by text alone, without touching the disk: "/srv/links/../docs/a.txt" has
// the folder "/srv/links/../docs", which becomes "/srv/docs" and gives "docs". "/a.txt" gives "/".
std::string target_folder_text(std::string_view target_path) {
  GLibPtr<char> folder{g_path_get_dirname(std::string(target_path).c_str())};
  GLibPtr<char> canonical{g_canonicalize_filename(folder.get(), "/")};
  GLibPtr<char> base{g_path_get_basename(canonical.get())};
  const std::string_view name = base.get();
  if (name.empty() || name == "/" || name == ".") return "/";
  GLibPtr<char> valid{g_utf8_make_valid(base.get(), -1)};
  return valid.get();
}

ShortcutPage new_shortcut_page(GtkWindow* window) {
  ShortcutPage page{GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6)), std::make_shared<ShortcutTabState>()};
  page.state->window = WeakObject<GtkWindow>(window);
  // Both callbacks share the state and not any widget, so this one registration keeps working
  // through every rebuild.
  PropertiesWindow::add_change_probe(window, ChangeProbe{[state = page.state] { return state->has_changes(); },
                                                         [state = page.state](std::function<void(ApplyOutcome)> done) {
                                                           if (!state->loaded) return done({});
                                                           save_shortcut(state, std::move(done));
                                                         }});
  return page;
}

void build_shortcut_tab(const ShortcutPage& page, GtkWindow* window, const ItemFacts& facts, bool editable,
                        std::function<void(const std::string& target)> show_in_folder) {
  const std::optional<std::string> p = local_path(facts.entry.uri);
  if (!p) return;
  // A location that does not answer in time leaves the page as it is.
  std::optional<ShortcutValues> read =
      look_bounded<std::optional<ShortcutValues>>(
          [path = *p, link = facts.link_target] { return read_shortcut_values(path, link); }, kShortcutReadWait)
          .value_or(std::nullopt);
  // A timeout, an unreadable shortcut and a closing window all stop here, before any widget is
  // removed, so the old page stays whole.
  if (PropertiesWindow::closing(window) || !read) return;
  // A read after a failed save keeps what the user typed.
  if (page.state->has_changes()) return;
  // From here the rebuild runs to its end. Removing the children takes the old entries away, so
  // the state's weak references must be set anew below.
  const ShortcutValues& values = *read;
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(page.page))) gtk_box_remove(page.page, child);
  GtkBox* header = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_widget_add_css_class(GTK_WIDGET(header), "properties-header");
  TwArtImage* icon = ArtImage::create();
  ArtImage::set_art(icon, apply_file_icon_override(facts.entry.name, item_art_code(art_for_entry(facts.entry))), 32);
  gtk_box_append(header, GTK_WIDGET(icon));
  GtkLabel* name = GTK_LABEL(gtk_label_new(facts.entry.name.c_str()));
  gtk_label_set_xalign(name, 0);
  gtk_widget_set_hexpand(GTK_WIDGET(name), TRUE);
  gtk_label_set_ellipsize(name, PANGO_ELLIPSIZE_END);
  gtk_label_set_selectable(name, TRUE);
  gtk_box_append(header, GTK_WIDGET(name));
  gtk_box_append(page.page, GTK_WIDGET(header));
  gtk_box_append(page.page, new_properties_divider());
  PropertiesRows about = new_properties_rows();
  GtkLabel* type = new_selectable_value_label(about, translate("Target type"), "");
  GtkLabel* where = new_selectable_value_label(about, translate("Target location"), "");
  gtk_box_append(page.page, GTK_WIDGET(about.grid));
  gtk_box_append(page.page, new_properties_divider());
  PropertiesRows fields = new_properties_rows();
  auto state = page.state;
  state->path = *p;
  state->read = values;
  state->show_in_folder = show_in_folder;
  state->target = WeakObject<GtkEntry>(new_entry_row(fields, translate("Target"), 't', values.target, editable));
  // Cleared first because a rebuild may find another kind of shortcut; a row that is not created
  // again must not leave its old entry behind.
  state->start_in = WeakObject<GtkEntry>();
  state->comment = WeakObject<GtkEntry>();
  if (values.kind == ShortcutKind::Application)
    state->start_in = WeakObject<GtkEntry>(new_entry_row(fields, translate("Start in"), 's', values.start_in, editable));
  if (values.kind != ShortcutKind::SymbolicLink)
    state->comment = WeakObject<GtkEntry>(new_entry_row(fields, translate("Comment"), 'o', values.comment, editable));
  gtk_box_append(page.page, GTK_WIDGET(fields.grid));
  gtk_box_append(page.page, new_properties_divider());
  GtkButton* open = properties_button(translate("Open File Location"));
  set_access_key_underlines(GTK_WIDGET(open), 'f');
  // Off until look_up_target has found the target and stored its URI on the button.
  gtk_widget_set_sensitive(GTK_WIDGET(open), FALSE);
  g_signal_connect_data(
      open, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
        auto* target = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "tw-target"));
        // The closure holds the state weakly, so the button does not keep it alive. The locked
        // pointer then protects it during the call, and the URI is passed as a fresh string that
        // does not depend on the button.
        std::shared_ptr<ShortcutTabState> alive = static_cast<std::weak_ptr<ShortcutTabState>*>(data)->lock();
        if (alive && target != nullptr && alive->show_in_folder) alive->show_in_folder(target);
      }),
      new std::weak_ptr<ShortcutTabState>(state),
      +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<ShortcutTabState>*>(data); }, GConnectFlags(0));
  gtk_box_append(page.page, GTK_WIDGET(open));
  // Connected after the entries got their text, so filling them triggers nothing. The swapped form
  // passes the window as first argument, and rows this kind lacks are skipped.
  for (const auto* weak_entry : {&state->target, &state->start_in, &state->comment})
    if (Ref<GtkEntry> e = weak_entry->lock())
      g_signal_connect_swapped(e.get(), "changed", G_CALLBACK(PropertiesWindow::update_apply_button), window);
  // Set only when path, baseline and entries are all in place, since the probe trusts them from
  // now on.
  state->loaded = true;
  if (!values.target_path) {
    if (values.kind == ShortcutKind::Link) gtk_label_set_text(type, translate("Address").c_str());
  } else {
    // The folder name is worked out now but shown only if the target is found.
    look_up_target(state, WeakObject<GtkLabel>(type), WeakObject<GtkLabel>(where), WeakObject<GtkButton>(open),
                   target_folder_text(*values.target_path));
  }
  // The baseline has just changed, so the button's state is worked out again even though nobody
  // typed.
  PropertiesWindow::update_apply_button(window);
}

}  // namespace tw
