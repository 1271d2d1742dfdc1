/*
 * Builds the Location tab, where a standard folder is pointed at another directory, and carries a
 * typed destination through check and consent to the apply task. The widget's state lives in a
 * heap-allocated State shared by the LocationPanel functions. A pool job first loads the present
 * location and the mounts into fill; edits, the drive picker and the restore buttons then change
 * the field and drop the last check. A successful check stores the plan that has_pending_change
 * needs, together with a ticked consent box and no running apply. Both the panel's own button and
 * the window's change probe end in the same apply task.
 */
#include "tw-app/properties/location_panel.hpp"

#include <new>

#include "tw-app/settings_store/weak_object.hpp"

#include "tw-app/dialog/form_fields.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/properties/access_keys.hpp"
#include "tw-app/properties/mount_assistant.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

// GObject allocates the instance as zeroed memory and runs no C++ constructors, so members that
// need construction sit in State behind a pointer.
struct _TwLocationPanel {
  GtkBox parent_instance;
  struct State {
    tw::StandardFolderKind folder = tw::StandardFolderKind::None;
    std::shared_ptr<tw::FolderRelocation> relocation;
    tw::LocationApplyTask apply;
    // The plan of the last successful check. It counts only while the field still shows its path,
    // see destination_is_checked.
    std::optional<tw::RelocationPlan> checked;
    // Empty until the background read has delivered; restore_default and use_previous do nothing
    // before that.
    std::optional<tw::FolderLocationState> loaded;
    // In the same order as the picker's rows, shifted by one for the prompt row.
    std::vector<tw::MountRecord> network_drives;
    GtkBox* picker = nullptr;
    GtkBox* controls = nullptr;
    // True while an apply runs, as told through set_applying; it blocks a second apply from the
    // button and from the probe.
    bool busy = false;
    // Set while code writes the field, so that the entry's "changed" signal is not taken for
    // typing by the user.
    bool suppress_edits = false;
    tw::LocationPanel::Parts parts;
  };
  State* state;
};

G_DEFINE_FINAL_TYPE(TwLocationPanel, tw_location_panel, GTK_TYPE_BOX)

static void tw_location_panel_init(TwLocationPanel* self) {
  // Runs inside g_object_new, so create can fill the state as soon as it holds the panel.
  self->state = new _TwLocationPanel::State();
  gtk_orientable_set_orientation(GTK_ORIENTABLE(self), GTK_ORIENTATION_VERTICAL);
  gtk_box_set_spacing(GTK_BOX(self), 8);
}

static void tw_location_panel_finalize(GObject* object) {
  // Frees what init allocated, then hands over to the parent class, which must still run to
  // release the widget itself.
  delete TW_LOCATION_PANEL(object)->state;
  G_OBJECT_CLASS(tw_location_panel_parent_class)->finalize(object);
}

static void tw_location_panel_class_init(TwLocationPanelClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tw_location_panel_finalize;
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "location-panel");
}

namespace tw {
namespace {

constexpr const char* kPanelKey = "tw-location-panel";

_TwLocationPanel::State& state_of(TwLocationPanel* panel) { return *panel->state; }

// Gives a path as valid UTF-8 for widgets. The conversion can replace bytes that are not valid
// text, so the result is for display and comparison, while the plan keeps the real path.
std::string shown_path(const std::filesystem::path& path) {
  gchar* text = g_filename_display_name(path.c_str());
  std::string shown = text != nullptr ? text : "";
  g_free(text);
  return shown;
}

// Sets the field without running the edit handler's work. gtk_editable_set_text emits "changed"
// before it returns, so the flag needs to be up only around the call. Callers that want the old
// check dropped must reset it themselves.
void write_field(TwLocationPanel* panel, const std::string& text) {
  auto& state = state_of(panel);
  state.suppress_edits = true;
  gtk_editable_set_text(GTK_EDITABLE(state.parts.field), text.c_str());
  state.suppress_edits = false;
}

// Holds the panel weakly for a signal; a gone panel is logged and ignored.
template <typename F>
void connect_weak(gpointer instance, const char* signal, TwLocationPanel* panel, F) {
  struct Hold {
    GWeakRef panel;
  };
  auto* hold = new Hold{};
  g_weak_ref_init(&hold->panel, panel);
  // The callback has to be a plain C function and so cannot capture the handler. It creates a
  // fresh F on each signal instead, which is why the handlers are stateless structs.
  g_signal_connect_data(
      instance, signal, G_CALLBACK(+[](GObject*, gpointer data) {
        auto* hold = static_cast<Hold*>(data);
        // g_weak_ref_get returns a strong reference, which keeps the panel alive while the handler
        // runs and is released after it.
        auto* alive = static_cast<TwLocationPanel*>(g_weak_ref_get(&hold->panel));
        if (alive == nullptr) return g_debug("Failed to upgrade `panel`");
        F{}(alive);
        g_object_unref(alive);
      }),
      hold, +[](gpointer data, GClosure*) {
        // Runs when the handler is disconnected or the emitting widget goes away, and frees the
        // holder then.
        auto* hold = static_cast<Hold*>(data);
        g_weak_ref_clear(&hold->panel);
        delete hold;
      },
      GConnectFlags(0));
}

// Typing makes the last check worthless: the plan is dropped, Apply turns off and the status asks
// for a new check.
struct OnEdited {
  void operator()(TwLocationPanel* panel) const {
    auto& state = state_of(panel);
    if (state.suppress_edits) return;
    state.checked.reset();
    LocationPanel::refresh_apply_sensitivity(panel);
    LocationPanel::set_status(panel, translate("Check the changed destination before applying."), StatusTone::Plain);
  }
};
struct OnCheck {
  void operator()(TwLocationPanel* panel) const { LocationPanel::check(panel); }
};
struct OnConsent {
  void operator()(TwLocationPanel* panel) const { LocationPanel::refresh_apply_sensitivity(panel); }
};
struct OnApply {
  void operator()(TwLocationPanel* panel) const { LocationPanel::apply_clicked(panel); }
};
struct OnRestoreDefault {
  void operator()(TwLocationPanel* panel) const { LocationPanel::restore_default(panel); }
};
struct OnUsePrevious {
  void operator()(TwLocationPanel* panel) const { LocationPanel::use_previous(panel); }
};

// The shares mounted through CIFS, in mount-table order.
std::vector<MountRecord> cifs_mounts(const std::vector<MountRecord>& mounts) {
  std::vector<MountRecord> out;
  for (const MountRecord& m : mounts)
    if (m.fs_type == "cifs" || m.fs_type == "smb3") out.push_back(m);
  return out;
}

// Both results of the initial read travel together, so the panel is filled in one step.
struct Loaded {
  std::optional<FolderLocationState> state;
  std::vector<MountRecord> mounts;
};

}  // namespace

// Works without a relocation service too, in which case nothing is loaded and check does nothing.
// The new widget has a floating reference, which its future parent takes over.
TwLocationPanel* LocationPanel::create(StandardFolderKind folder, std::shared_ptr<FolderRelocation> relocation,
                                       LocationApplyTask apply) {
  auto* panel = TW_LOCATION_PANEL(g_object_new(tw_location_panel_get_type(), nullptr));
  auto& state = state_of(panel);
  state.folder = folder;
  state.relocation = std::move(relocation);
  state.apply = std::move(apply);
  GtkBox* box = GTK_BOX(panel);

  gtk_box_append(box, GTK_WIDGET(new_quiet_label(translate_format(
                          "Choose where {label} is stored. Applications that honor Linux’s standard-folder settings "
                          "will use this location.",
                          {{"label", standard_folder_title(folder)}}))));

  GtkWidget* field_label = gtk_label_new_with_mnemonic(translate("Folder location").c_str());
  gtk_label_set_xalign(GTK_LABEL(field_label), 0);
  gtk_widget_add_css_class(field_label, "field-label");
  gtk_box_append(box, field_label);
  state.parts.field = GTK_ENTRY(gtk_entry_new());
  gtk_widget_set_hexpand(GTK_WIDGET(state.parts.field), TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(field_label), GTK_WIDGET(state.parts.field));
  gtk_box_append(box, GTK_WIDGET(state.parts.field));

  state.picker = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_box_append(box, GTK_WIDGET(state.picker));
  GtkWidget* controls = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  state.controls = GTK_BOX(controls);
  gtk_widget_add_css_class(controls, "location-controls");
  state.parts.check = properties_icon_button(translate("Check location"), "CheckMark");
  set_access_key_underlines(GTK_WIDGET(state.parts.check), 'c');
  gtk_box_append(GTK_BOX(controls), GTK_WIDGET(state.parts.check));
  state.parts.restore_default = properties_icon_button(translate("Restore default"), "ArrowReset");
  set_access_key_underlines(GTK_WIDGET(state.parts.restore_default), 'r');
  gtk_box_append(GTK_BOX(controls), GTK_WIDGET(state.parts.restore_default));
  gtk_box_append(box, controls);

  // The accessible role cannot be changed once it is set, so it is passed at construction. The
  // status role lets screen readers announce changes of the text.
  state.parts.status = GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
  gtk_label_set_xalign(state.parts.status, 0);
  gtk_label_set_wrap(state.parts.status, TRUE);
  gtk_label_set_wrap_mode(state.parts.status, PANGO_WRAP_WORD_CHAR);
  gtk_widget_add_css_class(GTK_WIDGET(state.parts.status), "location-status");
  gtk_box_append(box, GTK_WIDGET(state.parts.status));

  GtkWidget* warning = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_widget_add_css_class(warning, "location-warning");
  GtkWidget* info = new_glyph_image("Info", 18);
  gtk_widget_set_valign(info, GTK_ALIGN_START);
  gtk_box_append(GTK_BOX(warning), info);
  GtkWidget* warning_texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_hexpand(warning_texts, TRUE);
  GtkWidget* warning_text = GTK_WIDGET(new_quiet_label(
      translate("Apply changes only the setting: existing files are NOT moved unless you choose to move them "
                "afterwards. Your browser may have its own download setting—set it to the same Linux path. A network "
                "folder is unavailable while its server is offline.")));
  gtk_widget_set_hexpand(warning_text, TRUE);
  gtk_box_append(GTK_BOX(warning_texts), warning_text);
  gtk_box_append(GTK_BOX(warning), warning_texts);
  gtk_box_append(box, warning);

  state.parts.browser_integration =
      new_checkbox_row(translate("Also update Brave’s download directory (choose profiles after Apply)."), false);
  // The row is built for every folder and merely hidden outside Downloads, so the pointer in parts
  // is valid in both cases.
  gtk_widget_set_visible(GTK_WIDGET(state.parts.browser_integration), folder == StandardFolderKind::Download);
  gtk_box_append(box, GTK_WIDGET(state.parts.browser_integration));

  state.parts.consent = new_checkbox_row(translate("Change the system folder location; leave existing files in place."), false);
  gtk_box_append(box, GTK_WIDGET(state.parts.consent));

  state.parts.apply = properties_icon_button(translate("Apply location"), "CheckMark");
  set_access_key_underlines(GTK_WIDGET(state.parts.apply), 'l');
  gtk_widget_add_css_class(GTK_WIDGET(state.parts.apply), "suggested-action");
  gtk_widget_set_margin_top(GTK_WIDGET(state.parts.apply), 8);
  gtk_box_append(box, GTK_WIDGET(state.parts.apply));
  gtk_box_append(box, build_network_mount_assistant(panel));

  // Connected after all the parts exist, because the handlers reach across them: an edit, for
  // example, reads the consent box and sets both the Apply button and the status label.
  connect_weak(state.parts.field, "changed", panel, OnEdited{});
  connect_weak(state.parts.restore_default, "clicked", panel, OnRestoreDefault{});
  connect_weak(state.parts.check, "clicked", panel, OnCheck{});
  connect_weak(state.parts.consent, "toggled", panel, OnConsent{});
  connect_weak(state.parts.apply, "clicked", panel, OnApply{});
  // Consent starts off and nothing is checked, so this turns Apply off from the start. The panel
  // has no window yet, so no window button is updated.
  refresh_apply_sensitivity(panel);

  // The folder's present location and the mounted shares, read off the main thread.
  if (state.relocation) {
    // The window may close before the read ends; a weak hold lets the panel go, and the late
    // result is then ignored.
    WeakObject<TwLocationPanel> weak(panel);
    run_on_pool<Loaded>(
        [relocation = state.relocation, folder] {
          // The service's own mount reader is preferred, with the system mount table as the
          // fallback. A failed read becomes an empty list, so the folder's location still appears,
          // without a drive picker.
          auto mounts = relocation->mount_reader ? relocation->mount_reader() : read_mountinfo();
          return Loaded{relocation->location_state(folder), mounts.value_or(std::vector<MountRecord>{})};
        },
        [weak](std::optional<Loaded> loaded) {
          Ref<TwLocationPanel> alive = weak.lock();
          if (!alive || !loaded || !loaded->state) return;
          LocationPanel::fill(alive.get(), std::move(*loaded->state), loaded->mounts);
        });
  }
  return panel;
}

void LocationPanel::append_to(GtkWindow* properties, TwLocationPanel* panel) {
  // Object data set this way takes no reference; the panel is kept alive by the tab it is put into
  // below.
  g_object_set_data(G_OBJECT(properties), kPanelKey, panel);
  PropertiesWindow::append_tab(properties, "location", translate("Location"), GTK_WIDGET(panel));
  WeakObject<TwLocationPanel> weak(panel);
  // Lets the window's own Apply cover this tab. The probe holds the panel weakly, so it does not
  // keep the panel alive, and a panel that is gone reports no change.
  PropertiesWindow::add_trailing_change_probe(
      properties, ChangeProbe{[weak] {
                                Ref<TwLocationPanel> alive = weak.lock();
                                return alive && has_pending_change(alive.get());
                              },
                              [weak](std::function<void(ApplyOutcome)> done) {
                                Ref<TwLocationPanel> alive = weak.lock();
                                // With no panel or no task there is nothing to apply, and the run
                                // is told so as a success; done must still be called so that the
                                // run can go on.
                                if (!alive || !state_of(alive.get()).apply) return done({});
                                // The task reports an optional failure text, which is turned into
                                // the window's outcome: a text becomes an error, none becomes
                                // success.
                                state_of(alive.get()).apply(alive.get(), [done = std::move(done)](std::optional<std::string> failure) {
                                  if (failure) return done(std::unexpected(*failure));
                                  done({});
                                });
                              }});
}

TwLocationPanel* LocationPanel::of_window(GtkWindow* properties) {
  GtkWidget* page = PropertiesWindow::page_named(properties, "location");
  // The type test covers both a window without this tab and a page of that name that is some other
  // widget.
  return page != nullptr && TW_IS_LOCATION_PANEL(page) ? TW_LOCATION_PANEL(page) : nullptr;
}

LocationPanel::Parts LocationPanel::parts(TwLocationPanel* panel) { return state_of(panel).parts; }
StandardFolderKind LocationPanel::folder(TwLocationPanel* panel) { return state_of(panel).folder; }
std::shared_ptr<FolderRelocation> LocationPanel::relocation(TwLocationPanel* panel) {
  return state_of(panel).relocation;
}

// Compares the displayed form of the checked path with the field. A plan for "/srv/docs" stops
// counting once the field reads "/srv/docs2", even if nothing has reset it.
bool LocationPanel::destination_is_checked(TwLocationPanel* panel) {
  auto& state = state_of(panel);
  return state.checked &&
         shown_path(state.checked->path) == gtk_editable_get_text(GTK_EDITABLE(state.parts.field));
}

// The one condition for both Apply buttons: no apply running, consent ticked and the field equal
// to the checked path.
bool LocationPanel::has_pending_change(TwLocationPanel* panel) {
  auto& state = state_of(panel);
  return !state.busy && gtk_check_button_get_active(state.parts.consent) && destination_is_checked(panel);
}

void LocationPanel::refresh_apply_sensitivity(TwLocationPanel* panel) {
  auto& state = state_of(panel);
  gtk_widget_set_sensitive(GTK_WIDGET(state.parts.apply), has_pending_change(panel));
  // Before the panel is placed in a window its root is null or not a window, and only the panel's
  // own button is updated.
  if (auto* root = gtk_widget_get_root(GTK_WIDGET(panel)); root != nullptr && GTK_IS_WINDOW(root))
    PropertiesWindow::update_apply_button(GTK_WINDOW(root));
}

// Changes the flag alone; the buttons follow at the next refresh_apply_sensitivity.
void LocationPanel::set_applying(TwLocationPanel* panel, bool applying) { state_of(panel).busy = applying; }
bool LocationPanel::applying(TwLocationPanel* panel) { return state_of(panel).busy; }

void LocationPanel::set_status(TwLocationPanel* panel, const std::string& text, StatusTone tone) {
  GtkWidget* label = GTK_WIDGET(state_of(panel).parts.status);
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  // Setting the classes replaces the whole list, which removes an earlier "valid" or "error" but
  // means the base class must be named again. For Plain the second entry stays null and ends the
  // list there.
  const char* classes[] = {"location-status", nullptr, nullptr};
  if (tone == StatusTone::Valid) classes[1] = "valid";
  if (tone == StatusTone::Error) classes[1] = "error";
  gtk_widget_set_css_classes(label, classes);
}

// Takes over a new current and previous folder and returns the panel to its unchecked state.
// Consent is cleared as well, so the next change has to be confirmed afresh.
void LocationPanel::record_current(TwLocationPanel* panel, const std::filesystem::path& current,
                                   const std::filesystem::path& previous) {
  auto& state = state_of(panel);
  if (state.loaded) {
    state.loaded->current = current;
    state.loaded->previous = previous;
  }
  write_field(panel, shown_path(current));
  state.checked.reset();
  gtk_check_button_set_active(state.parts.consent, FALSE);
  // Clearing the box emits "toggled", which refreshes too, but not when the box was already off;
  // this call covers that case.
  refresh_apply_sensitivity(panel);
}

// Common path for destinations the user did not type. write_field silences the edit handler, so
// the reset, the refresh and the status are done here, and the new path still has to be checked.
void LocationPanel::set_destination(TwLocationPanel* panel, const std::string& text, const std::string& status) {
  write_field(panel, text);
  state_of(panel).checked.reset();
  refresh_apply_sensitivity(panel);
  set_status(panel, status, StatusTone::Plain);
}

void LocationPanel::use_previous(TwLocationPanel* panel) {
  auto& state = state_of(panel);
  if (!state.loaded || !state.loaded->previous) return;
  set_destination(panel, shown_path(*state.loaded->previous), translate("Check the previous folder, then Apply."));
}

void LocationPanel::restore_default(TwLocationPanel* panel) {
  auto& state = state_of(panel);
  if (!state.loaded) return;
  set_destination(panel, shown_path(state.loaded->default_path),
                  translate("Check this folder, then Apply. Existing files stay where they are."));
}

void LocationPanel::pick_mounted_drive(TwLocationPanel* panel, guint row) {
  auto& state = state_of(panel);
  // Row 0 is the prompt. With two drives, rows 1 and 2 map to entries 0 and 1, and row 3 is
  // refused, as is GTK's "nothing selected" position, which is the largest guint.
  if (row == 0 || row > state.network_drives.size()) return;
  set_destination(panel, shown_path(state.network_drives[row - 1].mount_point),
                  translate("Check this destination before applying."));
}

void LocationPanel::use_mount_target(TwLocationPanel* panel, const std::string& path) {
  set_destination(panel, path, translate("After mounting, click Check location."));
}

void LocationPanel::fill(TwLocationPanel* panel, FolderLocationState loaded, const std::vector<MountRecord>& mounts) {
  auto& state = state_of(panel);
  // The button exists only if there is a previous folder to return to, and is added once even if
  // fill runs again.
  if (loaded.previous && state.parts.use_previous == nullptr) {
    state.parts.use_previous = properties_icon_button(translate("Use previous"), "History");
    gtk_box_append(state.controls, GTK_WIDGET(state.parts.use_previous));
    connect_weak(state.parts.use_previous, "clicked", panel, OnUsePrevious{});
  }
  // Must come before the move on the next line, which empties the loaded paths.
  write_field(panel, shown_path(loaded.current));
  state.loaded = std::move(loaded);
  state.network_drives = cifs_mounts(mounts);
  // Without network drives there is no picker, and an existing picker is not built a second time.
  if (state.network_drives.empty() || state.parts.drives != nullptr) return;
  GtkStringList* rows = gtk_string_list_new(nullptr);
  gtk_string_list_append(rows, translate("Choose a mounted network drive…").c_str());
  // Rows are added in list order because pick_mounted_drive finds the drive by row number alone.
  for (const MountRecord& m : state.network_drives)
    gtk_string_list_append(rows, (m.source + " → " + shown_path(m.mount_point)).c_str());
  state.parts.drives = GTK_DROP_DOWN(gtk_drop_down_new(G_LIST_MODEL(rows), nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(state.parts.drives), "mount-picker");
  gtk_accessible_update_property(GTK_ACCESSIBLE(state.parts.drives), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Mounted network drives").c_str(), -1);
  gtk_box_append(state.picker, GTK_WIDGET(state.parts.drives));
  // A notify handler receives an extra GParamSpec argument, so the two-argument callback of
  // connect_weak does not fit. The weak holder is deleted together with the connection.
  g_signal_connect_data(state.parts.drives, "notify::selected", G_CALLBACK(+[](GtkDropDown* drives, GParamSpec*, gpointer data) {
                          Ref<TwLocationPanel> alive = static_cast<WeakObject<TwLocationPanel>*>(data)->lock();
                          if (!alive) return g_debug("Failed to upgrade `panel`");
                          LocationPanel::pick_mounted_drive(alive.get(), gtk_drop_down_get_selected(drives));
                        }),
                        new WeakObject<TwLocationPanel>(panel),
                        +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwLocationPanel>*>(data); },
                        GConnectFlags(0));
}

// Checks the typed destination on a pool thread. The button stays off until the answer arrives, so
// clicks cannot start overlapping checks, while the field remains editable.
void LocationPanel::check(TwLocationPanel* panel) {
  auto& state = state_of(panel);
  if (!state.relocation) return;
  gtk_widget_set_sensitive(GTK_WIDGET(state.parts.check), FALSE);
  // The old plan goes before the new check starts, so Apply is off while the answer is pending.
  state.checked.reset();
  refresh_apply_sensitivity(panel);
  std::string typed = gtk_editable_get_text(GTK_EDITABLE(state.parts.field));
  set_status(panel, translate("Checking the folder and write access…"), StatusTone::Plain);
  // A GWeakRef must not be moved in memory, whereas a lambda's captures may be. It therefore lives
  // on the heap, and the completion clears and frees it.
  GWeakRef* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, panel);
  // The job gets copies of the service, the folder and the text, so it never touches the panel
  // from the pool thread.
  run_on_pool<RelocationResult<RelocationPlan>>(
      [relocation = state.relocation, folder = state.folder, typed] { return relocation->check(folder, typed); },
      [weak, typed](std::optional<RelocationResult<RelocationPlan>> result) {
        auto* alive = static_cast<TwLocationPanel*>(g_weak_ref_get(weak));
        g_weak_ref_clear(weak);
        g_free(weak);
        if (alive == nullptr) return g_debug("Failed to upgrade `panel`");
        auto& state = state_of(alive);
        gtk_widget_set_sensitive(GTK_WIDGET(state.parts.check), TRUE);
        if (!result) return g_object_unref(alive);
        // The answer belongs to the text as it was at the click. If the field has changed since,
        // the result is dropped and no plan is stored.
        if (typed != gtk_editable_get_text(GTK_EDITABLE(state.parts.field))) {
          set_status(alive, translate("The destination changed. Check it again."), StatusTone::Plain);
        } else if (!*result) {
          set_status(alive, result->error().sentence(), StatusTone::Error);
        } else {
          // Shows the path as the check resolved it, which may differ from what was typed;
          // destination_is_checked compares the field with exactly this form.
          write_field(alive, shown_path((*result)->path));
          const std::string kind = translate((*result)->on_smb_share ? "Mounted network folder" : "Local folder");
          set_status(alive, kind + " · " + shown_path((*result)->path), StatusTone::Valid);
          state.checked = std::move(**result);
          // Has to follow the storing of the plan, since the button state is worked out from it.
          // Apply turns on here only if consent is already ticked.
          refresh_apply_sensitivity(alive);
        }
        g_object_unref(alive);
      });
}

// Tests the conditions of has_pending_change one at a time, so the status can name the step that
// is missing. A running apply or a panel without a task ends the click silently.
void LocationPanel::apply_clicked(TwLocationPanel* panel) {
  auto& state = state_of(panel);
  if (!gtk_check_button_get_active(state.parts.consent))
    return set_status(panel, translate("Confirm the change using the checkbox first."), StatusTone::Plain);
  if (!destination_is_checked(panel))
    return set_status(panel, translate("Check the destination first."), StatusTone::Plain);
  if (state.busy || !state.apply) return;
  // The callback is empty: unlike the window's probe, this route passes the outcome to no one.
  state.apply(panel, [](std::optional<std::string>) {});
}

}  // namespace tw
