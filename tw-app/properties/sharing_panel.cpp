/*
 * Builds the page that shows how one folder is shared on the network, and the child window that
 * edits the share. A SharingTab joins them: it carries the path, weak handles to the widgets and
 * the last share found. Lookups and changes run on a worker with copies of their input, and their
 * results come back to the widgets. The lookup first starts when the page is mapped, then again
 * after a path change on a page already shown and after each attempt to apply. Both buttons open
 * the same editing window.
 */
#include "tw-app/properties/sharing_panel.hpp"

#include <gio/gio.h>

#include <utility>

#include "tw-app/dialog/form_fields.hpp"
#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/properties/access_keys.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-app/properties/worker_task.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/i18n/plural.hpp"  // trim_white_space

namespace tw {

using ShareResult = std::expected<std::optional<UserShare>, UserShareError>;

// Refers to its widgets weakly because a worker's result can arrive after they are destroyed. The
// page's map handler owns it, while the buttons and pending lookups hold weak pointers.
struct SharingTab {
  std::string program;
  std::string path;
  WeakObject<GtkLabel> folder_name, status, network_path;
  WeakObject<GtkButton> share, advanced;
  // Empty means not shared. A failed lookup leaves the old value here and turns both buttons off.
  std::optional<UserShare> current;
  bool known = false;
  // Set at the first map and never cleared. Until then a path change starts no lookup.
  bool shown = false;
};

namespace {

void set_label(const WeakObject<GtkLabel>& weak, const std::string& text) {
  if (Ref<GtkLabel> label = weak.lock()) gtk_label_set_text(label.get(), text.c_str());
}

void set_buttons(SharingTab& tab, bool on) {
  for (const auto* weak : {&tab.share, &tab.advanced})
    if (Ref<GtkButton> button = weak->lock()) gtk_widget_set_sensitive(GTK_WIDGET(button.get()), on);
}

// Shows one of three outcomes: an error, which clears the network path and blocks the buttons, a
// share, or no share.
void show_share_state(SharingTab& tab, const ShareResult& result) {
  if (!result) {
    set_label(tab.status, result.error().message());
    set_label(tab.network_path, "");
    tab.known = false;
    return set_buttons(tab, false);
  }
  tab.current = *result;
  tab.known = true;
  if (tab.current) {
    set_label(tab.status, translate("Shared"));
    set_label(tab.network_path, share_network_path(g_get_host_name(), tab.current->name));
  } else {
    set_label(tab.status, translate("Not Shared"));
    set_label(tab.network_path, translate("Not Shared"));
  }
  // Also turned on when nothing is shared, since the editing window is where a share is created.
  set_buttons(tab, true);
}

// The worker gets its own copies of program and path, so the tab may change its path meanwhile. If
// the tab is gone when the answer comes, the answer is dropped.
void start_share_check(const std::shared_ptr<SharingTab>& tab) {
  run_on_worker<ShareResult>([program = tab->program, path = tab->path] { return find_user_share(program, path); },
                             [weak = std::weak_ptr<SharingTab>(tab)](ShareResult result) {
                               if (auto alive = weak.lock()) show_share_state(*alive, result);
                             });
}

GtkLabel* width_label(std::string_view text) { return new_width_limited_label(text); }

// The state of one editing window. It holds the window weakly because the window's change probe
// holds this state; a strong reference would keep both alive forever.
struct AdvancedState {
  std::shared_ptr<SharingTab> tab;
  // The share the fields are compared with, empty for none. It starts as the tab's current share
  // and moves on only after a successful apply.
  std::optional<UserShare> base;
  WeakObject<GtkWindow> window;
  GtkCheckButton* share = nullptr;
  GtkEntry* name = nullptr;
  GtkEntry* comment = nullptr;
  GtkCheckButton* guests = nullptr;
  GtkCheckButton* read_only = nullptr;

  // Turns the fields into the share that is wanted; a cleared box means none, whatever the other
  // fields contain. The name is trimmed, so " Music " equals "Music", but the comment is taken as
  // typed.
  std::optional<UserShare> requested() const {
    if (!gtk_check_button_get_active(share)) return std::nullopt;
    const std::string name_text(trim_white_space(gtk_editable_get_text(GTK_EDITABLE(name))));
    return UserShare{name_text, tab->path, gtk_editable_get_text(GTK_EDITABLE(comment)),
                     gtk_check_button_get_active(guests) != FALSE, gtk_check_button_get_active(read_only) != FALSE};
  }
  bool has_changes() const {
    const auto wanted = requested();
    // With one side missing there are no fields to compare, and only presence counts: no share
    // before and none wanted is no change, while switching sharing on or off is one.
    if (!wanted || !base) return wanted.has_value() != base.has_value();
    return !(wanted->guest_ok == base->guest_ok && wanted->read_only == base->read_only && wanted->name == base->name &&
             wanted->comment == base->comment && same_share_path(wanted->path, base->path));
  }
  // Runs once when the window is built and then after each edit. Fields are made insensitive but
  // not emptied, so their values are still there when the box is set again.
  void update() {
    const bool on = gtk_check_button_get_active(share);
    for (GtkWidget* w : {GTK_WIDGET(name), GTK_WIDGET(comment), GTK_WIDGET(guests), GTK_WIDGET(read_only)})
      gtk_widget_set_sensitive(w, on);
    if (Ref<GtkWindow> alive = window.lock()) PropertiesWindow::update_apply_button(alive.get());
  }
};

}  // namespace

// The doubled backslashes are C++ escapes: host "desk" and name "Music" give \\desk\Music.
std::string share_network_path(std::string_view host, std::string_view name) {
  return fill_placeholders("\\\\{value1}\\{name}", {{"value1", std::string(host)}, {"name", std::string(name)}});
}

// Takes the last part of the path after cutting trailing slashes: "/srv/Music//" gives "Music". A
// lone "/" is kept by the loop, leaves nothing after its slash and gives an empty name.
std::string shared_folder_name(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "/") return {};
  // File names need not be UTF-8, but GTK text must be, so invalid bytes are replaced. The length
  // is passed because the view can end before the string does, where slashes were cut.
  GLibPtr<char> valid{g_utf8_make_valid(last.data(), gssize(last.size()))};
  return valid.get();
}

// Lays out three groups, then stores the handles and connects the signals. The tab is returned
// with the page so that the caller can change the path later.
SharingPage build_sharing_tab(std::string program, std::string folder_path) {
  auto tab = std::make_shared<SharingTab>();
  tab->program = std::move(program);
  tab->path = std::move(folder_path);
  GtkBox* page = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));

  PropertiesGroup sharing = new_properties_group(translate("Network File and Folder Sharing"));
  GtkBox* head = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10));
  TwArtImage* art = ArtImage::create();
  ArtImage::set_art(art, art_code(ArtKind::PlainFolder), 32);
  gtk_box_append(head, GTK_WIDGET(art));
  GtkBox* texts = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 2));
  gtk_widget_set_hexpand(GTK_WIDGET(texts), TRUE);
  GtkLabel* folder = GTK_LABEL(gtk_label_new(shared_folder_name(tab->path).c_str()));
  gtk_label_set_xalign(folder, 0);
  gtk_label_set_ellipsize(folder, PANGO_ELLIPSIZE_END);
  // The role is given at construction because GTK does not let it change once the widget's
  // accessible is realized. It marks the text as a status that is updated in place.
  GtkLabel* status = GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
  gtk_label_set_text(status, translate("Checking whether this folder is shared…").c_str());
  gtk_label_set_xalign(status, 0);
  gtk_label_set_wrap(status, TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(status), "properties-text");
  gtk_box_append(texts, GTK_WIDGET(folder));
  gtk_box_append(texts, GTK_WIDGET(status));
  gtk_box_append(head, GTK_WIDGET(texts));
  gtk_box_append(sharing.content, GTK_WIDGET(head));
  PropertiesRows rows = new_properties_rows();
  GtkLabel* network = new_selectable_value_label(rows, translate("Network Path"), "");
  gtk_box_append(sharing.content, GTK_WIDGET(rows.grid));
  GtkButton* share = properties_button(translate("Share..."));
  set_access_key_underlines(GTK_WIDGET(share), 's');
  gtk_box_append(sharing.content, GTK_WIDGET(share));
  gtk_box_append(page, GTK_WIDGET(sharing.group));

  PropertiesGroup advanced_group = new_properties_group(translate("Advanced Sharing"));
  gtk_box_append(advanced_group.content,
                 GTK_WIDGET(width_label(translate("Set custom permissions, create multiple shares, and set other advanced sharing options."))));
  GtkButton* advanced = GTK_BUTTON(gtk_button_new());
  gtk_widget_set_halign(GTK_WIDGET(advanced), GTK_ALIGN_START);
  gtk_widget_add_css_class(GTK_WIDGET(advanced), "properties-button");
  GtkBox* inner = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
  gtk_box_append(inner, new_glyph_image("Shield", 16));
  gtk_box_append(inner, gtk_label_new_with_mnemonic(translate("Advanced Sharing...").c_str()));
  gtk_button_set_child(advanced, GTK_WIDGET(inner));
  set_access_key_underlines(GTK_WIDGET(advanced), 'd');
  // The button's child is a box with an image and a label, so the accessible name is set
  // explicitly. The -1 ends the property list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(advanced), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Advanced Sharing...").c_str(), -1);
  gtk_box_append(advanced_group.content, GTK_WIDGET(advanced));
  gtk_box_append(page, GTK_WIDGET(advanced_group.group));

  PropertiesGroup password = new_properties_group(translate("Password Protection"));
  gtk_box_append(password.content,
                 GTK_WIDGET(width_label(translate("People must have a user account and password for this computer to "
                                                  "access shared folders, unless the share allows guests."))));
  gtk_box_append(password.content, GTK_WIDGET(width_label(translate("To change this setting, use Advanced Sharing."))));
  gtk_box_append(page, GTK_WIDGET(password.group));

  tab->folder_name = WeakObject<GtkLabel>(folder);
  tab->status = WeakObject<GtkLabel>(status);
  tab->network_path = WeakObject<GtkLabel>(network);
  tab->share = WeakObject<GtkButton>(share);
  tab->advanced = WeakObject<GtkButton>(advanced);
  // Off until a lookup succeeds: the editing window starts from `current`, which is not filled
  // before that.
  set_buttons(*tab, false);
  // Each connection gets its own weak pointer on the heap, deleted with its closure. The parent
  // window is looked up at the click, as the page has not been placed in one yet.
  for (GtkButton* button : {share, advanced})
    g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer data) {
                            TwPropertiesWindow* window = PropertiesWindow::of_widget(GTK_WIDGET(b));
                            if (window == nullptr) return;
                            auto tab = static_cast<std::weak_ptr<SharingTab>*>(data)->lock();
                            if (tab) show_advanced_sharing(GTK_WINDOW(window), tab);
                          }),
                          new std::weak_ptr<SharingTab>(tab),
                          +[](gpointer d, GClosure*) { delete static_cast<std::weak_ptr<SharingTab>*>(d); }, GConnectFlags(0));
  // The page holds the tab; `net` runs only once the page is shown.
  g_signal_connect_data(page, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                          auto& tab = *static_cast<std::shared_ptr<SharingTab>*>(data);
                          // "map" is emitted each time the page becomes visible, for instance on
                          // returning to its tab; only the first one starts a lookup.
                          if (tab->shown) return;
                          tab->shown = true;
                          start_share_check(tab);
                        }),
                        new std::shared_ptr<SharingTab>(tab),
                        +[](gpointer d, GClosure*) { delete static_cast<std::shared_ptr<SharingTab>*>(d); }, GConnectFlags(0));
  return {GTK_WIDGET(page), tab};
}

// The label is set first because the path is moved away on the next line. On a page not yet shown,
// the new path just waits for the first map.
void set_shared_folder_path(const std::shared_ptr<SharingTab>& tab, std::string folder_path) {
  set_label(tab->folder_name, shared_folder_name(folder_path));
  tab->path = std::move(folder_path);
  if (tab->shown) start_share_check(tab);
}

// Opens the editor on a copy of the current share. The probe's closures keep the state alive,
// while the signal handlers only hold it weakly.
GtkWindow* show_advanced_sharing(GtkWindow* parent, const std::shared_ptr<SharingTab>& tab) {
  auto* window = GTK_WINDOW(PropertiesWindow::create_child(parent, translate("Advanced Sharing")));
  auto state = std::make_shared<AdvancedState>();
  state->tab = tab;
  // Being a copy, it does not move when a later lookup replaces the tab's share, so edits are
  // still compared with what this window started from.
  state->base = tab->current;
  state->window = WeakObject<GtkWindow>(window);
  GtkBox* content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  state->share = new_checkbox_row(translate("Share this folder"), state->base.has_value());
  gtk_box_append(content, GTK_WIDGET(state->share));
  PropertiesGroup settings = new_properties_group(translate("Settings"));
  PropertiesRows rows = new_properties_rows();
  state->name = GTK_ENTRY(gtk_entry_new());
  // A folder that is not shared yet gets its own name as the suggestion.
  gtk_editable_set_text(GTK_EDITABLE(state->name),
                        (state->base ? state->base->name : shared_folder_name(tab->path)).c_str());
  state->comment = GTK_ENTRY(gtk_entry_new());
  gtk_editable_set_text(GTK_EDITABLE(state->comment), state->base ? state->base->comment.c_str() : "");
  for (GtkEntry* entry : {state->name, state->comment}) gtk_widget_set_hexpand(GTK_WIDGET(entry), TRUE);
  new_field_caption(rows, translate("Share name"), GTK_WIDGET(state->name));
  new_field_caption(rows, translate("Comments"), GTK_WIDGET(state->comment));
  gtk_box_append(settings.content, GTK_WIDGET(rows.grid));
  state->guests = GTK_CHECK_BUTTON(gtk_check_button_new_with_label(translate("Allow guests (no account needed)").c_str()));
  gtk_check_button_set_active(state->guests, state->base && state->base->guest_ok);
  state->read_only = GTK_CHECK_BUTTON(gtk_check_button_new_with_label(translate("Others can only read").c_str()));
  // A new share starts read-only and without guests; an existing one shows its own settings.
  gtk_check_button_set_active(state->read_only, !state->base || state->base->read_only);
  gtk_box_append(settings.content, GTK_WIDGET(state->guests));
  gtk_box_append(settings.content, GTK_WIDGET(state->read_only));
  gtk_box_append(content, GTK_WIDGET(settings.group));
  PropertiesWindow::append_tab(window, "advanced-sharing", translate("Advanced Sharing"), GTK_WIDGET(content));
  // Called by hand, as the handlers are connected only below. Filling the fields above therefore
  // triggers no updates.
  state->update();

  auto changed = +[](GtkWidget*, gpointer data) {
    if (auto alive = static_cast<std::weak_ptr<AdvancedState>*>(data)->lock()) alive->update();
  };
  // Frees the weak pointer of one connection. Each connect call allocates its own, so each is
  // deleted once.
  auto drop = +[](gpointer d, GClosure*) { delete static_cast<std::weak_ptr<AdvancedState>*>(d); };
  for (GtkWidget* w : {GTK_WIDGET(state->share), GTK_WIDGET(state->guests), GTK_WIDGET(state->read_only)})
    g_signal_connect_data(w, "toggled", G_CALLBACK(changed), new std::weak_ptr<AdvancedState>(state), drop, GConnectFlags(0));
  for (GtkWidget* w : {GTK_WIDGET(state->name), GTK_WIDGET(state->comment)})
    g_signal_connect_data(w, "changed", G_CALLBACK(changed), new std::weak_ptr<AdvancedState>(state), drop, GConnectFlags(0));

  PropertiesWindow::add_change_probe(
      window, ChangeProbe{[state] { return state->has_changes(); },
                          [state](std::function<void(ApplyOutcome)> done) {
                            // Read once, before the worker starts. The same value is applied and
                            // later becomes the base, so edits made in the meantime still count as
                            // changes.
                            const std::optional<UserShare> wanted = state->requested();
                            std::optional<std::string> old_name;
                            // Tells the change which share existed before. Renaming "Music" to
                            // "Songs" passes "Songs" with the old name "Music", switching off
                            // passes no share with "Music", and a new share has no old name.
                            if (state->base) old_name = state->base->name;
                            using Change = std::expected<void, UserShareError>;
                            run_on_worker<Change>(
                                [program = state->tab->program, wanted, old_name] {
                                  return apply_share_change(program, wanted, old_name);
                                },
                                [state, wanted, done = std::move(done)](Change outcome) {
                                  // Looks the share up again after a failure too, so the page
                                  // shows the state found rather than the one asked for.
                                  start_share_check(state->tab);
                                  // Returns before the base moves, so the edits still count as
                                  // changes and can be applied again.
                                  if (!outcome) return done(std::unexpected(outcome.error().message()));
                                  state->base = wanted;
                                  done({});
                                });
                          }});
  gtk_window_present(window);
  return window;
}

}  // namespace tw
