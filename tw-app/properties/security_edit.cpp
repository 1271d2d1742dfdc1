/*
 * Shows the two permission dialogs opened from a properties sheet and sends their changes to the
 * item. Each dialog copies the facts into a state object shared by its change probe and handlers;
 * the edit dialog gathers ticks in a pending mode, while the advanced one reads its widgets when
 * asked. On OK or Apply the probe turns the difference from the known mode into add and remove
 * masks for apply_security_change, which refuses or runs the task, reloads and reports. After
 * success the edit dialog takes the applied mode as its new base, and the advanced one closes.
 */
#include "tw-app/properties/security_edit.hpp"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "tw-app/properties/property_rows.hpp"
#include "tw-app/properties/security_tab.hpp"
#include "tw-app/properties/selection_attributes.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

// facts.mode is the last mode known for the item and pending the one being edited; their
// difference is what Apply sends. The window is held weakly because handlers on its own widgets
// hold this state, and a strong reference would keep both alive.
struct EditState {
  SecurityFacts facts;
  std::uint32_t pending = 0;
  PermissionList rights;
  GtkListBox* names = nullptr;
  // Set while refresh() updates the rows, so that a toggled signal raised by the update is not
  // taken for a click and does not change pending.
  bool updating = false;
  WeakObject<GtkWindow> window;
  SecurityApplyContext context;

  void refresh() {
    updating = true;
    const Principal principal = selected_principal(names);
    show_principal_rights(rights, pending, principal, principal_title(facts, principal));
    updating = false;
  }
};

}  // namespace

// A refusal calls done before this function returns, so callers must be ready for that. It comes
// before the task starts, and nothing is reloaded.
void apply_security_change(PermissionChange request, const SecurityFacts& facts, const SecurityApplyContext& context,
                           std::function<void(ApplyOutcome)> done) {
  if (auto refusal = previous_version_refusal(context.snapshot_roots, facts.uri)) return done(std::unexpected(*refusal));
  std::shared_ptr<void> hold;
  // begin_write is optional, and its failure text becomes the outcome. What it hands out moves
  // into the completion callback, so it lasts until the task has ended and not just for this call.
  if (context.begin_write) {
    auto held = context.begin_write();
    if (!held) return done(std::unexpected(held.error()));
    hold = std::move(*held);
  }
  permissions_task(facts.uri, std::move(request), nullptr, std::nullopt,
                   [hold = std::move(hold), reload = context.reload, done = std::move(done)](PermissionOutcome outcome) mutable {
                     // Let go first, so that reload and done do not run while this change still
                     // keeps its hold.
                     hold.reset();
                     // Read the item again either way: a failed change may have been made in
                     // part, or the item changed under us, and the tab shows what is there.
                     if (reload) reload();
                     if (!outcome) return done(std::unexpected(outcome.error().message()));
                     done({});
                   });
}

GtkWindow* show_edit_permissions(GtkWindow* parent, const SecurityFacts& facts, SecurityApplyContext context,
                                 Principal principal) {
  TwPropertiesWindow* child = PropertiesWindow::create_child(
      parent, fill_placeholders(translate("Permissions for {name}"), {{"name", facts.name}}));
  auto* window = GTK_WINDOW(child);
  auto state = std::make_shared<EditState>();
  state->facts = facts;
  // An unknown mode is edited from 0. The probe then reports a change at once, and as the base is
  // 0 too, the first request has an empty remove mask: it can only add the rights ticked here.
  state->pending = facts.mode.value_or(0);
  state->window = WeakObject<GtkWindow>(window);
  state->context = std::move(context);

  GtkBox* content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  PropertiesRows rows = new_properties_rows();
  new_selectable_value_label(rows, translate("Object name"), facts.object_name);
  gtk_box_append(content, GTK_WIDGET(rows.grid));
  GtkWidget* framed = nullptr;
  // The list itself is kept for reading the selection; framed is the widget that goes into the
  // page.
  state->names = build_principal_list(facts, &framed);
  GtkLabel* caption = GTK_LABEL(gtk_label_new(translate("Group or user names:").c_str()));
  gtk_label_set_xalign(caption, 0);
  gtk_widget_add_css_class(GTK_WIDGET(caption), "properties-caption");
  gtk_accessible_update_relation(GTK_ACCESSIBLE(state->names), GTK_ACCESSIBLE_RELATION_LABELLED_BY, caption, nullptr, -1);
  gtk_box_append(content, GTK_WIDGET(caption));
  gtk_box_append(content, framed);
  state->rights = build_permission_list(facts.is_folder, true);
  gtk_box_append(content, GTK_WIDGET(state->rights.heading));
  gtk_box_append(content, state->rights.body);
  PropertiesWindow::append_tab(window, "security", translate("Security"), GTK_WIDGET(content));
  PropertiesWindow::show_tabs_always(window);

  PropertiesWindow::add_change_probe(
      window, ChangeProbe{[state] { return !state->facts.mode || state->pending != *state->facts.mode; },
                          [state](std::function<void(ApplyOutcome)> done) {
                            // With the window gone nothing is sent, but done must still be called,
                            // as the apply run ends only through it.
                            if (!state->window.lock()) return done({});
                            const std::uint32_t current = state->facts.mode.value_or(0);
                            const std::uint32_t pending = state->pending;
                            // Sends only what differs: from 0644 to 0664 adds 020 and removes
                            // nothing, from 0644 to 0600 adds nothing and removes 044.
                            PermissionChange request{.mode = AddRemoveMode{pending & ~current, current & ~pending}};
                            // The completion uses the pending value copied at the start. If
                            // state->pending moves on while the task runs, the new base is still
                            // what was sent, and the later ticks go on counting as changes. After
                            // a failure the base stays, so the same change can be applied again.
                            apply_security_change(request, state->facts, state->context,
                                                  [state, pending, done = std::move(done)](ApplyOutcome outcome) {
                                                    if (outcome) state->facts.mode = pending;
                                                    done(std::move(outcome));
                                                  });
                          }});

  for (PermissionRow& row : state->rights.rows) {
    struct Tick {
      // Weak, so that the check buttons' handlers do not keep the state alive; a toggle after its
      // end does nothing. The closure's destroy function deletes the Tick.
      std::weak_ptr<EditState> state;
      PermissionRight right;
    };
    g_signal_connect_data(row.allow, "toggled", G_CALLBACK(+[](GtkCheckButton* check, gpointer data) {
                            auto* tick = static_cast<Tick*>(data);
                            auto s = tick->state.lock();
                            if (!s || s->updating) return;
                            // The tick applies to the principal selected in the list at this
                            // moment. The result goes into pending only; the item is not touched
                            // before OK or Apply.
                            s->pending = tick_right(s->pending, selected_principal(s->names), tick->right,
                                                    gtk_check_button_get_active(check), s->facts.is_folder);
                            s->refresh();
                            if (Ref<GtkWindow> alive = s->window.lock()) PropertiesWindow::update_apply_button(alive.get());
                          }),
                          new Tick{state, row.right}, +[](gpointer data, GClosure*) { delete static_cast<Tick*>(data); },
                          GConnectFlags(0));
  }
  // The enum value serves as the row number, so the list's rows must keep the order of the
  // Principal values.
  gtk_list_box_select_row(state->names, gtk_list_box_get_row_at_index(state->names, int(principal)));
  g_signal_connect_data(state->names, "selected-rows-changed", G_CALLBACK(+[](GtkListBox*, gpointer data) {
                          (*static_cast<std::shared_ptr<EditState>*>(data))->refresh();
                        }),
                        new std::shared_ptr<EditState>(state),
                        +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<EditState>*>(data); },
                        GConnectFlags(0));
  // The first row was selected before the handler was connected, so the rights have to be filled
  // in here.
  state->refresh();
  PropertiesWindow::update_apply_button(window);
  gtk_window_present(window);
  return window;
}

// Names a single right, the first one held in the order of rights_for_kind, so that order decides
// the wording. SpecialPermissions is passed over: a principal with nothing else reads "None".
std::string access_summary(std::optional<std::uint32_t> mode, Principal principal, bool is_folder) {
  for (PermissionRight right : rights_for_kind(is_folder))
    if (right != PermissionRight::SpecialPermissions && principal_has_right(mode, principal, right, is_folder))
      return translate(permission_right_title(right));
  return translate("None");
}

std::optional<std::uint32_t> PrincipalChoice::selected() const {
  const guint index = gtk_drop_down_get_selected(dropdown);
  // The row after the last account, and GTK's value for no selection, both lie past the end and
  // give none. With three accounts, rows 0 to 2 are accounts and row 3 means no change.
  if (index >= accounts.size()) return std::nullopt;
  return accounts[index].id;
}

PrincipalChoice principal_dropdown(std::string_view caption, const std::optional<AccountEntry>& current,
                                   std::vector<AccountEntry> offered) {
  PrincipalChoice choice;
  if (current) {
    choice.current = current->id;
    // An account in force that is not among those offered is put first, so that the drop-down can
    // show it and leaving it selected means no change.
    if (std::find(offered.begin(), offered.end(), *current) == offered.end()) offered.insert(offered.begin(), *current);
  }
  choice.accounts = std::move(offered);
  GtkStringList* names = gtk_string_list_new(nullptr);
  for (const AccountEntry& a : choice.accounts) gtk_string_list_append(names, a.name.c_str());
  // Row numbers are indexes into accounts, so the extra row has to come last.
  if (!current) gtk_string_list_append(names, translate("Varying (No Change)").c_str());
  // The drop-down takes over the reference to names, so it is not released here.
  choice.dropdown = GTK_DROP_DOWN(gtk_drop_down_new(G_LIST_MODEL(names), nullptr));
  gtk_widget_set_halign(GTK_WIDGET(choice.dropdown), GTK_ALIGN_START);
  gtk_accessible_update_property(GTK_ACCESSIBLE(choice.dropdown), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 std::string(caption).c_str(), -1);
  // Stays at this value, the extra row, when there is no current account.
  guint selected = guint(choice.accounts.size());
  if (current)
    for (guint i = 0; i < choice.accounts.size(); ++i)
      if (choice.accounts[i].id == current->id) {
        selected = i;
        break;
      }
  gtk_drop_down_set_selected(choice.dropdown, selected);
  return choice;
}

namespace {

struct AdvancedSecurityState {
  SecurityFacts facts;
  PrincipalChoice group;
  // Set only when the owner can be chosen. Otherwise the owner is plain text and the request
  // carries none.
  std::optional<PrincipalChoice> owner;
  std::vector<std::pair<std::uint32_t, GtkCheckButton*>> special;
  GtkCheckButton* replace = nullptr;
  WeakObject<GtkWindow> window;
  SecurityApplyContext context;

  // Replaces just the special bits and passes the others through: 0755 with "Set group ID" ticked
  // gives 02755, and 04755 with "Set user ID" cleared gives 0755.
  std::uint32_t current_mode() const {
    std::uint32_t mode = facts.mode.value_or(0);
    for (const auto& [bit, check] : special) mode = gtk_check_button_get_active(check) ? (mode | bit) : (mode & ~bit);
    return mode;
  }
  // None means leave as it is: no account is picked, or the pick is the one in force. Where the
  // current account varies, picking any account is a change.
  static std::optional<std::uint32_t> changed(const PrincipalChoice& choice) {
    const auto id = choice.selected();
    if (!id || (choice.current && *choice.current == *id)) return std::nullopt;
    return id;
  }
  bool has_changes() const {
    // As in the edit dialog, an unknown mode counts as a change by itself.
    if (!facts.mode || current_mode() != *facts.mode) return true;
    if (replace != nullptr && gtk_check_button_get_active(replace)) return true;
    return changed(group).has_value() || (owner && changed(*owner).has_value());
  }
};

}  // namespace

GtkWindow* show_advanced_security(GtkWindow* parent, const SecurityFacts& facts, SecurityApplyContext context) {
  auto* window = GTK_WINDOW(PropertiesWindow::create_child(
      parent, fill_placeholders(translate("Advanced Security Settings for {name}"), {{"name", facts.name}})));
  gtk_widget_add_css_class(GTK_WIDGET(window), "properties-wide");
  auto state = std::make_shared<AdvancedSecurityState>();
  state->facts = facts;
  state->window = WeakObject<GtkWindow>(window);
  state->context = std::move(context);
  GtkBox* content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  PropertiesRows rows = new_properties_rows();
  new_selectable_value_label(rows, translate("Name"), facts.object_name);
  // Only root gives an item to another user.
  if (geteuid() == 0 && facts.can_change) {
    state->owner = principal_dropdown(translate("Owner"), facts.owner, system_users());
    new_field_caption(rows, translate("Owner"), GTK_WIDGET(state->owner->dropdown));
  } else {
    // The row is there even when the owner is not known, with an empty value.
    new_selectable_value_label(rows, translate("Owner"), facts.owner ? facts.owner->name : "");
  }
  state->group = principal_dropdown(translate("Group"), facts.group, read_own_groups());
  // Without the right to change, the drop-down still shows the group but stays on its first
  // choice, which changed() reports as none.
  gtk_widget_set_sensitive(GTK_WIDGET(state->group.dropdown), facts.can_change);
  new_field_caption(rows, translate("Group"), GTK_WIDGET(state->group.dropdown));
  if (facts.mode_text) new_selectable_value_label(rows, translate("Linux mode"), *facts.mode_text);
  gtk_box_append(content, GTK_WIDGET(rows.grid));

  GtkBox* entries_box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
  GtkLabel* caption = GTK_LABEL(gtk_label_new(translate("Permission entries:").c_str()));
  gtk_label_set_xalign(caption, 0);
  gtk_widget_add_css_class(GTK_WIDGET(caption), "properties-caption");
  GtkGrid* entries = GTK_GRID(gtk_grid_new());
  gtk_widget_add_css_class(GTK_WIDGET(entries), "properties-entries");
  gtk_accessible_update_relation(GTK_ACCESSIBLE(entries), GTK_ACCESSIBLE_RELATION_LABELLED_BY, caption, nullptr, -1);
  auto cell = [&](const std::string& text, int column, int row, bool heading) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // The principal column takes the spare width; the other two stay as wide as their text needs.
    gtk_widget_set_hexpand(label, column == 1);
    if (heading) gtk_widget_add_css_class(label, "properties-entries-heading");
    gtk_grid_attach(entries, label, column, row, 1, 1);
  };
  cell(translate("Type"), 0, 0, true);
  cell(translate("Principal"), 1, 0, true);
  cell(translate("Access"), 2, 0, true);
  int row = 1;
  // Row 0 holds the headings, so the principals fill rows 1 to 3. The texts are made once from the
  // facts given and do not follow the check buttons below.
  for (Principal p : {Principal::Owner, Principal::Group, Principal::Others}) {
    cell(translate("Allow"), 0, row, false);
    cell(principal_title(facts, p), 1, row, false);
    cell(access_summary(facts.mode.value_or(0), p, facts.is_folder), 2, row, false);
    ++row;
  }
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_widget_add_css_class(frame, "properties-list-frame");
  gtk_frame_set_child(GTK_FRAME(frame), GTK_WIDGET(entries));
  gtk_box_append(entries_box, GTK_WIDGET(caption));
  gtk_box_append(entries_box, frame);
  gtk_box_append(content, GTK_WIDGET(entries_box));

  PropertiesRows special_rows = new_properties_rows();
  GtkBox* bits = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
  gtk_widget_add_css_class(GTK_WIDGET(bits), "properties-attributes");
  // Octal bits above the nine for read, write and execute. The array's order is also the order on
  // the page.
  const std::pair<std::uint32_t, const char*> special[] = {
      {04000, "Set user ID"}, {02000, "Set group ID"}, {01000, "Sticky (only owners rename and delete content)"}};
  for (const auto& [bit, label] : special) {
    GtkCheckButton* check = GTK_CHECK_BUTTON(gtk_check_button_new_with_label(translate(label).c_str()));
    gtk_check_button_set_active(check, (facts.mode.value_or(0) & bit) != 0);
    gtk_widget_set_sensitive(GTK_WIDGET(check), facts.can_change);
    gtk_box_append(bits, GTK_WIDGET(check));
    state->special.emplace_back(bit, check);
  }
  new_field_caption(special_rows, translate("Special permissions"), GTK_WIDGET(bits));
  gtk_box_append(content, GTK_WIDGET(special_rows.grid));
  // For a file, replace stays null; has_changes and the request both test for that.
  if (facts.is_folder) {
    state->replace = GTK_CHECK_BUTTON(gtk_check_button_new_with_label(
        translate("Replace all child object permission entries with this object's permissions").c_str()));
    gtk_widget_set_sensitive(GTK_WIDGET(state->replace), facts.can_change);
    gtk_box_append(content, GTK_WIDGET(state->replace));
  }
  PropertiesWindow::append_tab(window, "advanced", translate("Permissions"), GTK_WIDGET(content));

  std::vector<GtkWidget*> toggles;
  for (const auto& [bit, check] : state->special) toggles.push_back(GTK_WIDGET(check));
  if (state->replace != nullptr) toggles.push_back(GTK_WIDGET(state->replace));
  // Connected only after the initial values are set, so building the page does not trigger them.
  // The swapped form passes the window as the first argument, which is the one update_apply_button
  // takes.
  for (GtkWidget* w : toggles) g_signal_connect_swapped(w, "toggled", G_CALLBACK(PropertiesWindow::update_apply_button), window);
  g_signal_connect_swapped(state->group.dropdown, "notify::selected", G_CALLBACK(PropertiesWindow::update_apply_button), window);
  if (state->owner)
    g_signal_connect_swapped(state->owner->dropdown, "notify::selected", G_CALLBACK(PropertiesWindow::update_apply_button),
                             window);
  PropertiesWindow::add_change_probe(
      window, ChangeProbe{[state] { return state->has_changes(); },
                          [state](std::function<void(ApplyOutcome)> done) {
                            Ref<GtkWindow> alive = state->window.lock();
                            if (!alive) return done({});
                            // With 0755 known and 02755 wanted, the masks below become add 02000
                            // and remove 0; going back from 02755 to 0755 swaps them.
                            const std::uint32_t current = state->facts.mode.value_or(0), wanted = state->current_mode();
                            PermissionChange request;
                            if (state->owner) request.owner = AdvancedSecurityState::changed(*state->owner);
                            request.group = AdvancedSecurityState::changed(state->group);
                            request.mode = AddRemoveMode{wanted & ~current, current & ~wanted};
                            request.recursive = state->replace != nullptr && gtk_check_button_get_active(state->replace);
                            apply_security_change(request, state->facts, state->context,
                                                  [state, done = std::move(done)](ApplyOutcome outcome) {
                                                    // Closes after Apply as well as after OK: this
                                                    // dialog does not move facts.mode or its table on to
                                                    // the new state, so it is not kept for a second
                                                    // change. After a failure it stays open with the
                                                    // choices as made.
                                                    if (outcome)
                                                      if (Ref<GtkWindow> shown = state->window.lock())
                                                        gtk_window_close(shown.get());
                                                    done(std::move(outcome));
                                                  });
                          }});
  // Comes after the probe is added, since the button's state depends on what the probe reports.
  PropertiesWindow::update_apply_button(window);
  gtk_window_present(window);
  return window;
}

}  // namespace tw
