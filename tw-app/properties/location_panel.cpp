#include "tw-app/properties/location_panel.hpp"

#include <new>

#include "tw-app/properties/properties_window.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

struct _TwLocationPanel {
  GtkBox parent_instance;
  struct State {
    tw::StandardFolderKind folder = tw::StandardFolderKind::None;
    std::shared_ptr<tw::FolderRelocation> relocation;
    tw::LocationApplyTask apply;
    std::optional<tw::RelocationPlan> checked;
    bool busy = false;
    bool suppress_edits = false;
    tw::LocationPanel::Parts parts;
  };
  State* state;
};

G_DEFINE_FINAL_TYPE(TwLocationPanel, tw_location_panel, GTK_TYPE_BOX)

static void tw_location_panel_init(TwLocationPanel* self) {
  self->state = new _TwLocationPanel::State();
  gtk_orientable_set_orientation(GTK_ORIENTABLE(self), GTK_ORIENTATION_VERTICAL);
  gtk_box_set_spacing(GTK_BOX(self), 8);
}

static void tw_location_panel_finalize(GObject* object) {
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

std::string shown_path(const std::filesystem::path& path) {
  gchar* text = g_filename_display_name(path.c_str());
  std::string shown = text != nullptr ? text : "";
  g_free(text);
  return shown;
}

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
  g_signal_connect_data(
      instance, signal, G_CALLBACK(+[](GObject*, gpointer data) {
        auto* hold = static_cast<Hold*>(data);
        auto* alive = static_cast<TwLocationPanel*>(g_weak_ref_get(&hold->panel));
        if (alive == nullptr) return g_debug("Failed to upgrade `panel`");
        F{}(alive);
        g_object_unref(alive);
      }),
      hold, +[](gpointer data, GClosure*) {
        auto* hold = static_cast<Hold*>(data);
        g_weak_ref_clear(&hold->panel);
        delete hold;
      },
      GConnectFlags(0));
}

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

}  // namespace

TwLocationPanel* LocationPanel::create(StandardFolderKind folder, std::shared_ptr<FolderRelocation> relocation,
                                       LocationApplyTask apply) {
  auto* panel = TW_LOCATION_PANEL(g_object_new(tw_location_panel_get_type(), nullptr));
  auto& state = state_of(panel);
  state.folder = folder;
  state.relocation = std::move(relocation);
  state.apply = std::move(apply);
  GtkBox* box = GTK_BOX(panel);

  GtkWidget* intro = gtk_label_new(
      translate_format("Choose where {label} is stored. Applications that honor Linux’s standard-folder settings will "
                       "use this location.",
                       {{"label", standard_folder_title(folder)}})
          .c_str());
  gtk_label_set_wrap(GTK_LABEL(intro), TRUE);
  gtk_label_set_xalign(GTK_LABEL(intro), 0);
  gtk_widget_add_css_class(intro, "dim-label");
  gtk_box_append(box, intro);

  GtkWidget* field_label = gtk_label_new_with_mnemonic(translate("Folder location").c_str());
  gtk_label_set_xalign(GTK_LABEL(field_label), 0);
  gtk_widget_add_css_class(field_label, "field-label");
  gtk_box_append(box, field_label);
  state.parts.field = GTK_ENTRY(gtk_entry_new());
  gtk_widget_set_hexpand(GTK_WIDGET(state.parts.field), TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(field_label), GTK_WIDGET(state.parts.field));
  gtk_box_append(box, GTK_WIDGET(state.parts.field));

  GtkWidget* controls = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_add_css_class(controls, "location-controls");
  state.parts.check = properties_button(translate("_Check location"));
  gtk_box_append(GTK_BOX(controls), GTK_WIDGET(state.parts.check));
  gtk_box_append(box, controls);

  state.parts.status = GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
  gtk_label_set_xalign(state.parts.status, 0);
  gtk_label_set_wrap(state.parts.status, TRUE);
  gtk_label_set_wrap_mode(state.parts.status, PANGO_WRAP_WORD_CHAR);
  gtk_widget_add_css_class(GTK_WIDGET(state.parts.status), "location-status");
  gtk_box_append(box, GTK_WIDGET(state.parts.status));

  GtkWidget* warning = gtk_label_new(
      translate("Apply changes only the setting: existing files are NOT moved unless you choose to move them "
                "afterwards. Your browser may have its own download setting—set it to the same Linux path. A network "
                "folder is unavailable while its server is offline.")
          .c_str());
  gtk_label_set_wrap(GTK_LABEL(warning), TRUE);
  gtk_label_set_xalign(GTK_LABEL(warning), 0);
  gtk_widget_add_css_class(warning, "location-warning");
  gtk_box_append(box, warning);

  state.parts.consent = GTK_CHECK_BUTTON(
      gtk_check_button_new_with_label(translate("Change the system folder location; leave existing files in place.").c_str()));
  gtk_box_append(box, GTK_WIDGET(state.parts.consent));

  state.parts.apply = properties_button(translate("Apply _location"));
  gtk_widget_add_css_class(GTK_WIDGET(state.parts.apply), "suggested-action");
  gtk_widget_set_margin_top(GTK_WIDGET(state.parts.apply), 8);
  gtk_box_append(box, GTK_WIDGET(state.parts.apply));

  connect_weak(state.parts.field, "changed", panel, OnEdited{});
  connect_weak(state.parts.check, "clicked", panel, OnCheck{});
  connect_weak(state.parts.consent, "toggled", panel, OnConsent{});
  connect_weak(state.parts.apply, "clicked", panel, OnApply{});
  refresh_apply_sensitivity(panel);

  // The folder's present location, read off the main thread.
  if (state.relocation) {
    GWeakRef* weak = g_new0(GWeakRef, 1);
    g_weak_ref_init(weak, panel);
    run_on_pool<FolderLocationState>(
        [relocation = state.relocation, folder] { return relocation->location_state(folder); },
        [weak](std::optional<FolderLocationState> loaded) {
          auto* alive = static_cast<TwLocationPanel*>(g_weak_ref_get(weak));
          g_weak_ref_clear(weak);
          g_free(weak);
          if (alive == nullptr) return;
          if (loaded) write_field(alive, shown_path(loaded->current));
          g_object_unref(alive);
        });
  }
  return panel;
}

void LocationPanel::append_to(GtkWindow* properties, TwLocationPanel* panel) {
  g_object_set_data(G_OBJECT(properties), kPanelKey, panel);
  PropertiesWindow::append_tab(properties, "location", translate("Location"), GTK_WIDGET(panel));
}

TwLocationPanel* LocationPanel::of_window(GtkWindow* properties) {
  GtkWidget* page = PropertiesWindow::page_named(properties, "location");
  return page != nullptr && TW_IS_LOCATION_PANEL(page) ? TW_LOCATION_PANEL(page) : nullptr;
}

LocationPanel::Parts LocationPanel::parts(TwLocationPanel* panel) { return state_of(panel).parts; }
StandardFolderKind LocationPanel::folder(TwLocationPanel* panel) { return state_of(panel).folder; }
std::shared_ptr<FolderRelocation> LocationPanel::relocation(TwLocationPanel* panel) {
  return state_of(panel).relocation;
}

bool LocationPanel::destination_is_checked(TwLocationPanel* panel) {
  auto& state = state_of(panel);
  return state.checked &&
         shown_path(state.checked->path) == gtk_editable_get_text(GTK_EDITABLE(state.parts.field));
}

void LocationPanel::refresh_apply_sensitivity(TwLocationPanel* panel) {
  auto& state = state_of(panel);
  const bool on =
      !state.busy && gtk_check_button_get_active(state.parts.consent) && destination_is_checked(panel);
  gtk_widget_set_sensitive(GTK_WIDGET(state.parts.apply), on);
  if (auto* root = gtk_widget_get_root(GTK_WIDGET(panel)); root != nullptr && GTK_IS_WINDOW(root))
    PropertiesWindow::update_apply_button(GTK_WINDOW(root));
}

void LocationPanel::set_applying(TwLocationPanel* panel, bool applying) { state_of(panel).busy = applying; }
bool LocationPanel::applying(TwLocationPanel* panel) { return state_of(panel).busy; }

void LocationPanel::set_status(TwLocationPanel* panel, const std::string& text, StatusTone tone) {
  GtkWidget* label = GTK_WIDGET(state_of(panel).parts.status);
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  const char* classes[] = {"location-status", nullptr, nullptr};
  if (tone == StatusTone::Valid) classes[1] = "valid";
  if (tone == StatusTone::Error) classes[1] = "error";
  gtk_widget_set_css_classes(label, classes);
}

void LocationPanel::record_current(TwLocationPanel* panel, const std::filesystem::path& current) {
  auto& state = state_of(panel);
  write_field(panel, shown_path(current));
  state.checked.reset();
  gtk_check_button_set_active(state.parts.consent, FALSE);
  refresh_apply_sensitivity(panel);
}

void LocationPanel::check(TwLocationPanel* panel) {
  auto& state = state_of(panel);
  if (!state.relocation) return;
  gtk_widget_set_sensitive(GTK_WIDGET(state.parts.check), FALSE);
  state.checked.reset();
  refresh_apply_sensitivity(panel);
  std::string typed = gtk_editable_get_text(GTK_EDITABLE(state.parts.field));
  set_status(panel, translate("Checking the folder and write access…"), StatusTone::Plain);
  GWeakRef* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, panel);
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
        if (typed != gtk_editable_get_text(GTK_EDITABLE(state.parts.field))) {
          set_status(alive, translate("The destination changed. Check it again."), StatusTone::Plain);
        } else if (!*result) {
          set_status(alive, result->error().sentence(), StatusTone::Error);
        } else {
          write_field(alive, shown_path((*result)->path));
          const std::string kind = translate((*result)->on_smb_share ? "Mounted network folder" : "Local folder");
          set_status(alive, kind + " · " + shown_path((*result)->path), StatusTone::Valid);
          state.checked = std::move(**result);
          refresh_apply_sensitivity(alive);
        }
        g_object_unref(alive);
      });
}

void LocationPanel::apply_clicked(TwLocationPanel* panel) {
  auto& state = state_of(panel);
  if (!gtk_check_button_get_active(state.parts.consent))
    return set_status(panel, translate("Confirm the change using the checkbox first."), StatusTone::Plain);
  if (!destination_is_checked(panel))
    return set_status(panel, translate("Check the destination first."), StatusTone::Plain);
  if (state.busy || !state.apply) return;
  state.apply(panel, [](std::optional<std::string>) {});
}

void LocationPanel::offer_browser_integration(TwLocationPanel*, GtkWindow*, const std::filesystem::path&) {}

}  // namespace tw
