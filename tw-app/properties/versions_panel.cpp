/*
 * Lists the earlier versions of one item found in snapshot folders, and offers a second page for
 * mapping a live folder to a snapshot collection. Building the list page starts a lookup on a
 * worker thread; its result returns to the main thread, where it is accepted if it belongs to the
 * latest lookup, and fills the list. The selected row decides which buttons work, and opening or
 * restoring is handed to the browser window as an action. Both pages share one state whose widget
 * pointers are null while their page is not shown, so code that runs late must check them.
 */
#include "tw-app/properties/versions_panel.hpp"

#include <charconv>

#include "tw-app/dialog/form_fields.hpp"
#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/properties/access_keys.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/versions/snapshot_banner.hpp"
#include "tw-core/versions/snapshot_date.hpp"
#include "tw-core/versions/version_rows.hpp"

struct _TwVersionsPanel {
  GtkBox parent_instance;
  // Kept on the heap because GObject allocates the instance as zeroed memory and runs no C++
  // constructors: init creates it and finalize deletes it. The widget pointers are borrowed from
  // the panel's children and are reset by `clear`.
  struct State {
    std::string location;
    bool is_folder = false;
    std::shared_ptr<tw::VersionsService> service;
    tw::Environment titles;
    // May be empty; it is asked again at each update of the buttons, so the tooltip follows its
    // present answer.
    std::function<bool()> restores_over_original;
    // Set by the first build. Until then a new location is just stored, and the first map triggers
    // the build.
    bool started = false;
    // The number of the latest lookup; a result carrying another number is stale.
    std::uint64_t generation = 0;
    // An owned reference to the running lookup's cancellable, null when none runs.
    GCancellable* pending = nullptr;
    GtkBox* rows = nullptr;
    // Null until a result with versions has arrived, which also means that nothing can be
    // selected.
    GtkListBox* list = nullptr;
    GtkWidget* open = nullptr;
    GtkWidget* restore = nullptr;
    GtkBox* problems = nullptr;
    // The versions in the order of their rows; each row's widget name is an index into this
    // vector.
    std::vector<tw::PreviousVersion> versions;
    GtkEntry* editor_live = nullptr;
    GtkEntry* editor_collection = nullptr;
    GtkDropDown* editor_layout = nullptr;
    GtkLabel* editor_status = nullptr;
  };
  State* state;
};

G_DEFINE_FINAL_TYPE(TwVersionsPanel, tw_versions_panel, GTK_TYPE_BOX)

static void tw_versions_panel_init(TwVersionsPanel* self) {
  self->state = new _TwVersionsPanel::State();
  gtk_orientable_set_orientation(GTK_ORIENTABLE(self), GTK_ORIENTATION_VERTICAL);
  gtk_box_set_spacing(GTK_BOX(self), 8);
}

// Asks a running lookup to stop. The worker may still finish later, but its job has its own copies
// and a weak reference to the panel. The state itself stays until finalize, so methods called in
// between still find it.
static void tw_versions_panel_dispose(GObject* object) {
  tw::VersionsPanel::cancel_lookup(TW_VERSIONS_PANEL(object));
  G_OBJECT_CLASS(tw_versions_panel_parent_class)->dispose(object);
}

static void tw_versions_panel_finalize(GObject* object) {
  delete TW_VERSIONS_PANEL(object)->state;
  G_OBJECT_CLASS(tw_versions_panel_parent_class)->finalize(object);
}

static void tw_versions_panel_class_init(TwVersionsPanelClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_versions_panel_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_versions_panel_finalize;
}

namespace tw {
namespace {

constexpr int kIntroGlyph = 86;

_TwVersionsPanel::State& state_of(TwVersionsPanel* panel) { return *panel->state; }

// Takes every child off the panel and forgets the pointers into them in the same step, since a
// pointer left behind would dangle. It leaves the running lookup alone: callers cancel that first.
void clear(TwVersionsPanel* panel) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(panel))) gtk_box_remove(GTK_BOX(panel), child);
  auto& s = state_of(panel);
  s.rows = nullptr;
  s.list = nullptr;
  s.open = nullptr;
  s.restore = nullptr;
  s.problems = nullptr;
  s.editor_live = nullptr;
  s.editor_collection = nullptr;
  s.editor_layout = nullptr;
  s.editor_status = nullptr;
}

void empty_box(GtkBox* box) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box))) gtk_box_remove(box, child);
}

// The text is copied to a string because a string_view need not end in a null character, which GTK
// expects.
GtkLabel* start_label(std::string_view text, const char* css_class = nullptr) {
  GtkLabel* label = GTK_LABEL(gtk_label_new(std::string(text).c_str()));
  gtk_label_set_xalign(label, 0);
  if (css_class != nullptr) gtk_widget_add_css_class(GTK_WIDGET(label), css_class);
  return label;
}

// The frame's explanation shows while the pointer rests on the column headings and opens under
// them, over the list: below the pointer lower down it would lie over the buttons under the frame.
gboolean tooltip_under_headings(GtkWidget* frame, int x, int y, gboolean keyboard, GtkTooltip* tooltip,
                                gpointer headings) {
  const char* text = gtk_widget_get_tooltip_text(frame);
  graphene_rect_t bounds;
  const graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(y));
  // The bounds are computed in the frame's coordinates, the same as x and y. A tooltip asked for
  // from the keyboard has no pointer position, so it is accepted wherever the pointer is.
  const bool on_headings = gtk_widget_compute_bounds(GTK_WIDGET(headings), frame, &bounds) &&
                           (keyboard || graphene_rect_contains_point(&bounds, &at));
  if (text == nullptr || !on_headings) {
    // Without this, GTK's own handler would run next and show the frame's tooltip text anywhere
    // over the frame.
    g_signal_stop_emission_by_name(frame, "query-tooltip");
    return FALSE;
  }
  gtk_tooltip_set_text(tooltip, text);
  const GdkRectangle area{int(bounds.origin.x), int(bounds.origin.y), int(bounds.size.width), int(bounds.size.height)};
  // The tip is placed against the headings as a whole instead of at the pointer.
  gtk_tooltip_set_tip_area(tooltip, &area);
  return TRUE;
}

// Brings the buttons in line with the selection. It runs after each build, when nothing is
// selected and both buttons go insensitive, after the list is filled, and whenever the selection
// changes.
void update_actions(TwVersionsPanel* panel) {
  auto& s = state_of(panel);
  const auto selected = VersionsPanel::selected_version(panel);
  // Open works for a folder version alone, Restore for any selected version.
  if (s.open != nullptr) gtk_widget_set_sensitive(s.open, selected && selected->entry.is_dir);
  if (s.restore == nullptr) return;
  gtk_widget_set_sensitive(s.restore, selected.has_value());
  // Only the browser window the properties came from decides where a restore goes.
  TwPropertiesWindow* properties = PropertiesWindow::of_widget(GTK_WIDGET(panel));
  // All four conditions must hold for the wording about replacing the item; a panel outside a
  // properties window, or one without an owner, gets the wording about a copy elsewhere. The
  // choice affects the tooltip, not the restore itself.
  const bool over = properties != nullptr && PropertiesWindow::owner_window(GTK_WINDOW(properties)) != nullptr &&
                    s.restores_over_original && s.restores_over_original();
  gtk_widget_set_tooltip_text(
      s.restore, translate(over ? "Copy this version back over the item; you are asked before anything is replaced."
                                : "Restore a copy of this version somewhere else; the live item is never overwritten.")
                     .c_str());
}

// The row's content; its accessible name and description go on `list_row`, the list's own row,
// which assistive tools read (a box has no role of its own they read a name from).
GtkWidget* version_row(const PreviousVersion& version, const std::string& display_name, const Environment& titles,
                       GtkListBoxRow* list_row) {
  GtkBox* row = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_add_css_class(GTK_WIDGET(row), "version-row");
  GtkBox* name_part = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
  gtk_widget_set_hexpand(GTK_WIDGET(name_part), TRUE);
  TwArtImage* icon = ArtImage::create();
  ArtImage::set_art(icon, apply_file_icon_override(version.entry.name, item_art_code(art_for_entry(version.entry))), 16);
  gtk_box_append(name_part, GTK_WIDGET(icon));
  GtkLabel* name = start_label(display_name);
  gtk_label_set_ellipsize(name, PANGO_ELLIPSIZE_END);
  gtk_box_append(name_part, GTK_WIDGET(name));
  gtk_box_append(row, GTK_WIDGET(name_part));

  // Rows of one item differ by the date their snapshot's name gives, which also orders the
  // headings; the tooltip names the snapshot.
  const std::optional<SnapshotDate> date = parse_snapshot_date(version.snapshot);
  // The date may be absent when the snapshot's name does not give one; the text helpers are handed
  // the optional as it is.
  const std::string date_text = version_date_text(date);
  GtkLabel* date_label = start_label(date_text, "version-date");
  gtk_label_set_ellipsize(date_label, PANGO_ELLIPSIZE_END);
  gtk_box_append(row, GTK_WIDGET(date_label));

  const std::string title = location_title(titles, version.source_address);
  // Three lines: the snapshot's name, the title of the place it came from, and an explanation of
  // the date.
  const std::string tooltip = version.snapshot + "\n" + title + "\n" + snapshot_date_explanation(date);
  gtk_widget_set_tooltip_text(GTK_WIDGET(row), tooltip.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(list_row), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 (display_name + ", " + date_text).c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 (version.snapshot + " · " + title).c_str(), -1);
  return GTK_WIDGET(row);
}

// Fills `rows` with the heading and, unless `detail` is empty, a note below it. The caller must
// have checked that `rows` is set and emptied it.
void show_empty(TwVersionsPanel* panel, const std::string& detail) {
  auto& s = state_of(panel);
  GtkLabel* heading = GTK_LABEL(gtk_label_new(translate("There are no previous versions available.").c_str()));
  gtk_label_set_wrap(heading, TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(heading), "versions-empty-heading");
  gtk_widget_set_margin_top(GTK_WIDGET(heading), 24);
  gtk_box_append(s.rows, GTK_WIDGET(heading));
  if (detail.empty()) return;
  GtkLabel* note = new_quiet_label(detail);
  gtk_label_set_xalign(note, 0.5f);
  gtk_label_set_justify(note, GTK_JUSTIFY_CENTER);
  gtk_box_append(s.rows, GTK_WIDGET(note));
}

std::string display_name_of(const std::string& location) {
  GFile* file = g_file_new_for_uri(location.c_str());
  char* base = g_file_get_basename(file);
  g_object_unref(file);
  if (base == nullptr) return {};
  char* shown = g_utf8_make_valid(base, -1);
  std::string out = shown;
  g_free(shown);
  g_free(base);
  return out;
}

// Builds the list in the order given, with a heading wherever the date group changes, and then
// takes over the versions.
void show_versions(TwVersionsPanel* panel, std::vector<PreviousVersion> versions) {
  auto& s = state_of(panel);
  GtkListBox* list = GTK_LIST_BOX(gtk_list_box_new());
  gtk_list_box_set_selection_mode(list, GTK_SELECTION_SINGLE);
  gtk_list_box_set_activate_on_single_click(list, FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(list), "versions-rows");
  gtk_accessible_update_property(GTK_ACCESSIBLE(list), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Previous versions").c_str(), -1);
  GDateTime* now = g_date_time_new_now_local();
  const std::string display_name = display_name_of(s.location);
  // Unset rather than empty, so the first version gets a heading whatever its group is called.
  std::optional<std::string> last_heading;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    const PreviousVersion& version = versions[i];
    // If the current time cannot be had, the headings are left out and the versions are still
    // listed.
    if (now != nullptr) {
      const std::string group = version_date_group(parse_snapshot_date(version.snapshot), now);
      // Each group is compared with the one before it alone: groups A, A, B, A would give three
      // headings, so one heading per group relies on the versions arriving sorted by date.
      if (group != last_heading) {
        GtkListBoxRow* heading = GTK_LIST_BOX_ROW(gtk_list_box_row_new());
        // A heading can be neither selected nor activated, so it never counts as the chosen
        // version.
        gtk_list_box_row_set_selectable(heading, FALSE);
        gtk_list_box_row_set_activatable(heading, FALSE);
        gtk_list_box_row_set_child(heading, GTK_WIDGET(start_label(group, "versions-group")));
        gtk_list_box_append(list, GTK_WIDGET(heading));
        last_heading = group;
      }
    }
    GtkListBoxRow* row = GTK_LIST_BOX_ROW(gtk_list_box_row_new());
    gtk_list_box_row_set_child(
        row, version_row(version, display_name.empty() ? version.entry.name : display_name, s.titles, row));
    // The list's own row positions include the headings, so the index is stored in the name. With
    // a heading, two versions, a second heading and a third version, the last row is at position 4
    // but is named "2".
    gtk_widget_set_name(GTK_WIDGET(row), std::to_string(i).c_str());
    gtk_list_box_append(list, GTK_WIDGET(row));
  }
  if (now != nullptr) g_date_time_unref(now);
  g_signal_connect_swapped(list, "selected-rows-changed", G_CALLBACK(+[](TwVersionsPanel* p) { update_actions(p); }),
                           panel);
  g_signal_connect_swapped(list, "row-activated",
                           G_CALLBACK(+[](TwVersionsPanel* p) { VersionsPanel::act(p, true); }), panel);
  gtk_box_append(s.rows, GTK_WIDGET(list));
  // Moved after the loop, which still reads the versions by reference. Both the versions and the
  // list must be in place before the buttons are updated, as finding the selected version needs
  // them.
  s.versions = std::move(versions);
  s.list = list;
  update_actions(panel);
}

GtkWidget* panel_button(std::string_view label, gunichar key) {
  GtkButton* button = properties_button(label);
  set_access_key_underlines(GTK_WIDGET(button), key);
  return GTK_WIDGET(button);
}

// Everything the worker needs, copied so that it does not touch the panel's state from its thread.
// The task owns the job and frees it. The result starts as Cancelled, an error that is shown to
// the user as nothing at all.
struct LookupJob {
  std::string location;
  bool is_folder = false;
  std::shared_ptr<VersionsService> service;
  std::uint64_t generation = 0;
  GWeakRef panel;
  std::expected<VersionsLookup, VersionsError> result = std::unexpected(VersionsError::fixed(VersionsError::Kind::Cancelled));
};

// The caller must have cancelled any earlier lookup, or its cancellable would be overwritten and
// leaked. Raising the generation here makes results of earlier lookups stale.
void start_lookup(TwVersionsPanel* panel) {
  auto& s = state_of(panel);
  s.pending = g_cancellable_new();
  auto* job = new LookupJob{s.location, s.is_folder, s.service, ++s.generation, {}};
  // Initialised once the job is at its final address, because a GWeakRef must not be copied or
  // moved after that.
  g_weak_ref_init(&job->panel, panel);
  // Runs back in the main context, where widgets may be touched. The weak reference becomes a
  // strong one for the length of the call; if the panel has gone, the result is dropped.
  GTask* task = g_task_new(nullptr, s.pending, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* done = static_cast<LookupJob*>(g_task_get_task_data(G_TASK(result)));
    auto* alive = static_cast<TwVersionsPanel*>(g_weak_ref_get(&done->panel));
    if (alive == nullptr) return g_debug("Failed to upgrade `panel`");
    VersionsPanel::apply_lookup(alive, done->generation, std::move(done->result));
    g_object_unref(alive);
  }, nullptr);
  // The outcome travels in the job, not in the task, so the task need not turn a cancellation into
  // an error of its own.
  g_task_set_check_cancellable(task, FALSE);
  g_task_set_task_data(task, job, +[](gpointer data) {
    auto* job = static_cast<LookupJob*>(data);
    g_weak_ref_clear(&job->panel);
    delete job;
  });
  // Runs on the worker thread, with a lister of its own. The cancellable is passed down so that
  // the lookup can end early.
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable* cancellable) {
    auto* job = static_cast<LookupJob*>(data);
    GioVersionLister lister;
    job->result = version_lookup(*job->service, lister, job->location, job->is_folder, cancellable);
    g_task_return_boolean(t, TRUE);
  });
  // The running task holds its own reference until its callback has been called.
  g_object_unref(task);
}

// The live folder a mapping proposes: the folder itself, else the item's parent; on SMB the
// share root. Shown as the user reads it, with the collection beside it.
struct SourceProposal {
  std::string live;
  std::string collection;
};

SourceProposal source_proposal(const std::string& location, bool is_folder, const Environment& titles) {
  // An item without a parent stands for itself.
  std::string live = is_folder ? location : parent_location(location).value_or(location);
  if (auto parts = parse_address(live); parts && location_scheme_kind(parts->scheme) == SchemeKind::Smb) {
    std::string_view path = parts->path;
    while (path.starts_with('/')) path.remove_prefix(1);
    const std::string_view share = path.substr(0, path.find('/'));
    // An address that names just a server has no share to go up to and is left unchanged.
    if (!share.empty()) {
      // Only the host is taken over, so the rest of the authority, such as a user name, does not
      // appear in the proposal.
      const auto host = split_authority(parts->authority).host;
      live = "smb://" + std::string(host) + "/" + std::string(share);
    }
  }
  SourceProposal out{location_title(titles, live), {}};
  std::string_view trimmed = out.live;
  while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.remove_suffix(1);
  // The separator follows the style of the title: \\nas\media gives \\nas\media\.snapshot, and
  // /home/docs/ gives /home/docs/.snapshot. Trailing separators are trimmed first so that none is
  // doubled.
  out.collection = std::string(trimmed) + (out.live.starts_with("\\\\") ? "\\.snapshot" : "/.snapshot");
  return out;
}

// The job of one save or removal, owned by its task like a LookupJob. It has no generation, since
// its outcome does not depend on which lookup is the latest.
struct SourceEdit {
  GWeakRef panel;
  std::shared_ptr<VersionsService> service;
  bool remove = false;
  std::string live, collection;
  SnapshotLayout layout = SnapshotLayout::Direct;
  std::expected<void, VersionsError> result = std::unexpected(VersionsError::fixed(VersionsError::Kind::Cancelled));
};

// Adds or removes a mapping from the texts in the editor, on a worker thread. Removing uses the
// live folder alone. Nothing happens when the editor is not shown.
void save_snapshot_source(TwVersionsPanel* panel, bool remove) {
  auto& s = state_of(panel);
  if (s.editor_live == nullptr) return;
  // The fields are read now, on the main thread, because the worker may not touch widgets and the
  // user may leave the page meanwhile. Position 1 of the drop-down is the Snapper layout, so this
  // depends on the order in which the editor lists them.
  auto* edit = new SourceEdit{{}, s.service, remove, gtk_editable_get_text(GTK_EDITABLE(s.editor_live)),
                              gtk_editable_get_text(GTK_EDITABLE(s.editor_collection)),
                              gtk_drop_down_get_selected(s.editor_layout) == 1 ? SnapshotLayout::Snapper
                                                                                 : SnapshotLayout::Direct};
  g_weak_ref_init(&edit->panel, panel);
  // No cancellable is given: a change once begun runs to its end even if the panel is closed.
  GTask* task = g_task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* done = static_cast<SourceEdit*>(g_task_get_task_data(G_TASK(result)));
    auto* alive = static_cast<TwVersionsPanel*>(g_weak_ref_get(&done->panel));
    if (alive == nullptr) return g_debug("Failed to upgrade `panel`");
    // Success returns to the list page and looks again, now with the changed sources. On failure
    // the editor stays with the typed texts and shows the message, provided its status label still
    // exists.
    if (done->result) {
      VersionsPanel::build(alive);
    } else if (GtkLabel* status = state_of(alive).editor_status) {
      gtk_label_set_text(status, done->result.error().message().c_str());
    }
    g_object_unref(alive);
  }, nullptr);
  g_task_set_task_data(task, edit, +[](gpointer data) {
    auto* edit = static_cast<SourceEdit*>(data);
    g_weak_ref_clear(&edit->panel);
    delete edit;
  });
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* edit = static_cast<SourceEdit*>(data);
    if (edit->remove) {
      // The typed text is normalised first, so the removal is asked for by location and not by the
      // text as typed. Text that cannot be normalised is reported like any other failure.
      auto live = normalise_location(edit->live);
      if (!live) {
        edit->result = std::unexpected(VersionsError::message_kind(live.error()));
      } else if (auto removed = SnapshotSources::remove(*edit->service, *live); !removed) {
        edit->result = std::unexpected(removed.error());
      } else {
        edit->result = {};
      }
    } else if (auto source = SnapshotSource::from_texts(edit->live, edit->collection, edit->layout); !source) {
      edit->result = std::unexpected(source.error());
    } else if (auto added = SnapshotSources::add(*edit->service, std::move(*source)); !added) {
      edit->result = std::unexpected(added.error());
    } else {
      edit->result = {};
    }
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

// Replaces the list page with the editor. The lookup is cancelled first; should its result still
// arrive, it finds `rows` null and is ignored.
void show_source_editor(TwVersionsPanel* panel) {
  auto& s = state_of(panel);
  VersionsPanel::cancel_lookup(panel);
  clear(panel);
  GtkBox* box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  gtk_widget_set_vexpand(GTK_WIDGET(box), TRUE);
  gtk_box_append(GTK_BOX(panel), GTK_WIDGET(box));
  gtk_box_append(box, GTK_WIDGET(new_quiet_label(translate(
                          "Map the current live folder to a directory containing dated snapshots. Each snapshot must "
                          "contain the same relative paths. These may also be existing backup folders; Tidewell does not "
                          "certify them as immutable."))));
  // A starting point for the user, who can change both fields before saving.
  const SourceProposal proposal = source_proposal(s.location, s.is_folder, s.titles);
  s.editor_live = labelled_entry(box, translate("Live folder"), proposal.live);
  s.editor_collection = labelled_entry(box, translate("Snapshot collection folder"), proposal.collection);
  const std::string direct = translate("snapshot-name / relative path");
  const std::string snapper = translate("snapshot-id / snapshot / relative path");
  // The array ends in null, as GTK expects, and its order must match the position tested when
  // saving.
  const char* layouts[] = {direct.c_str(), snapper.c_str(), nullptr};
  s.editor_layout = GTK_DROP_DOWN(gtk_drop_down_new_from_strings(layouts));
  gtk_accessible_update_property(GTK_ACCESSIBLE(s.editor_layout), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Snapshot layout").c_str(), -1);
  gtk_widget_add_css_class(GTK_WIDGET(s.editor_layout), "properties-form-field");
  gtk_widget_set_halign(GTK_WIDGET(s.editor_layout), GTK_ALIGN_START);
  gtk_box_append(box, GTK_WIDGET(s.editor_layout));
  s.editor_status = start_label("", "dialog-error");
  gtk_label_set_wrap(s.editor_status, TRUE);
  gtk_box_append(box, GTK_WIDGET(s.editor_status));
  // An empty box that takes the spare height and so keeps the buttons at the bottom.
  GtkWidget* push = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_vexpand(push, TRUE);
  gtk_box_append(box, push);
  GtkBox* actions = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
  gtk_widget_set_halign(GTK_WIDGET(actions), GTK_ALIGN_END);
  gtk_widget_add_css_class(GTK_WIDGET(actions), "snapshot-source-actions");
  GtkButton* save = properties_button(translate("Save source"));
  gtk_widget_add_css_class(GTK_WIDGET(save), "suggested-action");
  GtkButton* remove = properties_button(translate("Remove mapping"));
  GtkButton* back = properties_button(translate("Back"));
  g_signal_connect_swapped(save, "clicked", G_CALLBACK(+[](TwVersionsPanel* p) { save_snapshot_source(p, false); }), panel);
  g_signal_connect_swapped(remove, "clicked", G_CALLBACK(+[](TwVersionsPanel* p) { save_snapshot_source(p, true); }), panel);
  // Going back builds the list page anew, with a new lookup, since its widgets were removed when
  // the editor opened.
  g_signal_connect_swapped(back, "clicked", G_CALLBACK(+[](TwVersionsPanel* p) { VersionsPanel::build(p); }), panel);
  for (GtkButton* b : {save, remove, back}) gtk_box_append(actions, GTK_WIDGET(b));
  gtk_box_append(box, GTK_WIDGET(actions));
}

}  // namespace

// Stores what the panel needs but adds no content and starts no lookup; that waits for the first
// build. The new widget is returned with a floating reference, which its container takes over.
TwVersionsPanel* VersionsPanel::create(std::string location, bool is_folder, std::shared_ptr<VersionsService> service,
                                       Environment titles, std::function<bool()> restores_over_original) {
  g_assert(service && "new sets the service");
  auto* panel = TW_VERSIONS_PANEL(g_object_new(tw_versions_panel_get_type(), nullptr));
  auto& s = state_of(panel);
  s.location = std::move(location);
  s.is_folder = is_folder;
  s.service = std::move(service);
  s.titles = std::move(titles);
  s.restores_over_original = std::move(restores_over_original);
  return panel;
}

// Puts the lookup off until the panel is first mapped, so a properties window whose tab is not
// visited does not search the snapshots. Later maps find `started` set and keep what is there.
void VersionsPanel::start_when_shown(TwVersionsPanel* panel) {
  g_signal_connect(panel, "map", G_CALLBACK(+[](TwVersionsPanel* p, gpointer) {
                     if (state_of(p).started) return;
                     state_of(p).started = true;
                     build(p);
                   }),
                   nullptr);
}

// A panel already built starts over for the new location, which also closes the source editor if
// it is open.
void VersionsPanel::set_location(TwVersionsPanel* panel, std::string location) {
  state_of(panel).location = std::move(location);
  if (state_of(panel).started) build(panel);
}

// May be called when nothing is running. Cancelling is just a request: the job's callback still
// comes, and the generation or the null `rows` is what keeps its result out after a new build or
// in the editor.
void VersionsPanel::cancel_lookup(TwVersionsPanel* panel) {
  auto& s = state_of(panel);
  if (s.pending == nullptr) return;
  g_cancellable_cancel(s.pending);
  g_clear_object(&s.pending);
}

// Makes the list page from nothing and starts a lookup for it. The old lookup is cancelled and the
// old widgets are cleared before new ones are added; the state is filled before the buttons are
// updated and the lookup is started, as both read it.
void VersionsPanel::build(TwVersionsPanel* panel) {
  auto& s = state_of(panel);
  s.started = true;
  cancel_lookup(panel);
  clear(panel);

  GtkBox* intro = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12));
  gtk_widget_add_css_class(GTK_WIDGET(intro), "versions-intro");
  GtkWidget* glyph = new_glyph_image(kIntroGlyph, 32);
  gtk_widget_add_css_class(glyph, "versions-intro-glyph");
  gtk_box_append(intro, glyph);
  gtk_box_append(intro, GTK_WIDGET(new_width_limited_label(translate("Previous versions come from snapshot and backup folders."))));
  gtk_box_append(GTK_BOX(panel), GTK_WIDGET(intro));

  GtkLabel* caption = start_label(s.is_folder ? translate("Folder versions:") : translate("File versions:"),
                                  "properties-caption");
  gtk_box_append(GTK_BOX(panel), GTK_WIDGET(caption));

  GtkFrame* frame = GTK_FRAME(gtk_frame_new(nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(frame), "properties-list-frame");
  gtk_widget_add_css_class(GTK_WIDGET(frame), "versions-frame");
  gtk_widget_set_tooltip_text(
      GTK_WIDGET(frame),
      translate("Snapshots must already exist and be readable through your NAS. Built-in layouts include .snapshot, "
                "#snapshot, .zfs/snapshot, and Snapper .snapshots/<id>/snapshot. Restore a copy never overwrites the "
                "live item. A cached search result is not a previous version.")
          .c_str());
  GtkBox* inner = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  // The headings are for the eye: with this role assistive tools pass over the box, while each row
  // carries its own name and date.
  GtkWidget* columns = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  gtk_widget_add_css_class(columns, "version-columns");
  // The headings are passed along so that the handler can tell whether the pointer is over them.
  g_signal_connect(frame, "query-tooltip", G_CALLBACK(tooltip_under_headings), columns);
  GtkLabel* name_heading = start_label(translate("Name"));
  gtk_widget_set_hexpand(GTK_WIDGET(name_heading), TRUE);
  gtk_box_append(GTK_BOX(columns), GTK_WIDGET(name_heading));
  gtk_box_append(GTK_BOX(columns), GTK_WIDGET(start_label(translate("Date modified"), "version-date")));
  gtk_box_append(inner, columns);
  GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  gtk_scrolled_window_set_min_content_height(scroller, 96);
  // The list does not scroll sideways; long names and dates are shortened with an ellipsis
  // instead.
  gtk_scrolled_window_set_policy(scroller, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_vexpand(GTK_WIDGET(scroller), TRUE);
  // This box holds in turn the waiting note, the note that there is nothing, or the list.
  GtkBox* rows = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_add_css_class(GTK_WIDGET(rows), "versions-list");
  // The null ends the list of labelling widgets and the -1 ends the list of relations.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(rows), GTK_ACCESSIBLE_RELATION_LABELLED_BY, caption, nullptr, -1);
  GtkLabel* working = new_quiet_label(translate("Working on it..."));
  gtk_label_set_xalign(working, 0.5f);
  gtk_widget_set_margin_top(GTK_WIDGET(working), 24);
  gtk_box_append(rows, GTK_WIDGET(working));
  gtk_scrolled_window_set_child(scroller, GTK_WIDGET(rows));
  gtk_box_append(inner, GTK_WIDGET(scroller));
  gtk_frame_set_child(frame, GTK_WIDGET(inner));
  gtk_box_append(GTK_BOX(panel), GTK_WIDGET(frame));

  // Empty until a result brings something to report.
  GtkBox* problems = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_box_append(GTK_BOX(panel), GTK_WIDGET(problems));

  GtkBox* buttons = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
  gtk_widget_add_css_class(GTK_WIDGET(buttons), "properties-button-row");
  gtk_widget_add_css_class(GTK_WIDGET(buttons), "versions-buttons");
  GtkWidget* source = panel_button(translate("Snapshot source..."), 'S');
  gtk_widget_set_hexpand(source, TRUE);
  g_signal_connect_swapped(source, "clicked", G_CALLBACK(+[](TwVersionsPanel* p) { show_source_editor(p); }), panel);
  GtkWidget* open = panel_button(translate("Open"), 'O');
  GtkWidget* restore = panel_button(translate("Restore"), 'R');
  g_signal_connect_swapped(open, "clicked", G_CALLBACK(+[](TwVersionsPanel* p) { act(p, true); }), panel);
  g_signal_connect_swapped(restore, "clicked", G_CALLBACK(+[](TwVersionsPanel* p) { act(p, false); }), panel);
  gtk_box_append(buttons, source);
  gtk_box_append(buttons, open);
  gtk_box_append(buttons, restore);
  gtk_box_append(GTK_BOX(panel), GTK_WIDGET(buttons));

  s.rows = rows;
  s.open = open;
  s.restore = restore;
  s.problems = problems;
  // The versions of the previous build go together with their list, so no old index can be looked
  // up in a new result.
  s.versions.clear();
  s.list = nullptr;
  update_actions(panel);
  start_lookup(panel);
}

// Shows the result of a lookup on the page that asked for it.
void VersionsPanel::apply_lookup(TwVersionsPanel* panel, std::uint64_t generation,
                                 std::expected<VersionsLookup, VersionsError> result) {
  auto& s = state_of(panel);
  // Changing the location while lookup 3 runs starts lookup 4, and the result of 3 ends here. This
  // comes before `pending` is released, because that now belongs to lookup 4.
  if (generation != s.generation) return;
  g_clear_object(&s.pending);
  // The source editor has taken the place of the list page.
  if (s.rows == nullptr) return;
  empty_box(s.rows);
  if (!result) {
    // A cancelled lookup leaves the area blank rather than reporting an error.
    if (result.error().kind() != VersionsError::Kind::Cancelled) show_empty(panel, result.error().message());
    return;
  }
  if (result->versions.empty()) {
    // For a local item the heading is enough. For other locations a note adds that finding nothing
    // does not prove there is nothing on the server.
    const bool local = s.location.size() > 4 && s.location.starts_with("file:");
    show_empty(panel, local ? std::string()
                            : translate("No matching previous versions were found in readable snapshot folders. This "
                                        "does not prove that your server has no snapshots or backups."));
  } else {
    // Only the versions are moved out; the rest of the result is still read below.
    show_versions(panel, std::move(result->versions));
  }
  if (s.problems == nullptr) return;
  if (result->truncated)
    gtk_box_append(s.problems, GTK_WIDGET(new_quiet_label(
                                   translate("Showing at most 100 versions. Configure a narrower snapshot folder to see more."))));
  // Shown also when there are no versions, as the problems may explain why. The messages are
  // joined one to a line in a collapsed expander. Each build makes a new box, so messages of
  // earlier lookups do not pile up.
  if (!result->problems.empty()) {
    std::string joined;
    for (const auto& problem : result->problems) joined += (joined.empty() ? "" : "\n") + problem;
    GtkExpander* details = GTK_EXPANDER(gtk_expander_new(translate("Availability details").c_str()));
    gtk_widget_add_css_class(GTK_WIDGET(details), "snapshot-warnings");
    gtk_expander_set_child(details, GTK_WIDGET(new_quiet_label(joined)));
    gtk_box_append(s.problems, GTK_WIDGET(details));
  }
}

// Reads a row's name as an index below `count`. With a count of 3, "2" and "+2" give 2, while "3",
// "2x", "-1", an empty name and a number too large for the type give none.
std::optional<std::size_t> version_row_index(std::string_view name, std::size_t count) {
  if (name.starts_with('+')) name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
  if (error != std::errc() || end != name.data() + name.size() || index >= count) return std::nullopt;
  return index;
}

// Returns a copy, so the caller's version stays valid if the list is rebuilt. There is none while
// a lookup runs, in the source editor, or when no row is selected.
std::optional<PreviousVersion> VersionsPanel::selected_version(TwVersionsPanel* panel) {
  auto& s = state_of(panel);
  if (s.list == nullptr) return std::nullopt;
  GtkListBoxRow* row = gtk_list_box_get_selected_row(s.list);
  if (row == nullptr) return std::nullopt;
  // A row whose name was not set reports its class name, which is not a number and so gives no
  // version.
  const char* name = gtk_widget_get_name(GTK_WIDGET(row));
  auto index = version_row_index(name != nullptr ? name : "", s.versions.size());
  if (!index) return std::nullopt;
  return s.versions[*index];
}

// Hands the selected version to the browser window that the properties belong to. Without a
// selection or such a window nothing happens, since the actions live on that window.
void VersionsPanel::act(TwVersionsPanel* panel, bool open) {
  auto version = selected_version(panel);
  if (!version) return;
  TwPropertiesWindow* properties = PropertiesWindow::of_widget(GTK_WIDGET(panel));
  GtkWindow* browser = properties != nullptr ? PropertiesWindow::owner_window(GTK_WINDOW(properties)) : nullptr;
  if (browser == nullptr) return;
  // The browser is brought forward first, so the user sees the window in which the action takes
  // effect.
  gtk_window_present(browser);
  if (open) {
    const OpenVersionRequest request = version_open_request(*version);
    gtk_widget_activate_action(GTK_WIDGET(browser), "win.browse-snapshot", "(sss)", request.version.c_str(),
                               request.show.c_str(), request.snapshot.c_str());
  } else {
    // The live item's location goes along with the version's address, and the receiver of the
    // action settles where the restored item goes.
    gtk_widget_activate_action(GTK_WIDGET(browser), "win.restore-version", "(sss)", version->entry.uri.c_str(),
                               version->snapshot.c_str(), state_of(panel).location.c_str());
  }
}

}  // namespace tw
