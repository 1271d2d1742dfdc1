/*
 * Lets the user change the mode, owner and group of one or more files and folders.
 * build_permissions_editor reduces the items to common values, fills the controls with them and
 * connects their signals to refresh_apply_state, which checks whether the controls now ask for
 * something new. Applying reads one request from the controls, works through the locations one
 * after another, then runs the listeners in turn and reports the outcome. The mode comes from the
 * simple controls or, while the advanced expander is open, from the exact bit checks. The signal
 * handlers share ownership of the editor.
 */
#include "tw-app/properties/permissions_editor.hpp"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "tw-app/dialog/form_fields.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-app/properties/selection_attributes.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

// Bits of a single class, to be tested after its three bits have been shifted down to the lowest
// place.
constexpr std::uint32_t kReadBit = 04, kWriteBit = 02;

// Puts `value` where the row's value label stood.
void replace_value(PropertyGrid& grid, GtkLabel* label, GtkWidget* value) {
  int column = 0, row = 0, width = 1, height = 1;
  // The place must be read first: removing the label drops its grid position and may also destroy
  // it, so the pointer is not used afterwards.
  gtk_grid_query_child(grid.grid, GTK_WIDGET(label), &column, &row, &width, &height);
  gtk_grid_remove(grid.grid, GTK_WIDGET(label));
  gtk_grid_attach(grid.grid, value, column, row, width, height);
}

// `name` arrives translated and is put into a translated pattern, so "Owner" gives "Owner access".
// The row is added with an empty value label, which only marks the cell that the dropdown then
// takes over. The level is stored beside the dropdown as the starting value that later tells a
// touched class from an untouched one.
LevelChoice add_access_level_row(PropertyGrid& grid, std::string_view name, AccessLevel level) {
  const std::string caption = fill_placeholders(translate("{name} access"), {{"name", std::string(name)}});
  GtkLabel* label = add_property_grid_row(grid, caption, "");
  LevelChoice choice{access_level_dropdown(caption, level), level};
  replace_value(grid, label, GTK_WIDGET(choice.dropdown));
  return choice;
}

// The common level of one class over the items, Varying when they disagree.
AccessLevel common_level(const std::vector<EditorItem>& items, int shift) {
  // Also guards the front() below, which needs at least one item.
  if (items.empty()) return AccessLevel::Varying;
  // Levels are compared, not raw bits. For the owner class, 0755 and 0644 agree, because the
  // execute bit does not count; for the group class (shift 3), 0644 and 0664 differ and give
  // Varying.
  const AccessLevel first = access_level_of(items.front().mode, shift);
  for (const EditorItem& item : items)
    if (access_level_of(item.mode, shift) != first) return AccessLevel::Varying;
  return first;
}

// 0 or 1 from the bit of the first item that counts, 2 when those items disagree.
int common_flag(const std::vector<EditorItem>& items, bool folders, std::uint32_t bit) {
  // Stays empty until an item of the wanted kind turns up. If none does, the result is 0. For
  // files with the bit 0100, the modes 0755 and 0644 give 2, while 0755 and 0700 give 1.
  std::optional<bool> first;
  for (const EditorItem& item : items) {
    if (item.is_folder != folders) continue;
    const bool set = (item.mode & bit) != 0;
    if (first && *first != set) return 2;
    first = set;
  }
  return first.value_or(false) ? 1 : 0;
}

// A state of 2 is shown as an unchecked box with the inconsistent mark. The state is also kept as
// the initial value, against which FlagCheck::choice compares.
FlagCheck new_flag_check(GtkBox* root, std::string_view label, int state) {
  FlagCheck flag{new_checkbox_row(label, state == 1), state};
  gtk_check_button_set_inconsistent(flag.check, state == 2);
  // GTK does not clear the mark by itself when the user clicks. This handler is connected before
  // the one that refreshes the apply state, and handlers run in the order of connection, so the
  // refresh already sees a definite value instead of Keep.
  g_signal_connect(flag.check, "toggled",
                   G_CALLBACK(+[](GtkCheckButton* check, gpointer) { gtk_check_button_set_inconsistent(check, FALSE); }),
                   nullptr);
  gtk_box_append(root, GTK_WIDGET(flag.check));
  return flag;
}

// Builds one check for each of the twelve mode bits and records it with its bit, so that other
// code can fill or read the checks in a plain loop without knowing the layout. The mode given is
// kept as the reference for what counts as a change.
AdvancedBits build_advanced(GtkBox* root, std::uint32_t mode) {
  AdvancedBits advanced;
  advanced.common_mode = mode;
  GtkGrid* grid = GTK_GRID(gtk_grid_new());
  gtk_grid_set_column_spacing(grid, 12);
  gtk_grid_set_row_spacing(grid, 4);
  auto label = [&](const std::string& text, int column, int row) {
    GtkWidget* l = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(l), 0);
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    gtk_widget_add_css_class(l, "property-name");
    gtk_grid_attach(grid, l, column, row, 1, 1);
  };
  const char* const columns[] = {"Read", "Write", "Exec"};
  for (int c = 0; c < 3; ++c) label(translate(columns[c]), c + 1, 0);
  // The number is the shift of the class within the mode.
  const std::pair<const char*, int> classes[] = {{"Owner", 6}, {"Group", 3}, {"Others", 0}};
  for (int r = 0; r < 3; ++r) {
    const std::string row_text = translate(classes[r].first);
    label(row_text, 0, r + 1);
    const std::uint32_t bits[] = {4, 2, 1};
    for (int c = 0; c < 3; ++c) {
      // For example, Write in the Owner row is 2 << 6, which is 0200, and Exec in the Others row
      // is 1 << 0, which is 01.
      const std::uint32_t bit = bits[c] << classes[r].second;
      GtkCheckButton* check = GTK_CHECK_BUTTON(gtk_check_button_new());
      gtk_check_button_set_active(check, (mode & bit) != 0);
      // The check has no text of its own, as its meaning comes from row and column. Assistive
      // technology gets both as one name, such as "Owner Read".
      const std::string accessible = row_text + " " + translate(columns[c]);
      gtk_accessible_update_property(GTK_ACCESSIBLE(check), GTK_ACCESSIBLE_PROPERTY_LABEL, accessible.c_str(), -1);
      gtk_grid_attach(grid, GTK_WIDGET(check), c + 1, r + 1, 1, 1);
      advanced.bit_checks.emplace_back(check, bit);
    }
  }
  GtkBox* special = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12));
  const std::pair<const char*, std::uint32_t> specials[] = {{"Set UID", 04000}, {"Set GID", 02000}, {"Sticky", 01000}};
  for (const auto& [text, bit] : specials) {
    GtkCheckButton* check = GTK_CHECK_BUTTON(gtk_check_button_new_with_label(translate(text).c_str()));
    gtk_check_button_set_active(check, (mode & bit) != 0);
    gtk_box_append(special, GTK_WIDGET(check));
    advanced.bit_checks.emplace_back(check, bit);
  }
  GtkBox* body = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  gtk_box_append(body, GTK_WIDGET(grid));
  gtk_box_append(body, GTK_WIDGET(special));
  advanced.expander = GTK_EXPANDER(gtk_expander_new(translate("Advanced Permissions").c_str()));
  gtk_expander_set_expanded(advanced.expander, FALSE);
  gtk_expander_set_child(advanced.expander, GTK_WIDGET(body));
  gtk_box_append(root, GTK_WIDGET(advanced.expander));
  return advanced;
}

// The simple controls and the bit checks take turns: opening the bits shows what the simple
// controls would give.
void on_advanced_expanded(EditorControls& controls) {
  if (!controls.advanced) return;
  const bool open = gtk_expander_get_expanded(controls.advanced->expander);
  if (open) {
    // Untouched classes come out of simple_levels as Varying, so the mode that the items share is
    // passed along as the base for the merge.
    const std::uint32_t merged =
        merge_permission_bits(controls.simple_levels(), controls.advanced->common_mode, controls.folders_only);
    // Each check that changes here emits "toggled" and so also refreshes the apply state. Bits set
    // by hand in an earlier opening are overwritten.
    for (const auto& [check, bit] : controls.advanced->bit_checks) gtk_check_button_set_active(check, (merged & bit) != 0);
  }
  // While the bits are open the simple mode controls are locked, since request() ignores them
  // then. Owner, group and the recursive check stay usable, because request() reads them in both
  // cases. Closing unlocks the controls but does not carry edited bits back to them.
  for (const LevelChoice* level : {&controls.owner_level, &controls.group_level, &controls.others_level})
    gtk_widget_set_sensitive(GTK_WIDGET(level->dropdown), !open);
  for (const auto* flag : {&controls.executable, &controls.sticky})
    if (*flag) gtk_widget_set_sensitive(GTK_WIDGET((*flag)->check), !open);
}

// Gives an id only if it asks for a change: none without a row, without a selection, or when the
// selection is the current id. If no current id is known, any selected id counts as a change.
std::optional<std::uint32_t> changed_principal(const std::optional<PrincipalChoice>& choice) {
  if (!choice) return std::nullopt;
  const std::optional<std::uint32_t> id = choice->selected();
  if (!id || (choice->current && *choice->current == *id)) return std::nullopt;
  return id;
}

using Done = std::function<void(ApplyOutcome)>;

// Runs the listeners strictly one after another: each gets a continuation that starts the next,
// and `finished` follows the last. A listener must call its continuation exactly once. Without the
// call the chain stops and the editor stays in its applying state; the first call moves the
// captured values out, so a second has nothing to work with.
void run_listeners(std::shared_ptr<PermissionsEditor> editor, std::size_t index, std::function<void()> finished) {
  if (index >= editor->applied_listeners.size()) return finished();
  // A copy, so that the running listener stays valid even if it adds another one and the vector
  // reallocates.
  auto listener = editor->applied_listeners[index];
  listener([editor, index, finished = std::move(finished)]() mutable {
    run_listeners(std::move(editor), index + 1, std::move(finished));
  });
}

// Changes one location and continues with the next from the callback. The first error ends the
// run, and locations already changed stay changed. `hold` is not used here but passed from
// callback to callback, so that it lasts until the last change has reported.
void change_from(std::shared_ptr<PermissionsEditor> editor, std::vector<std::string> locations, std::size_t index,
                 PermissionChange request, std::shared_ptr<void> hold, Done done) {
  // Also the result for an empty list, which counts as success.
  if (index >= locations.size()) return done({});
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  // Copied before the list is moved into the callback below.
  const std::string location = locations[index];
  std::set<std::string> sources(editor->snapshot_roots.begin(), editor->snapshot_roots.end());
  permissions_task(location, request, cancellable.get(), std::move(sources),
                   [editor, locations = std::move(locations), index, request, hold = std::move(hold),
                    done = std::move(done), cancellable](PermissionOutcome outcome) mutable {
                     if (!outcome) return done(std::unexpected(outcome.error().message()));
                     change_from(std::move(editor), std::move(locations), index + 1, std::move(request),
                                 std::move(hold), std::move(done));
                   });
}

// Refusals come first, before any control is locked or any item is touched. After that the steps
// are: take the write hold, read the request, change the items, run the listeners, unlock and
// report. `done` is called on each of these ways out.
void apply_permissions(const std::shared_ptr<PermissionsEditor>& editor, Done done) {
  const std::vector<std::string> locations = editor->locations;
  // All locations are checked before the first change, so one refused item stops the whole run
  // instead of leaving it half done.
  for (const std::string& location : locations)
    if (auto refusal = previous_version_refusal(editor->snapshot_roots, location)) return done(std::unexpected(*refusal));
  std::shared_ptr<void> hold;
  if (editor->begin_write) {
    auto held = editor->begin_write();
    if (!held) return done(std::unexpected(held.error()));
    hold = std::move(*held);
  }
  if (Ref<GtkButton> button = editor->apply_button.lock()) gtk_widget_set_sensitive(GTK_WIDGET(button.get()), FALSE);
  // Read once, so that controls moved during the run do not affect it.
  PermissionChange request = editor->controls.request();
  // Cleared until the run succeeds. After a failure the same request therefore still counts as a
  // change and can be tried again.
  editor->last_applied.reset();
  editor->applying = true;
  change_from(editor, locations, 0, request, std::move(hold),
              [editor, request, done = std::move(done)](ApplyOutcome outcome) mutable {
                if (outcome) editor->last_applied = request;
                // Listeners run after a failure too, because some items may already have been
                // changed by then.
                run_listeners(editor, 0, [editor, outcome = std::move(outcome), done = std::move(done)]() mutable {
                  // The flag must fall before the refresh, which would otherwise keep the button
                  // disabled.
                  editor->applying = false;
                  editor->refresh_apply_state();
                  done(std::move(outcome));
                });
              });
}

}  // namespace

// Reduces the three bits of a class to a level, where read decides first and execute is ignored.
// The mode 0640 gives CanViewAndModify at shift 6, CanOnlyView at shift 3 and NoAccess at shift 0.
// Write without read, as in 02, is also NoAccess.
AccessLevel access_level_of(std::uint32_t mode, int shift) {
  const std::uint32_t bits = (mode >> shift) & 07;
  if ((bits & kReadBit) == 0) return AccessLevel::NoAccess;
  return (bits & kWriteBit) == 0 ? AccessLevel::CanOnlyView : AccessLevel::CanViewAndModify;
}

GtkDropDown* access_level_dropdown(std::string_view label, AccessLevel level) {
  GtkStringList* names = gtk_string_list_new(nullptr);
  // The order must match the AccessLevel values, because the level is used directly as the list
  // position here and in LevelChoice::selected.
  for (const char* text : {"No Access", "Can Only View", "Can View & Modify"})
    gtk_string_list_append(names, translate(text).c_str());
  // The fourth entry exists only if the items disagree at the start, so a common level cannot be
  // switched to Varying by hand.
  if (level == AccessLevel::Varying) gtk_string_list_append(names, translate("Varying (No Change)").c_str());
  GtkDropDown* dropdown = GTK_DROP_DOWN(gtk_drop_down_new(G_LIST_MODEL(names), nullptr));
  gtk_drop_down_set_selected(dropdown, guint(level));
  gtk_widget_set_halign(GTK_WIDGET(dropdown), GTK_ALIGN_START);
  gtk_accessible_update_property(GTK_ACCESSIBLE(dropdown), GTK_ACCESSIBLE_PROPERTY_LABEL, std::string(label).c_str(),
                                 -1);
  return dropdown;
}

// Positions 0 to 2 are real levels. The fourth entry, and also GTK's value for no selection,
// become Varying.
AccessLevel LevelChoice::selected() const {
  const guint index = gtk_drop_down_get_selected(dropdown);
  return index <= 2 ? AccessLevel(index) : AccessLevel::Varying;
}

// Reports only a departure from the start. With initial 1, a checked box gives Keep and an
// unchecked one Clear. With initial 2, the box gives Keep until the first click and then Set or
// Clear, since there is no common value to return to.
FlagChoice FlagCheck::choice() const {
  if (gtk_check_button_get_inconsistent(check)) return FlagChoice::Keep;
  const bool active = gtk_check_button_get_active(check);
  if (initial != 2 && int(active) == initial) return FlagChoice::Keep;
  return active ? FlagChoice::Set : FlagChoice::Clear;
}

// The check exists only if a folder is among the items; without it nothing is applied below.
bool EditorControls::recursion() const { return recursive != nullptr && gtk_check_button_get_active(recursive); }

PermissionChoices EditorControls::simple_levels() const {
  const bool recurse = recursion();
  // Without recursion an untouched class keeps its bits; with it the shown level goes to all below.
  auto level = [&](const LevelChoice& choice) {
    const AccessLevel selected = choice.selected();
    return !recurse && selected == choice.initial ? AccessLevel::Varying : selected;
  };
  PermissionChoices choices;
  choices.executable = executable ? executable->choice() : FlagChoice::Keep;
  choices.sticky = sticky ? sticky->choice() : FlagChoice::Keep;
  choices.owner = level(owner_level);
  choices.group = level(group_level);
  choices.others = level(others_level);
  return choices;
}

// Exactly one source gives the mode: the bit checks if the expander is open, otherwise the simple
// levels. An ExactMode carries all twelve bits, not just the changed ones.
PermissionChange EditorControls::request() const {
  PermissionChange request;
  if (advanced && gtk_expander_get_expanded(advanced->expander)) {
    std::uint32_t bits = 0;
    for (const auto& [check, bit] : advanced->bit_checks)
      if (gtk_check_button_get_active(check)) bits |= bit;
    request.mode = ExactMode{bits};
  } else {
    request.mode = simple_levels();
  }
  request.owner = changed_principal(owner);
  request.group = changed_principal(group);
  request.recursive = recursion();
  return request;
}

bool PermissionsEditor::has_changes() const {
  const PermissionChange request = controls.request();
  bool asks_nothing = false;
  // The two forms of the mode have different ideas of no change: simple choices equal to the
  // default, or bits equal to the common mode. Exact bits with recursion always ask for something,
  // as the contents below may have other modes.
  if (const auto* levels = std::get_if<PermissionChoices>(&request.mode)) {
    asks_nothing = *levels == PermissionChoices{};
  } else if (const auto* exact = std::get_if<ExactMode>(&request.mode)) {
    asks_nothing = controls.advanced && exact->mode == controls.advanced->common_mode && !request.recursive;
  }
  if (asks_nothing && !request.owner && !request.group) return false;
  // The controls' initial values do not move after an apply, so the applied request is remembered
  // to keep the same request from counting as new.
  return !last_applied || !(*last_applied == request);
}

void PermissionsEditor::connect_applied(std::function<void(std::function<void()> done)> listener) {
  applied_listeners.push_back(std::move(listener));
}

// Does nothing once the button is gone. The window is looked up anew each time, and is skipped
// while the button is not inside one.
void PermissionsEditor::refresh_apply_state() {
  Ref<GtkButton> button = apply_button.lock();
  if (!button) return;
  gtk_widget_set_sensitive(GTK_WIDGET(button.get()), !applying && has_changes());
  if (TwPropertiesWindow* window = PropertiesWindow::of_widget(GTK_WIDGET(button.get())))
    PropertiesWindow::update_apply_button(GTK_WINDOW(window));
}

// Keeps later runs on the right path after a rename. A run in progress works on its own copy of
// the list.
void PermissionsEditor::rename_item(const std::string& old_location, const std::string& new_location) {
  std::replace(locations.begin(), locations.end(), old_location, new_location);
}

// The signals are connected only after the controls have their first values, so filling them
// triggers no refresh. The returned view holds the root widget and a share of the editor.
PermissionsEditorView build_permissions_editor(std::vector<EditorItem> items, const std::optional<AccountEntry>& owner,
                                               const std::optional<AccountEntry>& group,
                                               std::vector<std::string> snapshot_roots, ItemWriteHold begin_write) {
  auto editor = std::make_shared<PermissionsEditor>();
  editor->snapshot_roots = std::move(snapshot_roots);
  editor->begin_write = std::move(begin_write);
  EditorControls& controls = editor->controls;
  const bool has_file = std::any_of(items.begin(), items.end(), [](const EditorItem& i) { return !i.is_folder; });
  const bool has_folder = std::any_of(items.begin(), items.end(), [](const EditorItem& i) { return i.is_folder; });
  // Passed to the merge of permission bits when the advanced part is opened.
  controls.folders_only = has_folder && !has_file;

  GtkBox* root = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 8));
  PropertyGrid grid = new_property_grid();
  controls.owner_level = add_access_level_row(grid, translate("Owner"), common_level(items, 6));
  controls.group_level = add_access_level_row(grid, translate("Group"), common_level(items, 3));
  controls.others_level = add_access_level_row(grid, translate("Others"), common_level(items, 0));
  // Only root gives an item to another user.
  if (geteuid() == 0) {
    controls.owner = principal_dropdown(translate("Owner"), owner, system_users());
    replace_value(grid, add_property_grid_row(grid, translate("Owner"), ""), GTK_WIDGET(controls.owner->dropdown));
  }
  controls.group = principal_dropdown(translate("Group"), group, read_own_groups());
  replace_value(grid, add_property_grid_row(grid, translate("Group"), ""), GTK_WIDGET(controls.group.dropdown));
  gtk_box_append(root, GTK_WIDGET(grid.grid));

  // The executable flag looks only at files and the sticky flag only at folders, so in a mixed
  // selection neither kind affects the other's state.
  if (has_file) controls.executable = new_flag_check(root, translate("Is executable"), common_flag(items, false, 0100));
  if (has_folder)
    controls.sticky =
        new_flag_check(root, translate("Only owner can rename and delete folder content"), common_flag(items, true, 01000));
  // The bit checks show a single exact mode, so they are offered only if all items have the same
  // one.
  const bool one_mode = !items.empty() && std::all_of(items.begin(), items.end(), [&](const EditorItem& i) {
    return i.mode == items.front().mode;
  });
  if (one_mode) controls.advanced = build_advanced(root, items.front().mode);
  if (has_folder) {
    controls.recursive = new_checkbox_row(translate("Apply changes to all subfolders and their contents"), false);
    gtk_box_append(root, GTK_WIDGET(controls.recursive));
  }

  GtkButton* apply = properties_icon_button(translate("Apply permissions"), "ShieldLock");
  gtk_widget_set_sensitive(GTK_WIDGET(apply), FALSE);
  gtk_box_append(root, GTK_WIDGET(apply));
  editor->apply_button = WeakObject<GtkButton>(apply);
  for (const EditorItem& item : items) editor->locations.push_back(item.location);

  // Widgets hold no reference back to the editor, so the handlers may keep it.
  using Shared = std::shared_ptr<PermissionsEditor>;
  // Each connection gets its own heap-allocated shared pointer, which `drop` deletes with the
  // handler. The editor thus lives at least as long as any connected control.
  auto share = [&] { return new Shared(editor); };
  auto drop = +[](gpointer data, GClosure*) { delete static_cast<Shared*>(data); };
  auto on_toggle = +[](GObject*, gpointer data) { (*static_cast<Shared*>(data))->refresh_apply_state(); };
  // A notify signal passes a GParamSpec before the user data, so it needs its own handler; with
  // the signature of on_toggle the data argument would be the wrong pointer.
  auto on_notify = +[](GObject*, GParamSpec*, gpointer data) { (*static_cast<Shared*>(data))->refresh_apply_state(); };
  std::vector<GtkDropDown*> dropdowns = {controls.owner_level.dropdown, controls.group_level.dropdown,
                                         controls.others_level.dropdown, controls.group.dropdown};
  if (controls.owner) dropdowns.push_back(controls.owner->dropdown);
  for (GtkDropDown* d : dropdowns)
    g_signal_connect_data(d, "notify::selected", G_CALLBACK(on_notify), share(), drop, GConnectFlags(0));
  std::vector<GtkCheckButton*> toggles;
  if (controls.executable) toggles.push_back(controls.executable->check);
  if (controls.sticky) toggles.push_back(controls.sticky->check);
  if (controls.recursive != nullptr) toggles.push_back(controls.recursive);
  if (controls.advanced)
    for (const auto& [check, bit] : controls.advanced->bit_checks) toggles.push_back(check);
  for (GtkCheckButton* t : toggles)
    g_signal_connect_data(t, "toggled", G_CALLBACK(on_toggle), share(), drop, GConnectFlags(0));
  if (controls.advanced)
    g_signal_connect_data(controls.advanced->expander, "notify::expanded", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                            const Shared& e = *static_cast<Shared*>(data);
                            // The bits are filled in first, so that the refresh judges the request
                            // with their new state.
                            on_advanced_expanded(e->controls);
                            e->refresh_apply_state();
                          }),
                          share(), drop, GConnectFlags(0));
  g_signal_connect_data(apply, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
                          // Looked up at the click, because the editor is built before it is
                          // placed in a window.
                          TwPropertiesWindow* window = PropertiesWindow::of_widget(GTK_WIDGET(button));
                          apply_permissions_task(window != nullptr ? GTK_WINDOW(window) : nullptr,
                                                 *static_cast<Shared*>(data));
                        }),
                        share(), drop, GConnectFlags(0));
  return {GTK_WIDGET(root), std::move(editor)};
}

void apply_permissions_task(GtkWindow* window, const std::shared_ptr<PermissionsEditor>& editor) {
  // The window is held weakly, since it may be closed before the run ends; the error is then
  // dropped. An empty error message means failure without a dialog.
  apply_permissions(editor, [shown = WeakObject<GtkWindow>(window)](ApplyOutcome outcome) {
    if (outcome || outcome.error().empty()) return;
    if (Ref<GtkWindow> alive = shown.lock()) PropertiesWindow::show_error(alive.get(), outcome.error());
  });
}

// Takes the same path as the editor's own button, but leaves the outcome, including any error, to
// the caller instead of showing a dialog.
void apply_permissions_for_window(const std::shared_ptr<PermissionsEditor>& editor, Done done) {
  apply_permissions(editor, std::move(done));
}

}  // namespace tw
