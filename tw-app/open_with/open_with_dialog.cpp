/*
 * Runs the dialog in which a person picks an application or types a command for one item, or picks
 * a default application for it. present_for and present_with_target set the subject and start a
 * listing on a worker thread; apply_listing stores the answer and rebuild_rows draws it. Clicks,
 * typing and chosen files change the shared DialogState, and update_buttons then derives the
 * buttons from it. answer does the chosen thing on a worker and ends in fail, which lets the
 * person try again, or in closing the window. Worker answers reach the dialog through weak
 * references on the main context.
 */
#include "tw-app/open_with/open_with_dialog.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "tw-app/dialog/keys.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/i18n/widget_texts.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-app/search/software_search.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/base/sandbox.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace {

// What the dialog knows apart from its widgets. It is touched on the main thread only: workers get
// copies of what they need and hand back a result. Either launcher or on_default_chosen is given,
// depending on which function presented the dialog.
struct DialogState {
  std::optional<tw::OpenWithSubject> subject;
  tw::AppLauncher launcher;
  tw::OpenWithReport report;
  // When set, the dialog only chooses a default: commands are refused, and answer takes the
  // set_default_app path instead of calling the launcher.
  std::function<void(const std::string& name)> on_default_chosen;
  std::optional<tw::AppListing> listing;
  // The id of the chosen application. It can stay set while the filter hides its row, so the
  // buttons go by this value and not by a selected row.
  std::optional<std::string> selected;
  // An application chosen from disk that waits for the listing of every application.
  std::optional<std::string> pending;
  // The newest file chosen from disk: an answer about an earlier one that comes later is dropped.
  std::uint32_t file_choice = 0;
  // Application ids in the order of the rows in the three lists: row 2 of the More apps list is
  // more_rows[2]. A row added, removed or sorted without its id would make a click choose another
  // application.
  std::vector<std::string> default_rows, suggested_rows, more_rows;
  // Counts the listings started. An answer that carries an older number is dropped, so a slow
  // short listing cannot replace the full one asked for after it.
  std::uint32_t generation = 0;
  bool loading = false;
  // The stored listing holds every application, so opening More apps starts no further one.
  bool complete = false;
  // Set while an answer is being carried out; it keeps the buttons off and makes answer return, so
  // a second click cannot launch twice. Only fail clears it.
  bool busy = false;
  bool focused = false;  // the first focus was given
  bool quiet = false;    // a command that ran reports nothing
  bool filling = false;  // rows are being rebuilt: their selection is no choice
};

}  // namespace

// GObject allocates this as zeroed memory and runs no C++ constructors, so the members that need
// one live in DialogState behind a pointer, made in init and deleted in finalize.
struct _TwOpenWithDialog {
  GtkWindow parent_instance;
  GtkLabel* error_label;
  GtkButton* find_software_button;
  tw::open_with_dialog::Parts parts;
  DialogState* state;
};

G_DEFINE_FINAL_TYPE(TwOpenWithDialog, tw_open_with_dialog, GTK_TYPE_WINDOW)

namespace {

using tw::translate;

// The click spawns the search for the listed item's content type on the main context: by the
// time it runs the dialog may be gone, and a failure reaches the dialog only while it is still there.
void on_find_software(GtkButton*, gpointer data) {
  auto* self = TW_OPEN_WITH_DIALOG(data);
  if (!self->state->listing) return;
  tw::post_to_context(nullptr, [weak = tw::WeakObject<TwOpenWithDialog>(self), text = self->state->listing->content_type] {
    if (!weak.lock()) return void(g_warning("Failed to upgrade `dialog`"));
    tw::software_centre_search(text, [weak](const std::string& error) {
      if (tw::Ref<TwOpenWithDialog> dialog = weak.lock()) tw::open_with_dialog::set_error_line(dialog.get(), error);
      else g_warning("Failed to upgrade `dialog`");
    });
  });
}

std::vector<std::string>* rows_of(TwOpenWithDialog* self, GtkListBox* list) {
  if (list == self->parts.default_list) return &self->state->default_rows;
  if (list == self->parts.suggested_list) return &self->state->suggested_rows;
  return &self->state->more_rows;
}

// The typed command with Unicode white space trimmed at both ends; none while hidden or blank.
std::optional<std::string> typed_command(TwOpenWithDialog* self) {
  if (!gtk_widget_get_visible(GTK_WIDGET(self->parts.command_box))) return std::nullopt;
  const char* text = gtk_editable_get_text(GTK_EDITABLE(self->parts.command_entry));
  // Example: for "  cat x " begin stops at offset 2 and end moves past each non-space character to
  // offset 7, giving "cat x" with its inner space kept. In an all-blank text begin reaches the
  // terminator, the second loop does not run and end equals begin.
  const char* begin = text;
  while (*begin != '\0' && g_unichar_isspace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  const char* end = begin;
  for (const char* at = begin; *at != '\0'; at = g_utf8_next_char(at))
    if (!g_unichar_isspace(g_utf8_get_char(at))) end = g_utf8_next_char(at);
  if (end == begin) return std::nullopt;
  return std::string(begin, end);
}

bool default_possible(const DialogState& s) {
  return s.listing && (s.listing->support.kind == tw::DefaultSupport::Kind::KnownType ||
                       s.listing->support.kind == tw::DefaultSupport::Kind::UnknownType);
}

// Works out the buttons afresh from the state, so it must be called after a change to selected,
// busy, listing or the typed command.
void update_buttons(TwOpenWithDialog* self) {
  auto& s = *self->state;
  const bool folder = s.subject && s.subject->is_folder;
  const auto command = typed_command(self);
  gtk_widget_set_sensitive(GTK_WIDGET(self->parts.just_once_button), !s.busy && (s.selected || command));
  // Always needs a chosen application, a file and a type that can have a default; a typed command
  // switches it off even though Just once stays on.
  gtk_widget_set_sensitive(GTK_WIDGET(self->parts.always_button),
                           !s.busy && !command && !folder && s.selected && default_possible(s));
  // When a default is being chosen, the button stays visible and a tooltip explains why an
  // unsupported type leaves it off. Otherwise it is hidden, but only once a listing has told what
  // the type supports.
  if (s.on_default_chosen) {
    const bool unsupported = s.listing && s.listing->support.kind == tw::DefaultSupport::Kind::Unsupported;
    gtk_widget_set_tooltip_text(GTK_WIDGET(self->parts.always_button),
                                unsupported ? translate("A default app can be set only for files with an extension.").c_str()
                                            : nullptr);
    gtk_widget_set_sensitive(GTK_WIDGET(self->parts.always_button), !s.busy && s.selected && default_possible(s));
    return;
  }
  if (s.listing) gtk_widget_set_visible(GTK_WIDGET(self->parts.always_button), !folder && default_possible(s));
}

void clear_list(GtkListBox* list) { gtk_list_box_remove_all(list); }

void add_row(TwOpenWithDialog* self, GtkListBox* list, const tw::AppChoice& app) {
  GtkBox* row = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12));
  GtkWidget* icon = nullptr;
  if (app.icon) {
    // The icon travels as the text form of a serialized GIcon. If the text does not parse or does
    // not describe an icon, icon stays null and the glyph below is used.
    if (GVariant* value = g_variant_parse(nullptr, app.icon->c_str(), nullptr, nullptr, nullptr)) {
      if (GIcon* gicon = g_icon_deserialize(value)) {
        icon = gtk_image_new();
        tw::show_themed_gicon(GTK_IMAGE(icon), gicon, 24);
        g_object_unref(gicon);
      }
      g_variant_unref(value);
    }
  }
  if (icon != nullptr) {
    gtk_widget_add_css_class(icon, "app-icon");
  } else {
    // Without an icon of its own, the program's apps glyph.
    icon = tw::new_glyph_image("AllApps", 24);
  }
  gtk_box_append(row, icon);
  GtkBox* texts = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_set_valign(GTK_WIDGET(texts), GTK_ALIGN_CENTER);
  GtkLabel* name = GTK_LABEL(gtk_label_new(app.name.c_str()));
  gtk_label_set_xalign(name, 0);
  gtk_widget_add_css_class(GTK_WIDGET(name), "app-name");
  gtk_box_append(texts, GTK_WIDGET(name));
  // Listed, but it cannot be chosen: the item has no local path and the application takes none.
  if (!app.can_open) {
    GtkLabel* note = GTK_LABEL(gtk_label_new(translate("Requires a local mount").c_str()));
    gtk_label_set_xalign(note, 0);
    gtk_widget_add_css_class(GTK_WIDGET(note), "app-note");
    gtk_box_append(texts, GTK_WIDGET(note));
  }
  gtk_box_append(row, GTK_WIDGET(texts));
  GtkWidget* list_row = gtk_list_box_row_new();
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(list_row), GTK_WIDGET(row));
  gtk_widget_add_css_class(list_row, "app-choice");
  // A row that cannot open the item stays visible but insensitive; its id is still added below, so
  // that the indexes of later rows match.
  gtk_widget_set_sensitive(list_row, app.can_open);
  gtk_list_box_append(list, list_row);
  rows_of(self, list)->push_back(app.id);
}

// The empty row: says why no application is listed; it cannot be chosen.
void add_empty_row(TwOpenWithDialog* self, bool filtered) {
  GtkLabel* text = GTK_LABEL(gtk_label_new(
      translate(filtered ? "No matching installed applications." : "No installed app can open this item.").c_str()));
  gtk_widget_add_css_class(GTK_WIDGET(text), "apps-empty");
  GtkWidget* row = gtk_list_box_row_new();
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), GTK_WIDGET(text));
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
  gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(row), FALSE);
  // The row gets no id, so suggested_rows stays empty; select_row and give_first_focus both allow
  // for that.
  gtk_list_box_append(self->parts.suggested_list, row);
}

// The rows of the stored listing that the filter keeps, in their three sections.
void rebuild_rows(TwOpenWithDialog* self) {
  auto& s = *self->state;
  // While this is set, select_row ignores signals from the rows being replaced, as the id vectors
  // do not match the lists during the rebuild.
  s.filling = true;
  for (GtkListBox* list : {self->parts.default_list, self->parts.suggested_list, self->parts.more_list}) clear_list(list);
  s.default_rows.clear();
  s.suggested_rows.clear();
  s.more_rows.clear();
  if (s.listing) {
    // Lower case, as the names are ordered; not trimmed.
    const std::string filter = [&] {
      gchar* lower = g_utf8_strdown(gtk_editable_get_text(GTK_EDITABLE(self->parts.filter_entry)), -1);
      std::string out = lower;
      g_free(lower);
      return out;
    }();
    for (const auto& app : s.listing->apps) {
      gchar* lower = g_utf8_strdown(app.name.c_str(), -1);
      // Both sides are lower case, so the filter "VI" becomes "vi" and keeps "Image Viewer". An
      // empty filter keeps every application.
      const bool kept = filter.empty() || std::string_view(lower).find(filter) != std::string_view::npos;
      g_free(lower);
      if (!kept) continue;
      // The default comes first: an application that is both default and recommended is listed
      // once, as the default.
      GtkListBox* list = app.is_default ? self->parts.default_list
                         : app.recommended ? self->parts.suggested_list
                                           : self->parts.more_list;
      add_row(self, list, app);
    }
  }
  const bool has_default = !s.default_rows.empty();
  gtk_widget_set_visible(GTK_WIDGET(self->parts.default_list), has_default);
  gtk_widget_set_visible(GTK_WIDGET(self->parts.default_heading), has_default);
  gtk_widget_set_visible(GTK_WIDGET(self->parts.suggested_heading), !s.suggested_rows.empty());
  // While a listing is running an empty result proves nothing, so no empty row is shown until it
  // has ended.
  if (s.listing && !s.loading && !has_default && s.suggested_rows.empty() && s.more_rows.empty())
    add_empty_row(self, gtk_editable_get_text(GTK_EDITABLE(self->parts.filter_entry))[0] != '\0');
  // The choice stays on its application while that one is still listed, and is the answer then, as
  // a click would make it (a launcher picked before the full listing came puts a typed command away).
  s.filling = false;
  for (GtkListBox* list : {self->parts.default_list, self->parts.suggested_list, self->parts.more_list}) {
    const auto& ids = *rows_of(self, list);
    // filling is off by now, so selecting the row runs select_row, which also clears the other
    // lists and hides the command box.
    if (const auto at = std::ranges::find(ids, s.selected.value_or("")); s.selected && at != ids.end())
      gtk_list_box_select_row(list, gtk_list_box_get_row_at_index(list, static_cast<int>(at - ids.begin())));
  }
}

// An id that is listed but cannot open the item counts as missing, so it can be neither kept as
// the selection nor accepted from a chosen file.
bool openable(const tw::AppListing& listing, const std::string& id) {
  return std::ranges::any_of(listing.apps, [&](const tw::AppChoice& app) { return app.id == id && app.can_open; });
}

// Once per dialog: the selected row, else the first row of the first list that has one.
void give_first_focus(TwOpenWithDialog* self) {
  auto& s = *self->state;
  if (s.focused) return;
  const auto& p = self->parts;
  for (GtkListBox* list : {p.default_list, p.suggested_list, p.more_list})
    if (GtkListBoxRow* row = gtk_list_box_get_selected_row(list)) {
      gtk_widget_grab_focus(GTK_WIDGET(row));
      s.focused = true;
      return;
    }
  for (GtkListBox* list : {p.default_list, p.suggested_list, p.more_list}) {
    if (!gtk_widget_get_visible(GTK_WIDGET(list))) continue;
    GtkListBoxRow* first = gtk_list_box_get_row_at_index(list, 0);
    if (first == nullptr) continue;
    // The empty row takes no focus: a later listing tries again.
    if (gtk_list_box_row_get_selectable(first)) {
      gtk_widget_grab_focus(GTK_WIDGET(first));
      s.focused = true;
    }
    return;
  }
}

// Settles the selection for a new listing in this order: an application chosen from disk, the
// earlier selection if it can still open the item, then the default. If a chosen file is not in
// the full listing, the status line says so and the default is proposed again.
void apply_listing(TwOpenWithDialog* self, tw::AppListing listing, bool include_all) {
  auto& s = *self->state;
  // A folder's listing is taken as complete whatever include_all says, so opening the expander
  // does not ask again.
  s.complete = include_all || listing.is_folder;
  std::optional<std::string> status;
  std::optional<std::string> selection;
  // A pending id waits through a short listing, because only the full one can tell that the
  // application is unavailable.
  if (s.complete && s.pending) {
    const std::string id = *std::exchange(s.pending, std::nullopt);
    if (openable(listing, id)) selection = id;
    else status = tw::OpenWithError{tw::OpenWithError::Kind::Unavailable, {}, {}}.message();
  } else if (s.selected && openable(listing, *s.selected)) {
    selection = s.selected;
  }
  // The current default is the proposal, unless a typed command is the answer.
  if (!selection && !gtk_widget_get_visible(GTK_WIDGET(self->parts.command_box)))
    for (const auto& app : listing.apps)
      if (app.is_default && app.can_open) {
        selection = app.id;
        break;
      }
  s.selected = std::move(selection);
  const bool empty = listing.apps.empty();
  s.listing = std::move(listing);
  gtk_widget_set_visible(GTK_WIDGET(self->find_software_button),
                         !s.listing->is_folder && tw::software_centre_installed());
  // This also removes the searching message. It comes before the expander is opened below, since
  // that can start a new listing which sets the message again.
  tw::open_with_dialog::set_error_line(self, status);
  rebuild_rows(self);
  update_buttons(self);
  // Nothing is registered for the type: every application is listed under More apps.
  if (!include_all && empty && !gtk_expander_get_expanded(self->parts.more_expander))
    gtk_expander_set_expanded(self->parts.more_expander, TRUE);
  give_first_focus(self);
}

// Travels with the task: the worker reads uri and include_all and writes result, while the dialog
// and generation are looked at only back on the main context. The result starts as ListUnreadable
// so that it holds an error until the worker has written it.
struct ListingJob {
  tw::WeakObject<TwOpenWithDialog> dialog;
  std::string uri;
  bool include_all = false;
  std::uint32_t generation = 0;
  std::expected<tw::AppListing, tw::OpenWithError> result =
      std::unexpected(tw::OpenWithError{tw::OpenWithError::Kind::ListUnreadable, {}, {}});
};

// Example: a file's first listing has generation 1. If More apps is opened while it runs, a second
// starts with generation 2; answer 1 is then dropped with loading still true, and only answer 2
// clears loading and is applied.
void start_listing(TwOpenWithDialog* self) {
  auto& s = *self->state;
  g_assert(s.subject && "OpenWithDialog::present_for sets the subject");
  s.loading = true;
  tw::open_with_dialog::set_error_line(self, translate("Finding installed applications…"));
  auto* job = new ListingJob{tw::WeakObject<TwOpenWithDialog>(self), s.subject->uri,
                             gtk_expander_get_expanded(self->parts.more_expander) != FALSE, ++s.generation};
  // The task gets no source object, as GTask would keep a reference to it and so keep a closed
  // dialog alive; the job carries a weak reference instead.
  GTask* task = g_task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* done = static_cast<ListingJob*>(g_task_get_task_data(G_TASK(result)));
    tw::Ref<TwOpenWithDialog> alive = done->dialog.lock();
    if (!alive) return g_debug("Failed to upgrade `dialog`");
    auto& s = *alive->state;
    // A newer listing was asked for meanwhile: this answer is dropped.
    if (done->generation != s.generation) return;
    s.loading = false;
    if (!done->result) {
      tw::open_with_dialog::set_error_line(alive.get(), done->result.error().message());
      return update_buttons(alive.get());
    }
    apply_listing(alive.get(), std::move(*done->result), done->include_all);
  }, nullptr);
  g_task_set_task_data(task, job, +[](gpointer data) { delete static_cast<ListingJob*>(data); });
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<ListingJob*>(data);
    job->result = tw::list_open_with_apps(job->uri, job->include_all, nullptr);
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

// Puts the dialog back in use after a failed answer; without clearing busy its buttons would stay
// off.
void fail(TwOpenWithDialog* self, const std::string& sentence) {
  tw::open_with_dialog::set_error_line(self, sentence);
  self->state->busy = false;
  update_buttons(self);
}

// Reports before closing, since the close may destroy the dialog. Without a message nothing is
// reported.
void finish(TwOpenWithDialog* self, const std::optional<std::string>& message) {
  if (message && self->state->report) self->state->report(*message);
  gtk_window_close(GTK_WINDOW(self));
}

// Runs `work` on a worker and `done` with its answer on the main context while the dialog lives.
template <typename T>
void on_worker(TwOpenWithDialog* self, std::function<T()> work, std::function<void(TwOpenWithDialog*, T)> done) {
  // work runs on the worker thread and must not touch widgets or DialogState; callers capture
  // copies. done runs only if the dialog still exists, and the reference alive keeps it until done
  // returns, even if done closes the window.
  struct Job {
    tw::WeakObject<TwOpenWithDialog> dialog;
    std::function<T()> work;
    std::function<void(TwOpenWithDialog*, T)> done;
    std::optional<T> result;
  };
  auto* job = new Job{tw::WeakObject<TwOpenWithDialog>(self), std::move(work), std::move(done), std::nullopt};
  GTask* task = g_task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
    tw::Ref<TwOpenWithDialog> alive = job->dialog.lock();
    if (!alive) return g_debug("Failed to upgrade `dialog`");
    if (job->result) job->done(alive.get(), std::move(*job->result));
  }, nullptr);
  g_task_set_task_data(task, job, +[](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->result = job->work();
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

// Carries out the current answer: a command wins over a chosen application. The checks repeat what
// the buttons show, because Enter in the command entry and row activation come here without
// passing a button.
void answer(TwOpenWithDialog* self, bool always) {
  auto& s = *self->state;
  if (s.busy || !s.subject) return;
  const auto command = typed_command(self);
  if (!command && !s.selected) return;
  // A command cannot become a default; a default needs a type for the item.
  if (command && (always || s.on_default_chosen)) return;
  if (!command && s.on_default_chosen &&
      (!s.listing || s.listing->support.kind == tw::DefaultSupport::Kind::Unsupported))
    return;
  // Only a file with a type of its own asks for a default change.
  const bool change_default = always && !s.subject->is_folder && default_possible(s);
  // Set only after the checks have passed, since a return above would otherwise leave the dialog
  // locked.
  s.busy = true;
  update_buttons(self);
  const std::string uri = s.subject->uri;
  if (command) {
    const tw::CustomCommand typed{*command, gtk_check_button_get_active(self->parts.terminal_check) != FALSE,
                                  gtk_check_button_get_active(self->parts.keep_open_check) != FALSE};
    using Ran = std::expected<void, std::string>;
    return on_worker<Ran>(
        self,
        [uri, typed]() -> Ran {
          auto subject = tw::command_subject(uri, nullptr);
          if (!subject) return std::unexpected(subject.error().message());
          // Inside the sandbox the command and its terminal are the host's.
          return tw::launch_custom_command(typed, *subject, tw::running_in_flatpak());
        },
        [](TwOpenWithDialog* dialog, Ran ran) {
          if (!ran) return fail(dialog, ran.error());
          finish(dialog, dialog->state->quiet ? std::nullopt : std::optional<std::string>(translate("Ran the command.")));
        });
  }
  // The choice is resolved on the worker and then made the default; the name that comes back goes
  // to on_default_chosen before the window closes.
  if (s.on_default_chosen) {
    using Named = std::expected<std::string, tw::OpenWithError>;
    return on_worker<Named>(
        self,
        [uri, id = *s.selected]() -> Named {
          auto resolved = tw::resolve_app_choice(uri, id, nullptr);
          if (!resolved) return std::unexpected(resolved.error());
          return tw::set_default_app(id, *resolved);
        },
        [](TwOpenWithDialog* dialog, Named named) {
          if (!named) return fail(dialog, named.error().message());
          dialog->state->on_default_chosen(*named);
          gtk_window_close(GTK_WINDOW(dialog));
        });
  }
  using Resolved = std::expected<tw::ResolvedChoice, tw::OpenWithError>;
  on_worker<Resolved>(
      self, [uri, id = *s.selected]() { return tw::resolve_app_choice(uri, id, nullptr); },
      [change_default](TwOpenWithDialog* dialog, Resolved resolved) {
        if (!resolved) return fail(dialog, resolved.error().message());
        g_assert(dialog->state->launcher && "present_for sets the launcher");
        // The launcher may answer after this closure has returned and its reference to the dialog
        // is gone, so its callback takes a weak one. busy stays set until that answer arrives.
        dialog->state->launcher(*resolved, change_default,
                                [weak = tw::WeakObject<TwOpenWithDialog>(dialog)](
                                    std::expected<std::optional<std::string>, tw::OpenWithError> launched) {
                                  tw::Ref<TwOpenWithDialog> alive = weak.lock();
                                  if (!alive) return g_debug("Failed to upgrade `dialog`");
                                  if (!launched) return fail(alive.get(), launched.error().message());
                                  finish(alive.get(), *launched);
                                });
      });
}

// The typed command becomes the answer in place of any chosen application.
void show_command(TwOpenWithDialog* self, const std::string& text) {
  auto& p = self->parts;
  // The selection is dropped here by hand: unselecting the rows signals a null row, which
  // select_row ignores, so that would not clear it.
  self->state->selected.reset();
  for (GtkListBox* list : {p.default_list, p.suggested_list, p.more_list}) gtk_list_box_unselect_all(list);
  gtk_editable_set_text(GTK_EDITABLE(p.command_entry), text.c_str());
  // The box is shown before the focus is given, because a hidden entry cannot take it. The text
  // was set while the box could still be hidden, when typed_command reads nothing, hence the
  // update_buttons at the end.
  gtk_widget_set_visible(GTK_WIDGET(p.command_box), TRUE);
  gtk_widget_grab_focus(GTK_WIDGET(p.command_entry));
  gtk_editable_set_position(GTK_EDITABLE(p.command_entry), -1);
  update_buttons(self);
}

// A refused file only shows its text, a plain program becomes a command, and an installed
// application is selected by id, now or once the full listing is there.
void apply_program_choice(TwOpenWithDialog* self, const tw::ProgramChoice& choice) {
  auto& s = *self->state;
  auto& p = self->parts;
  switch (choice.kind) {
    case tw::ProgramChoice::Kind::Refused: return tw::open_with_dialog::set_error_line(self, choice.text);
    case tw::ProgramChoice::Kind::Program:
      if (s.on_default_chosen)
        return tw::open_with_dialog::set_error_line(self, translate("Only an installed app (.desktop) can be the default."));
      tw::open_with_dialog::set_error_line(self, std::nullopt);
      return show_command(self, choice.text);
    case tw::ProgramChoice::Kind::Installed: break;
  }
  tw::open_with_dialog::set_error_line(self, std::nullopt);
  // The box is hidden so that typed_command returns none; otherwise the old command would win over
  // the application in answer.
  gtk_widget_set_visible(GTK_WIDGET(p.command_box), FALSE);
  gtk_editable_set_text(GTK_EDITABLE(p.command_entry), "");
  if (s.listing) {
    const auto& apps = s.listing->apps;
    const auto found = std::ranges::find_if(apps, [&](const tw::AppChoice& app) { return app.id == choice.text && app.can_open; });
    if (found != apps.end()) {
      s.selected = found->id;
      // The row would sit in a closed section otherwise. If the listing is not complete, opening
      // the section also starts the full one, and apply_listing carries the selection over.
      if (!found->is_default && !found->recommended) gtk_expander_set_expanded(p.more_expander, TRUE);
      rebuild_rows(self);
      return update_buttons(self);
    }
    if (s.complete)
      return tw::open_with_dialog::set_error_line(
          self, tw::OpenWithError{tw::OpenWithError::Kind::Unavailable, {}, {}}.message());
  }
  // The listing of every application that opening More apps starts picks it up.
  s.pending = choice.text;
  // Opening a closed expander starts the listing through its notify handler. An open one sends no
  // such signal, so the listing is started directly.
  if (gtk_expander_get_expanded(p.more_expander)) start_listing(self);
  else gtk_expander_set_expanded(p.more_expander, TRUE);
}

void on_choose_program(TwOpenWithDialog* self) {
  GtkFileDialog* chooser = gtk_file_dialog_new();
  gtk_file_dialog_set_title(chooser, translate("Choose an app on your PC").c_str());
  gtk_file_dialog_set_modal(chooser, TRUE);
  GListStore* filters = g_list_store_new(GTK_TYPE_FILE_FILTER);
  GtkFileFilter* programs = gtk_file_filter_new();
  gtk_file_filter_set_name(programs, translate("Programs").c_str());
  for (const char* type : {"application/x-desktop", "application/x-executable", "application/x-pie-executable",
                           "application/x-sharedlib", "application/x-shellscript"})
    gtk_file_filter_add_mime_type(programs, type);
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, translate("All files").c_str());
  gtk_file_filter_add_pattern(all, "*");
  g_list_store_append(filters, programs);
  g_list_store_append(filters, all);
  g_object_unref(programs);
  g_object_unref(all);
  gtk_file_dialog_set_filters(chooser, G_LIST_MODEL(filters));
  g_object_unref(filters);
  GFile* bin = g_file_new_for_path("/usr/bin");
  gtk_file_dialog_set_initial_folder(chooser, bin);
  g_object_unref(bin);
  gtk_file_dialog_open(chooser, GTK_WINDOW(self), nullptr, +[](GObject* source, GAsyncResult* result, gpointer data) {
    // The heap-allocated weak reference belongs to this callback and is deleted before the first
    // return, whether or not a file was chosen.
    auto* weak = static_cast<tw::WeakObject<TwOpenWithDialog>*>(data);
    tw::Ref<TwOpenWithDialog> alive = weak->lock();
    delete weak;
    // Cancelled or failed: nothing happens.
    GFile* chosen = gtk_file_dialog_open_finish(GTK_FILE_DIALOG(source), result, nullptr);
    if (chosen == nullptr) return;
    // A file with no local path gives null, which choose_program_file answers with a message.
    char* path = g_file_get_path(chosen);
    g_object_unref(chosen);
    if (!alive) {
      g_free(path);
      return g_debug("Failed to upgrade `dialog`");
    }
    tw::open_with_dialog::choose_program_file(alive.get(), path != nullptr ? std::optional<std::string>(path) : std::nullopt);
    g_free(path);
  }, new tw::WeakObject<TwOpenWithDialog>(self));
  g_object_unref(chooser);
}

void select_row(TwOpenWithDialog* self, GtkListBox* list, GtkListBoxRow* row) {
  // Unselecting in one list emits the signal with a null row, which must not clear the choice just
  // made in another.
  if (row == nullptr || self->state->filling) return;
  const auto& ids = *rows_of(self, list);
  const int index = gtk_list_box_row_get_index(row);
  // The empty row has index 0 but no id, so the range check also turns it away.
  if (index < 0 || static_cast<std::size_t>(index) >= ids.size()) return;
  self->state->selected = ids[static_cast<std::size_t>(index)];
  // One choice across the three sections.
  for (GtkListBox* other : {self->parts.default_list, self->parts.suggested_list, self->parts.more_list})
    if (other != list) gtk_list_box_unselect_all(other);
  // A chosen application is the answer now, not a typed command.
  gtk_widget_set_visible(GTK_WIDGET(self->parts.command_box), FALSE);
  update_buttons(self);
}

// The template's widgets are all there; this wires them.
void connect_parts(TwOpenWithDialog* self) {
  auto& p = self->parts;
  g_signal_connect(self->find_software_button, "clicked", G_CALLBACK(on_find_software), self);
  // SYNC_CREATE applies the state at once, so the keep-open check starts insensitive when the
  // terminal check is off.
  g_object_bind_property(p.terminal_check, "active", p.keep_open_check, "sensitive", G_BINDING_SYNC_CREATE);
  g_signal_connect_swapped(p.filter_entry, "changed", G_CALLBACK(+[](TwOpenWithDialog* d) { rebuild_rows(d); }), self);
  for (GtkListBox* list : {p.default_list, p.suggested_list, p.more_list}) {
    g_signal_connect(list, "row-selected", G_CALLBACK(+[](GtkListBox* l, GtkListBoxRow* row, gpointer d) {
                       select_row(TW_OPEN_WITH_DIALOG(d), l, row);
                     }),
                     self);
    // Activation selects the row and answers as Just once does. In the dialog that chooses a
    // default the same call sets the default, because answer goes by on_default_chosen there and
    // not by its argument.
    g_signal_connect(list, "row-activated", G_CALLBACK(+[](GtkListBox* l, GtkListBoxRow* row, gpointer d) {
                       auto* dialog = TW_OPEN_WITH_DIALOG(d);
                       select_row(dialog, l, row);
                       if (dialog->state->selected) answer(dialog, false);
                     }),
                     self);
  }
  g_signal_connect(p.more_expander, "notify::expanded", G_CALLBACK(+[](GtkExpander* e, GParamSpec*, gpointer d) {
                     auto* dialog = TW_OPEN_WITH_DIALOG(d);
                     // The subject test keeps an expander that opens before the subject is set
                     // from starting a listing, which would fail the assertion in start_listing.
                     if (gtk_expander_get_expanded(e) && !dialog->state->complete && dialog->state->subject)
                       start_listing(dialog);
                   }),
                   self);
  g_signal_connect_swapped(p.custom_command_button, "clicked",
                           G_CALLBACK(+[](TwOpenWithDialog* d) { show_command(d, ""); }), self);
  g_signal_connect_swapped(p.choose_program_button, "clicked", G_CALLBACK(on_choose_program), self);
  g_signal_connect_swapped(p.command_entry, "changed", G_CALLBACK(+[](TwOpenWithDialog* d) { update_buttons(d); }), self);
  g_signal_connect_swapped(p.command_entry, "activate", G_CALLBACK(+[](TwOpenWithDialog* d) { answer(d, false); }), self);
  g_signal_connect_swapped(p.cancel_button, "clicked", G_CALLBACK(+[](TwOpenWithDialog* d) { gtk_window_close(GTK_WINDOW(d)); }),
                           self);
  g_signal_connect_swapped(p.just_once_button, "clicked", G_CALLBACK(+[](TwOpenWithDialog* d) { answer(d, false); }), self);
  g_signal_connect_swapped(p.always_button, "clicked", G_CALLBACK(+[](TwOpenWithDialog* d) { answer(d, true); }), self);
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)), gtk_named_action_new("window.close")));
  gtk_widget_add_controller(GTK_WIDGET(self), keys);
}

}  // namespace

// The order matters: the handlers wired by connect_parts use the state, and the parts point to
// widgets only after the template is initialised.
static void tw_open_with_dialog_init(TwOpenWithDialog* self) {
  self->state = new DialogState();
  gtk_widget_init_template(GTK_WIDGET(self));
  auto& p = self->parts;
  // A child the template lost or retyped is a fault of the program, not of the user.
  g_assert(GTK_IS_SCROLLED_WINDOW(p.scroller) && GTK_IS_LABEL(p.heading) && GTK_IS_ENTRY(p.filter_entry));
  g_assert(GTK_IS_LABEL(p.default_heading) && GTK_IS_LIST_BOX(p.default_list) && GTK_IS_LABEL(p.suggested_heading));
  g_assert(GTK_IS_LIST_BOX(p.suggested_list) && GTK_IS_EXPANDER(p.more_expander) && GTK_IS_LIST_BOX(p.more_list));
  g_assert(GTK_IS_BUTTON(p.choose_program_button) && GTK_IS_BUTTON(p.custom_command_button) &&
           GTK_IS_BUTTON(self->find_software_button));
  g_assert(GTK_IS_BOX(p.command_box) && GTK_IS_ENTRY(p.command_entry) && GTK_IS_CHECK_BUTTON(p.terminal_check) &&
           GTK_IS_CHECK_BUTTON(p.keep_open_check));
  g_assert(GTK_IS_LABEL(self->error_label) && GTK_IS_BUTTON(p.just_once_button) && GTK_IS_BUTTON(p.always_button) &&
           GTK_IS_BUTTON(p.cancel_button));
  tw::translate_widget_tree(GTK_WIDGET(self), "open-with-dialog.ui", tw::translate_template_text);
  connect_parts(self);
}

// Dispose can run more than once, so the fields are cleared and the button is tested for null. The
// state stays until finalize, since a reference may still reach it in between; set_error_line
// returns early when the label is gone.
static void tw_open_with_dialog_dispose(GObject* object) {
  auto* self = TW_OPEN_WITH_DIALOG(object);
  if (self->find_software_button != nullptr)
    g_signal_handlers_disconnect_by_data(self->find_software_button, self);
  self->find_software_button = nullptr;
  self->error_label = nullptr;
  gtk_window_set_child(GTK_WINDOW(self), nullptr);
  gtk_widget_dispose_template(GTK_WIDGET(self), TW_TYPE_OPEN_WITH_DIALOG);
  self->parts = {};
  G_OBJECT_CLASS(tw_open_with_dialog_parent_class)->dispose(object);
}

static void tw_open_with_dialog_finalize(GObject* object) {
  delete TW_OPEN_WITH_DIALOG(object)->state;
  G_OBJECT_CLASS(tw_open_with_dialog_parent_class)->finalize(object);
}

static void tw_open_with_dialog_realize(GtkWidget* widget) {
  auto* self = TW_OPEN_WITH_DIALOG(widget);
  tw::fit_scroller_to_parent(GTK_WINDOW(self), self->parts.scroller);
  GTK_WIDGET_CLASS(tw_open_with_dialog_parent_class)->realize(widget);
}

static void tw_open_with_dialog_class_init(TwOpenWithDialogClass* klass) {
  GTK_WIDGET_CLASS(klass)->realize = tw_open_with_dialog_realize;
  G_OBJECT_CLASS(klass)->dispose = tw_open_with_dialog_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_open_with_dialog_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  gtk_widget_class_set_template_from_resource(widget_class, "/io/orvalend/Development/ui/open-with-dialog.ui");
  const auto bind = [&](const char* id, goffset offset) {
    gtk_widget_class_bind_template_child_full(widget_class, id, FALSE, offset);
  };
// The member name is also the id in the template, so renaming one means renaming the other. The
// offset is that of parts within the dialog plus that of the member within Parts.
#define TW_PART(name) bind(#name, G_STRUCT_OFFSET(TwOpenWithDialog, parts) + offsetof(tw::open_with_dialog::Parts, name))
  TW_PART(scroller);
  TW_PART(heading);
  TW_PART(filter_entry);
  TW_PART(default_heading);
  TW_PART(default_list);
  TW_PART(suggested_heading);
  TW_PART(suggested_list);
  TW_PART(more_expander);
  TW_PART(more_list);
  TW_PART(choose_program_button);
  TW_PART(custom_command_button);
  TW_PART(command_box);
  TW_PART(command_entry);
  TW_PART(terminal_check);
  TW_PART(keep_open_check);
  TW_PART(just_once_button);
  TW_PART(always_button);
  TW_PART(cancel_button);
#undef TW_PART
  bind("find_software_button", G_STRUCT_OFFSET(TwOpenWithDialog, find_software_button));
  // Here the template's id and the field's name differ.
  bind("status_label", G_STRUCT_OFFSET(TwOpenWithDialog, error_label));
}

namespace tw {

// Examples: notes.txt has its dot at 5 and gives ".txt", archive.tar.gz gives ".gz". A leading
// dot, as in .profile, or a trailing one, as in "name.", is no extension, so the full name is
// shown.
std::string open_with_heading(const OpenWithSubject& subject, bool choose_default) {
  if (subject.is_folder && !choose_default) return translate("Select an app to open this folder");
  const auto dot = subject.name.rfind('.');
  const bool extension = dot != std::string::npos && dot != 0 && dot + 1 != subject.name.size();
  if (choose_default)
    return extension ? translate_format("Select a default app for {extension} files", {{"extension", subject.name.substr(dot)}})
                     : translate_format("Select a default app for '{name}'", {{"name", subject.name}});
  if (!extension) return translate_format("Select an app to open '{name}'", {{"name", subject.name}});
  return translate_format("Select an app to open this {extension} file", {{"extension", subject.name.substr(dot)}});
}

}  // namespace tw

namespace tw::open_with_dialog {

TwOpenWithDialog* create(GtkWindow* parent) {
  auto* dialog = TW_OPEN_WITH_DIALOG(g_object_new(TW_TYPE_OPEN_WITH_DIALOG, nullptr));
  if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  // The window's text-size keys work over the dialog too.
  install_text_size_shortcuts(GTK_WINDOW(dialog));
  return dialog;
}

TwOpenWithDialog* present_for(GtkWindow* parent, OpenWithSubject subject, AppLauncher launcher, OpenWithReport report) {
  TwOpenWithDialog* dialog = create(parent);
  auto& s = *dialog->state;
  g_assert(!s.launcher && "a new dialog has no launcher");
  g_assert(!s.subject && "a new dialog has no subject");
  s.launcher = std::move(launcher);
  s.report = std::move(report);
  const std::string heading = open_with_heading(subject);
  gtk_label_set_text(dialog->parts.heading, heading.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(dialog), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, heading.c_str(), -1);
  gtk_widget_set_visible(GTK_WIDGET(dialog->parts.always_button), !subject.is_folder);
  // Copied out because subject is moved into the state on the next line but the flag is needed
  // after that.
  const bool folder = subject.is_folder;
  // The subject must be in place before the listing starts: the expander's handler ignores an
  // opening without one, and start_listing asserts it.
  s.subject = std::move(subject);
  gtk_window_present(GTK_WINDOW(dialog));
  // A folder lists every application, under More apps; opening the expander starts that listing.
  if (folder) gtk_expander_set_expanded(dialog->parts.more_expander, TRUE);
  else start_listing(dialog);
  return dialog;
}

// launcher stays empty here; answer does not reach it while on_default_chosen is set. The label is
// held weakly, since it may be destroyed before the dialog answers.
TwOpenWithDialog* present_with_target(GtkWindow* parent, OpenWithSubject subject, OpenWithReport report,
                                      GtkLabel* target) {
  TwOpenWithDialog* dialog = create(parent);
  auto& s = *dialog->state;
  auto& p = dialog->parts;
  s.report = std::move(report);
  s.on_default_chosen = [weak = WeakObject<GtkLabel>(target)](const std::string& name) {
    if (Ref<GtkLabel> label = weak.lock()) gtk_label_set_text(label.get(), name.c_str());
  };
  const std::string heading = open_with_heading(subject, true);
  gtk_label_set_text(p.heading, heading.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(dialog), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, heading.c_str(), -1);
  // A command cannot become a default, so neither the button for one nor Just once is offered.
  gtk_widget_set_visible(GTK_WIDGET(p.just_once_button), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(p.custom_command_button), FALSE);
  gtk_button_set_label(p.always_button, translate("Set default").c_str());
  gtk_widget_remove_css_class(GTK_WIDGET(p.always_button), "bordered");
  gtk_widget_add_css_class(GTK_WIDGET(p.always_button), "accent");
  gtk_label_set_text(p.default_heading, translate("Default app").c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(p.default_list), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Default app").c_str(), -1);
  gtk_label_set_text(p.suggested_heading, translate("More options").c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(p.suggested_list), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("More options").c_str(), -1);
  const bool folder = subject.is_folder;
  s.subject = std::move(subject);
  gtk_window_present(GTK_WINDOW(dialog));
  if (folder) gtk_expander_set_expanded(p.more_expander, TRUE);
  else start_listing(dialog);
  return dialog;
}

// quiet drops only the message after a typed command; a message from the launcher is still
// reported.
void apply_window_preferences(TwOpenWithDialog* dialog, bool search_field, bool confirm_finished_actions) {
  gtk_widget_set_visible(GTK_WIDGET(dialog->parts.filter_entry), search_field);
  dialog->state->quiet = !confirm_finished_actions;
}

void choose_program_file(TwOpenWithDialog* dialog, std::optional<std::string> path) {
  // Counted even when no path is given, so an earlier file still being classified cannot act after
  // the newer choice. Example: file 1 is slow, file 2 answers first and is applied, then 1 differs
  // from 2 and is dropped.
  const std::uint32_t choice_number = ++dialog->state->file_choice;
  if (!path) return set_error_line(dialog, translate("Choose a program file or an app launcher (.desktop)."));
  on_worker<ProgramChoice>(
      dialog, [path = *path] { return classify_program_file(path); },
      [choice_number](TwOpenWithDialog* alive, ProgramChoice choice) {
        if (choice_number == alive->state->file_choice) apply_program_choice(alive, choice);
      });
}

const Parts& parts(TwOpenWithDialog* dialog) { return dialog->parts; }

std::vector<std::string> row_ids(TwOpenWithDialog* dialog, GtkListBox* list) { return *rows_of(dialog, list); }

void set_error_line(TwOpenWithDialog* dialog, const std::optional<std::string>& text) {
  if (dialog->error_label == nullptr) return;
  gtk_label_set_text(dialog->error_label, text ? text->c_str() : "");
  gtk_widget_set_visible(GTK_WIDGET(dialog->error_label), text.has_value());
}

GtkButton* find_software_button(TwOpenWithDialog* dialog) { return dialog->find_software_button; }
GtkLabel* error_label(TwOpenWithDialog* dialog) { return dialog->error_label; }

}  // namespace tw::open_with_dialog
