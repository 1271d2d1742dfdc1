/*
 * Shows a dialog that renames several selected items by one pattern, with a live preview of old
 * and new names. Opening it collects the items, builds the controls and starts a worker that reads
 * the names already present in the items' folders. A change in a control runs one common refresh,
 * which compiles the options, computes a new plan and rebinds the preview rows; the Rename button
 * runs the requests taken from that plan. One shared state is held by the frame until it closes,
 * while the signal handlers keep weak references to it.
 */
#include "tw-app/window/file_ops/bulk_rename.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "tw-app/dialog/form_fields.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/numbered_rename.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/ops/bulk_rename.hpp"

namespace tw {

namespace {

using PlanCell = std::shared_ptr<BulkRenamePlan>;

struct BulkRenameControls {
  GtkWidget* container = nullptr;
  GtkEditable* template_entry = nullptr;
  GtkSpinButton* start = nullptr;
  GtkSpinButton* step = nullptr;
  GtkEditable* find = nullptr;
  GtkEditable* replace = nullptr;
  GtkCheckButton* regex = nullptr;
  GtkCheckButton* match_case = nullptr;
  GtkDropDown* apply_to = nullptr;
  GtkDropDown* name_case = nullptr;
  GtkEditable* prefix = nullptr;
  GtkEditable* suffix = nullptr;
};

// The frame's closed handler keeps this alive. The frame, summary, button and row model must be
// set before the first refresh, which uses them without a null check.
struct BulkRenameState {
  std::vector<BulkRenameItem> items;
  // The cell is created once and only its contents are replaced, because the preview columns hold
  // weak references to it; assigning a new pointer would leave them blank.
  PlanCell plan = std::make_shared<BulkRenamePlan>();
  Ref<GtkStringList> rows_model;
  BulkRenameControls controls;
  GtkButton* rename_button = nullptr;
  GtkLabel* summary = nullptr;
  TwDialogFrame* frame = nullptr;
  ExistingNames existing_names;
  bool windows_safe = true;
  // Set once the worker has answered. Until then a clash with a name already in the folder may go
  // unnoticed, so renaming stays disabled.
  bool names_ready = false;
  Ref<GCancellable> gathering = adopt(g_cancellable_new());
};
using Weak = std::weak_ptr<BulkRenameState>;

BulkRenameOptions read_options(const BulkRenameControls& s) {
  BulkRenameOptions o;
  o.template_text = gtk_editable_get_text(s.template_entry);
  o.start = static_cast<std::uint32_t>(std::max(0, gtk_spin_button_get_value_as_int(s.start)));
  const int step = gtk_spin_button_get_value_as_int(s.step);
  // A negative step becomes 1, but 0 is kept: -2 gives 1, 0 gives 0 and 5 gives 5.
  o.step = step < 0 ? 1u : static_cast<std::uint32_t>(step);
  o.find = gtk_editable_get_text(s.find);
  o.replace = gtk_editable_get_text(s.replace);
  o.prefix = gtk_editable_get_text(s.prefix);
  o.suffix = gtk_editable_get_text(s.suffix);
  o.use_regex = gtk_check_button_get_active(s.regex);
  o.match_case = gtk_check_button_get_active(s.match_case);
  const guint apply = gtk_drop_down_get_selected(s.apply_to);
  // With nothing selected GTK reports a very large position, which this range check turns into
  // Name instead of an invalid enum value.
  o.apply_to = apply <= 2 ? static_cast<ApplyTo>(apply) : ApplyTo::Name;
  const guint change = gtk_drop_down_get_selected(s.name_case);
  o.name_case = change <= 4 ? static_cast<NameCase>(change) : NameCase::Unchanged;
  return o;
}

// Replaces the widget's whole class list rather than adding to it, so callers must repeat any
// class that should stay. The array GTK reads must end with a null pointer.
void set_classes(GtkWidget* widget, std::initializer_list<const char*> classes) {
  std::vector<const char*> list(classes);
  list.push_back(nullptr);
  gtk_widget_set_css_classes(widget, list.data());
}

void refresh_bulk_preview(BulkRenameState& s) {
  DialogFrame& frame = DialogFrame::of(s.frame);
  auto renamer = compile_bulk_rename(read_options(s.controls));
  if (renamer) {
    BulkRenamePlan plan = plan_bulk_rename(*renamer, s.items, s.existing_names, s.windows_safe);
    frame.set_error("");
    const auto changed = static_cast<std::uint64_t>(std::ranges::count_if(plan.rows, [](const BulkRenameRow& r) { return !r.is_unchanged(); }));
    const std::uint64_t conflicts = plan.issue_count;
    // Conflicts take precedence over the count of changes: three changed rows with one conflict
    // show "1 conflict", and without the conflict "3 items will be renamed".
    const std::string text =
        conflicts > 0 ? fill_placeholders(translate_plural("{count} conflict", "{count} conflicts", conflicts),
                                          {{"count", std::to_string(conflicts)}})
                      : fill_placeholders(translate_plural("{count} item will be renamed", "{count} items will be renamed", changed),
                                          {{"count", std::to_string(changed)}});
    gtk_label_set_text(s.summary, text.c_str());
    if (conflicts > 0) set_classes(GTK_WIDGET(s.summary), {"bulk-summary", "bulk-conflict"});
    else set_classes(GTK_WIDGET(s.summary), {"bulk-summary"});
    // All three conditions are needed: a plan without changes has nothing to run, and names not
    // yet read could hide a conflict.
    gtk_widget_set_sensitive(GTK_WIDGET(s.rename_button), conflicts == 0 && s.names_ready && changed > 0);
    *s.plan = std::move(plan);
  } else {
    // Options that do not compile leave the last good plan in place; the rows keep showing it
    // while the button is off.
    frame.set_error(renamer.error());
    gtk_label_set_text(s.summary, "");
    gtk_widget_set_sensitive(GTK_WIDGET(s.rename_button), FALSE);
  }
  // Every shown row binds again to the current plan.
  std::vector<std::string> indexes;
  // The model holds only row numbers as text, "0", "1" and so on; binding parses them back into an
  // index into the plan.
  for (std::size_t i = 0; i < s.items.size(); ++i) indexes.push_back(std::to_string(i));
  std::vector<const char*> pointers;
  // Pointers are taken only after the string vector is complete, since growth could move the
  // strings and invalidate them.
  for (const std::string& i : indexes) pointers.push_back(i.c_str());
  pointers.push_back(nullptr);
  gtk_string_list_splice(s.rows_model.get(), 0, g_list_model_get_n_items(G_LIST_MODEL(s.rows_model.get())), pointers.data());
}

void refresh_weak(const Weak& weak) {
  if (auto s = weak.lock()) refresh_bulk_preview(*s);
}

struct BindData {
  // Does not keep the plan alive: a row bound after the state is gone shows an empty label.
  std::weak_ptr<BulkRenamePlan> plan;
  bool new_column = false;
};

void bulk_rename_row_setup(GtkListItem* list_item) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_list_item_set_child(list_item, label);
}

void bulk_rename_row_bind(GtkListItem* list_item, const BindData* bind) {
  GtkWidget* child = gtk_list_item_get_child(list_item);
  gpointer item = gtk_list_item_get_item(list_item);
  if (child == nullptr || !GTK_IS_LABEL(child) || item == nullptr || !GTK_IS_STRING_OBJECT(item)) return;
  GtkLabel* label = GTK_LABEL(child);
  const char* text = gtk_string_object_get_string(GTK_STRING_OBJECT(item));
  char* end = nullptr;
  const unsigned long long index = g_ascii_strtoull(text, &end, 10);
  PlanCell plan = bind->plan.lock();
  // Empty text, trailing characters, a released plan or an index past the last row all clear the
  // label. With 3 rows, "2" is shown and "3" is blank.
  if (!plan || end == text || *end != '\0' || index >= plan->rows.size()) return gtk_label_set_text(label, "");
  const BulkRenameRow& row = plan->rows[index];
  if (!bind->new_column) {
    gtk_label_set_text(label, row.old_name.c_str());
    tw::set_tooltip_text(child, row.old_name.c_str());
    return;
  }
  gtk_label_set_text(label, row.new_name.c_str());
  if (!row.issue) {
    set_classes(child, {row.is_unchanged() ? "bulk-unchanged" : "bulk-changed"});
    tw::set_tooltip_text(child, row.new_name.c_str());
    // Labels are reused for other rows, so the description left by an earlier conflict must be
    // removed.
    gtk_accessible_reset_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
    return;
  }
  const std::string message = issue_message(*row.issue);
  set_classes(child, {"bulk-conflict"});
  tw::set_tooltip_text(child, (row.new_name + "\n" + message).c_str());
  // A style class and a tooltip carry the conflict visually, so the message is also given to
  // assistive technology; -1 ends the argument list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, message.c_str(), -1);
}

GtkColumnViewColumn* preview_column(const char* title, const PlanCell& plan, bool new_column) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkSignalListItemFactory*, GObject* object, gpointer) {
    bulk_rename_row_setup(GTK_LIST_ITEM(object));
  }), nullptr);
  // The closure owns the BindData, and its destroy callback deletes it when the handler is
  // disconnected or the factory goes away.
  g_signal_connect_data(factory, "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GObject* object, gpointer data) {
    bulk_rename_row_bind(GTK_LIST_ITEM(object), static_cast<const BindData*>(data));
  }), new BindData{plan, new_column}, +[](gpointer data, GClosure*) { delete static_cast<BindData*>(data); },
                        GConnectFlags(0));
  // The column takes over the factory's reference, so it is not released here.
  GtkColumnViewColumn* column = gtk_column_view_column_new(title, factory);
  gtk_column_view_column_set_expand(column, TRUE);
  return column;
}

GtkWidget* bulk_rename_preview(BulkRenameState& s) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_widget_set_hexpand(box, TRUE);
  GtkWidget* summary = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(summary), 0);
  gtk_widget_add_css_class(summary, "bulk-summary");
  // The status role marks a live region, so assistive technology can announce a changed count
  // without moving focus.
  g_object_set(summary, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr);
  gtk_box_append(GTK_BOX(box), summary);
  s.summary = GTK_LABEL(summary);
  GtkWidget* scroller = gtk_scrolled_window_new();
  // Equal minimum and maximum keep the list 360 pixels high whatever the number of rows; more rows
  // scroll.
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 360);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 360);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_vexpand(scroller, TRUE);
  gtk_widget_add_css_class(scroller, "bulk-preview-scroller");
  // The selection model takes ownership of the reference it is given, so an extra one is added and
  // the state keeps its own.
  GtkWidget* view = gtk_column_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(g_object_ref(s.rows_model.get())))));
  gtk_widget_add_css_class(view, "bulk-preview");
  gtk_column_view_set_reorderable(GTK_COLUMN_VIEW(view), FALSE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Preview of the new names").c_str(), -1);
  for (bool new_column : {false, true}) {
    GtkColumnViewColumn* column = preview_column(translate(new_column ? "New name" : "Original name").c_str(), s.plan, new_column);
    gtk_column_view_append_column(GTK_COLUMN_VIEW(view), column);
    // The view holds its own reference after the append, so the one from creation is dropped.
    g_object_unref(column);
  }
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), view);
  gtk_box_append(GTK_BOX(box), scroller);
  return box;
}

GtkBox* column_box(GtkBox* parent) {
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_widget_set_hexpand(column, TRUE);
  gtk_box_append(parent, column);
  return GTK_BOX(column);
}

BulkRenameControls bulk_rename_template_field() {
  BulkRenameControls s;
  GtkBox* box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
  gtk_widget_set_size_request(GTK_WIDGET(box), 280, -1);
  gtk_widget_set_hexpand(GTK_WIDGET(box), FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(box), "bulk-controls");
  s.template_entry = GTK_EDITABLE(labelled_entry(box, translate("_Template"), "{name}{ext}"));
  GtkWidget* tokens = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_add_css_class(tokens, "bulk-tokens");
  for (const char* token : {"{name}", "{ext}", "{n:03}", "{date}"}) {
    GtkWidget* button = gtk_button_new_with_label(token);
    gtk_widget_add_css_class(button, "bulk-token");
    tw::set_tooltip_text(button, translate_format("Insert {token} into the template", {{"token", token}}).c_str());
    // Inserting changes the entry's text, so the preview follows through the entry's own "changed"
    // signal.
    connect(button, "clicked", [entry = WeakObject<GtkEditable>(s.template_entry), token = std::string(token)](GtkButton*) {
      if (Ref<GtkEditable> alive = entry.lock()) insert_template_token(alive.get(), token);
    }).release();
    gtk_box_append(GTK_BOX(tokens), button);
  }
  gtk_box_append(box, tokens);
  GtkBox* numbers = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  s.start = labelled_spin_button(numbers, translate("_Start at")).spin;
  s.step = labelled_spin_button(numbers, translate("Ste_p")).spin;
  gtk_box_append(box, GTK_WIDGET(numbers));
  s.find = GTK_EDITABLE(labelled_entry(box, translate("_Find"), ""));
  s.replace = GTK_EDITABLE(labelled_entry(box, translate("Replace _with"), ""));
  GtkWidget* checks = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  s.regex = new_checkbox_row(translate("Regular expression"), false);
  s.match_case = new_checkbox_row(translate("Match case"), false);
  gtk_box_append(GTK_BOX(checks), GTK_WIDGET(s.regex));
  gtk_box_append(GTK_BOX(checks), GTK_WIDGET(s.match_case));
  gtk_box_append(box, checks);
  // read_options casts the selected index directly to ApplyTo, so "Extension" is value 1. The
  // entries and the enum must be reordered together; the same holds for the five cases below and
  // NameCase.
  s.apply_to = labelled_drop_down(box, translate("_Apply to"),
                                  {translate("Name"), translate("Extension"), translate("Name and extension")});
  s.name_case = labelled_drop_down(box, translate("_Case"),
                                   {translate("Unchanged"), translate("lowercase"), translate("UPPERCASE"),
                                    translate("Title Case"), translate("Sentence case")});
  GtkBox* ends = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_box_set_homogeneous(ends, TRUE);
  s.prefix = GTK_EDITABLE(labelled_entry(column_box(ends), translate("P_refix"), ""));
  s.suffix = GTK_EDITABLE(labelled_entry(column_box(ends), translate("S_uffix"), ""));
  gtk_box_append(box, GTK_WIDGET(ends));
  s.container = GTK_WIDGET(box);
  return s;
}

// Call this once the frame, summary and button are set in the state, because a change signal
// refreshes right away.
void connect_bulk_controls(const BulkRenameControls& s, const Weak& weak) {
  // Every control refreshes the preview at once; none of the fields starts the rename.
  for (GtkEditable* entry : {s.template_entry, s.find, s.replace, s.prefix, s.suffix}) {
    gtk_entry_set_activates_default(GTK_ENTRY(entry), FALSE);
    connect(entry, "changed", [weak](GtkEditable*) { refresh_weak(weak); }).release();
  }
  for (GtkSpinButton* spin : {s.start, s.step})
    connect(spin, "value-changed", [weak](GtkSpinButton*) { refresh_weak(weak); }).release();
  for (GtkCheckButton* check : {s.regex, s.match_case})
    connect(check, "toggled", [weak](GtkCheckButton*) { refresh_weak(weak); }).release();
  for (GtkDropDown* drop : {s.apply_to, s.name_case})
    connect(drop, "notify::selected", [weak](GtkDropDown*, GParamSpec*) { refresh_weak(weak); }).release();
}

void load_existing_names_task(std::shared_ptr<BulkRenameState> state, std::vector<std::string> folders) {
  OperationContext context;
  // Sharing the state's cancellable lets closing the dialog stop the read.
  context.cancellable = state->gathering;
  run_worker<ExistingNames>(
      context,
      [folders = std::move(folders)](OperationContext& clone) -> std::expected<ExistingNames, FileOpError> {
        return read_existing_names(folders, clone.cancellable.get());
      },
      // Held strongly until the names are in: a dialog closed meanwhile is refreshed unseen.
      [state](std::expected<ExistingNames, FileOpError> names) {
        // A failed read counts as no existing names and still marks them ready, so the button does
        // not stay disabled for good.
        state->existing_names = names ? std::move(*names) : ExistingNames{};
        state->names_ready = true;
        refresh_bulk_preview(*state);
      });
}

void start_bulk_rename(const WeakObject<TwBrowserWindow>& window, const Weak& weak) {
  Ref<TwBrowserWindow> alive = window.lock();
  if (!alive) return g_debug("Failed to upgrade `window`");
  auto state = weak.lock();
  if (!state) return g_debug("Failed to upgrade `previewer`");
  if (state->plan->issue_count > 0) return;
  // The requests are taken from the plan before the dialog closes, because closing releases the
  // frame's hold on the state; the local reference keeps it alive until this function returns.
  std::vector<RenameRequest> changes = bulk_rename_requests(state->plan->rows);
  if (changes.empty()) return;
  close_enclosing_dialog(state->frame);
  std::vector<std::string> uris;
  // The addresses are collected before the changes are moved into the job below.
  for (const RenameRequest& change : changes) uris.push_back(change.uri);
  run_rename_operation(BrowserWindow::of(alive.get()), std::move(uris),
                       [changes = std::move(changes)](OperationContext& context) { return run_bulk_rename(changes, context); });
}

}  // namespace

void insert_template_token(GtkEditable* entry, std::string_view token) {
  int position = gtk_editable_get_position(entry);
  // The length is in bytes while the position is in characters, and GTK moves the position past
  // the inserted text. With the caret at 6 in "{name}{ext}", "{n:03}" gives "{name}{n:03}{ext}"
  // and position 12.
  gtk_editable_insert_text(entry, std::string(token).c_str(), static_cast<int>(token.size()), &position);
  gtk_widget_grab_focus(GTK_WIDGET(entry));
  // Taking focus can select the entry's whole text, and the next key would then replace it; the
  // empty selection puts the caret after the token.
  gtk_editable_select_region(entry, position, position);
  gtk_editable_set_position(entry, position);
}

void bulk_rename_dialog(BrowserWindow& window) {
  if (!window.preferences_snapshot().advanced_bulk_rename) return;
  if (!command_allowed(window, FileCommand::Rename) || window.show_pending_toast()) return;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  FolderPane& p = FolderPane::of(pane);
  auto state = std::make_shared<BulkRenameState>();
  for (guint position : p.selected_positions())
    if (auto entry = p.entry_at(position))
      state->items.push_back({entry->modified, entry->uri, entry->name, entry->is_dir || entry->is_shortcut_link()});
  // Positions without an entry were skipped, so the count is taken from the collected items, not
  // from the selection.
  if (state->items.size() < 2) return;
  state->windows_safe = !window.preferences_snapshot().allow_linux_name_characters;
  state->rows_model = adopt(gtk_string_list_new(nullptr));
  TwDialogFrame* frame = DialogFrame::create(translate("Bulk rename"), FrameWidth::ExtraWide);
  state->frame = frame;
  DialogFrame& f = DialogFrame::of(frame);
  gtk_widget_add_css_class(GTK_WIDGET(frame), "bulk-rename");
  f.set_message(translate_format("Rename the {len} selected items:", {{"len", std::to_string(state->items.size())}}));
  const Weak weak = state;
  GtkWidget* body = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 18);
  state->controls = bulk_rename_template_field();
  gtk_box_append(GTK_BOX(body), state->controls.container);
  gtk_box_append(GTK_BOX(body), bulk_rename_preview(*state));
  gtk_box_append(f.body(), body);
  state->rename_button = f.add_button(translate("Rename"), DialogButtonStyle::Accent);
  gtk_widget_set_sensitive(GTK_WIDGET(state->rename_button), FALSE);
  f.add_close_button(translate("Cancel"), DialogButtonStyle::Bordered);
  // The frame holds the dialog's state; closing stops the name gathering and lets the state go.
  auto* held = new std::shared_ptr<BulkRenameState>(state);
  g_signal_connect_data(frame, "closed", G_CALLBACK(+[](TwDialogFrame*, gpointer data) {
    auto* s = static_cast<std::shared_ptr<BulkRenameState>*>(data);
    if (*s) g_cancellable_cancel((*s)->gathering.get());
    s->reset();
  }), held, +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<BulkRenameState>*>(data); }, GConnectFlags(0));
  connect_bulk_controls(state->controls, weak);
  refresh_bulk_preview(*state);
  std::set<std::string> folders;
  // The set lists each folder once: items in folders a, a and b give two folders. An item without
  // a parent adds an empty string.
  for (const BulkRenameItem& item : state->items) folders.insert(parent_location(item.uri).value_or(""));
  load_existing_names_task(state, {folders.begin(), folders.end()});
  connect(state->rename_button, "clicked", [window = WeakObject<TwBrowserWindow>(window.widget()), weak](GtkButton*) {
    start_bulk_rename(window, weak);
  }).release();
  DialogLayer::show_frame(GTK_WINDOW(window.widget()), frame);
  // Focus needs the entry to be inside a window, so this follows show_frame.
  gtk_widget_grab_focus(GTK_WIDGET(state->controls.template_entry));
}

}  // namespace tw
