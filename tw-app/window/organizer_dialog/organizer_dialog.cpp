/*
 * Previews what a folder's rules would do, edits those rules and runs the plan.
 * organize_folder_task builds the dialog and its OrganizerDialog state, which widget handlers hold
 * weakly and the answer loop in wait_for_run holds strongly. A rule change reads the stored list
 * through current_rules and writes it with save_rules, which then rebuilds the rows, the preview
 * and the window's bar. refresh_preview plans in a worker and organizer_preview keeps the result
 * as `plan`. wait_for_run takes the included items of that plan, and run_organizer carries them
 * out after players have released the files.
 */
#include "tw-app/window/organizer_dialog/organizer_dialog.hpp"

#include <algorithm>
#include <unordered_set>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/player/busy_files.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/organize.hpp"
#include "tw-app/window/file_ops/rename.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/organizer_bar/organizer_bar.hpp"
#include "tw-app/window/organizer_dialog/rule_editor.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/ops/organizer_run.hpp"

namespace tw {

namespace {

// What the rules store keeps at most, every folder's together.
constexpr std::size_t kMostOrganizerRules = 100;

// The view is copied into a string because GTK needs a terminated one. A null `css_class` adds no
// class.
GtkWidget* label(std::string_view text, const char* css_class, bool wrap) {
  GtkWidget* widget = gtk_label_new(std::string(text).c_str());
  gtk_label_set_xalign(GTK_LABEL(widget), 0);
  if (wrap) gtk_label_set_wrap(GTK_LABEL(widget), TRUE);
  if (css_class != nullptr) gtk_widget_add_css_class(widget, css_class);
  return widget;
}

// Returns the scroller to put on the page and hands out the list inside it through `list`, to be
// filled later. It never scrolls sideways, so long row texts have to wrap or be ellipsized to keep
// the dialog from widening.
GtkWidget* scrolled_list(GtkListBox** list, std::string_view accessible) {
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 300);
  gtk_widget_set_vexpand(scroller, TRUE);
  gtk_widget_add_css_class(scroller, "organizer-scroller");
  GtkWidget* box = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(box), GTK_SELECTION_NONE);
  gtk_widget_add_css_class(box, "organizer-list");
  gtk_accessible_update_property(GTK_ACCESSIBLE(box), GTK_ACCESSIBLE_PROPERTY_LABEL, std::string(accessible).c_str(), -1);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), box);
  *list = GTK_LIST_BOX(box);
  return scroller;
}

GtkWidget* page_box() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_widget_set_margin_top(box, 10);
  return box;
}

void clear_list(GtkListBox* list) { gtk_list_box_remove_all(list); }

std::string with_count(std::string text, std::uint64_t count) {
  return fill_placeholders(text, {{"count", std::to_string(count)}});
}

// The condition's type decides which field holds its value: `text` for the extension and name
// tests, `number` as bytes for sizes or as days for age, and `kind` for file kinds. The other
// fields are not read.
std::string condition_summary(const RuleCondition& c) {
  using T = RuleCondition::Type;
  const auto size_text = [](std::uint64_t bytes) {
    // g_format_size returns an allocated string, so it is copied and freed here. It counts in
    // thousands: 5000000 bytes read as 5.0 MB.
    gchar* text = g_format_size(bytes);
    std::string s(text);
    g_free(text);
    return s;
  };
  const std::string label = condition_label(static_cast<std::size_t>(c.type));
  switch (c.type) {
    case T::Extension:
    case T::NameContains:
    case T::NameRegex: return label + " " + c.text;
    case T::SizeOver:
    case T::SizeUnder: return label + " " + size_text(c.number);
    case T::OlderThanDays: return label + " " + std::to_string(c.number);
    case T::Kind: return label + " " + rule_kind_label(static_cast<std::size_t>(c.kind));
  }
  return {};
}

GtkWidget* plan_row(const OrganizerPlanItem& item) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_margin_top(box, 4);
  gtk_widget_set_margin_bottom(box, 4);
  GtkWidget* title = label(item.name + " → " + folder_display_text(item.destination), "organizer-row-title", false);
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_MIDDLE);
  std::string detail = translate(item.is_move ? "Move" : "Copy") + " · " + item.rule_name;
  // Has to agree with is_included: an item shown as skipped must be one the run leaves out, or the
  // rows would contradict the number in the summary.
  const bool skipped = item.target_exists && item.conflict == RuleConflict::Skip;
  if (item.target_exists)
    detail += " · " + translate(skipped ? "A file of this name is there already, so it is skipped."
                                        : "A file of this name is there already; both are kept.");
  gtk_box_append(GTK_BOX(box), title);
  gtk_box_append(GTK_BOX(box), label(detail, "dialog-hint", true));
  if (skipped) gtk_widget_add_css_class(box, "organizer-skipped");
  return box;
}

// Runs `f` only while the dialog's state exists, and the lock keeps it alive during the call.
// Handlers capture it weakly because the state owns a reference to the dialog whose widgets own
// the handlers; a strong capture would close that circle.
template <typename F>
void with_dialog(const std::weak_ptr<OrganizerDialog>& weak, F&& f) {
  if (auto dialog = weak.lock()) f(*dialog);
}

GtkWidget* icon_button(int icon, std::string_view text) {
  GtkWidget* button = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(button), new_glyph_image(icon, 16));
  gtk_widget_add_css_class(button, "flat");
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  // The button shows no text, so the same words serve as its tooltip and its accessible name.
  tw::set_tooltip_text(button, std::string(text).c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, std::string(text).c_str(), -1);
  return button;
}

// `i` and `n` are the rule's position and the number of rules within this folder, not within the
// whole store. The handlers carry the rule's id instead of its position, because the stored list
// can change while the row is shown.
GtkWidget* rule_row(const std::weak_ptr<OrganizerDialog>& weak, const OrganizerRule& rule, std::size_t i,
                    std::size_t n) {
  const std::string id = rule.id;
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_margin_top(row, 4);
  gtk_widget_set_margin_bottom(row, 4);
  GtkWidget* use = gtk_switch_new();
  // Set before the handler below is connected, so that building a row does not count as a change
  // and save the rules. The check button further down follows the same order.
  gtk_switch_set_active(GTK_SWITCH(use), rule.enabled);
  gtk_widget_set_valign(use, GTK_ALIGN_CENTER);
  gtk_accessible_update_property(GTK_ACCESSIBLE(use), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate_format("Use the rule “{rule}”", {{"rule", rule.name}}).c_str(), -1);
  connect(use, "notify::active", [weak, id](GtkSwitch* s, GParamSpec*) {
    const bool on = gtk_switch_get_active(s);
    with_dialog(weak, [&](OrganizerDialog& d) { d.set_rule_enabled(id, on); });
  }).release();
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_hexpand(texts, TRUE);
  GtkWidget* title = label(rule.name, "organizer-row-title", false);
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
  GtkWidget* summary = label(rule_summary(rule), "dialog-hint", false);
  gtk_label_set_ellipsize(GTK_LABEL(summary), PANGO_ELLIPSIZE_END);
  gtk_box_append(GTK_BOX(texts), title);
  gtk_box_append(GTK_BOX(texts), summary);
  GtkWidget* suggest = gtk_check_button_new_with_label(translate("Suggest when opening folder").c_str());
  gtk_check_button_set_active(GTK_CHECK_BUTTON(suggest), rule.suggest_on_open);
  gtk_widget_set_valign(suggest, GTK_ALIGN_CENTER);
  connect(suggest, "toggled", [weak, id](GtkCheckButton* b) {
    const bool on = gtk_check_button_get_active(b);
    with_dialog(weak, [&](OrganizerDialog& d) { d.set_rule_suggest(id, on); });
  }).release();
  GtkWidget* up = icon_button(kIconArrowUp, translate("Move up"));
  gtk_widget_set_sensitive(up, i > 0);
  connect(up, "clicked", [weak, id](GtkButton*) { with_dialog(weak, [&](OrganizerDialog& d) { d.move_rule(id, -1); }); })
      .release();
  GtkWidget* down = icon_button(kIconArrowDown, translate("Move down"));
  // With three rules the last has i = 2, and 2 + 1 < 3 is false, so it cannot move down; the
  // first, with i = 0, cannot move up.
  gtk_widget_set_sensitive(down, i + 1 < n);
  connect(down, "clicked", [weak, id](GtkButton*) { with_dialog(weak, [&](OrganizerDialog& d) { d.move_rule(id, 1); }); })
      .release();
  GtkWidget* edit = gtk_button_new_with_label(translate("Edit…").c_str());
  gtk_widget_set_valign(edit, GTK_ALIGN_CENTER);
  connect(edit, "clicked", [weak, id](GtkButton*) {
    if (auto d = weak.lock()) edit_rule_task(d, id);
  }).release();
  GtkWidget* remove = icon_button(kIconDelete, translate("Delete"));
  connect(remove, "clicked", [weak, id](GtkButton*) { with_dialog(weak, [&](OrganizerDialog& d) { d.delete_rule(id); }); })
      .release();
  for (GtkWidget* child : {use, texts, suggest, up, down, edit, remove}) gtk_box_append(GTK_BOX(row), child);
  return row;
}

}  // namespace

// The bar plans only its suggested rules this way, while the dialog hands in all its rules. Folder
// and rules are moved into the job, so the worker shares no data with the caller. Both callers
// touch widgets in `done`, so it has to run on the main loop.
void plan_organizer_task(const OperationContext& context, std::string folder, std::vector<OrganizerRule> rules,
                         std::move_only_function<void(std::expected<OrganizerPlan, FileOpError>)> done) {
  run_worker<OrganizerPlan>(
      context,
      [folder = std::move(folder), rules = std::move(rules)](OperationContext& worker) {
        return organizer_plan_worker(folder, rules, worker.cancellable.get());
      },
      std::move(done));
}

std::string rule_kind_label(std::size_t kind) {
  // The order must follow the values of the rule's kind, which condition_summary casts to an
  // index.
  static constexpr const char* kLabels[kRuleKindCount] = {"Document", "Picture", "Music", "Video",
                                                          "Compressed (zipped) folder"};
  // An index past the table falls back to the first label instead of reading beyond the array.
  return translate(kLabels[kind < kRuleKindCount ? kind : 0]);
}

// Builds a line such as "A or B → Copy to {folder}", with the folder filled in. The joining word
// carries its own spaces and is put before every condition but the first.
std::string rule_summary(const OrganizerRule& rule) {
  std::string conditions;
  const std::string joint = translate(rule.match_all ? " and " : " or ");
  for (std::size_t i = 0; i < rule.conditions.size(); ++i) {
    if (i > 0) conditions += joint;
    conditions += condition_summary(rule.conditions[i]);
  }
  const std::string folder = folder_display_text(rule.action.folder);
  // A type that is neither MoveTo nor CopyTo is described as the move by year and month. Each case
  // is a whole sentence, so a translation can place the folder where its grammar needs it.
  const char* action = rule.action.type == RuleAction::Type::MoveTo   ? "Move to {folder}"
                       : rule.action.type == RuleAction::Type::CopyTo ? "Copy to {folder}"
                                                                      : "Move to {folder} by year and month";
  return conditions + " → " + translate_format(action, {{"folder", folder}});
}

namespace {

// The single test behind both the count and the list that is run, so the number shown is the
// number attempted. Of five items with two taken targets, one set to KeepBoth and one to Skip,
// four are included.
bool is_included(const OrganizerPlanItem& item) { return !item.target_exists || item.conflict == RuleConflict::KeepBoth; }

}  // namespace

std::size_t acted_on_count(const OrganizerPlan& plan) {
  return static_cast<std::size_t>(std::ranges::count_if(plan.items, is_included));
}

std::vector<OrganizerPlanItem> included_planned_files(const OrganizerPlan& plan) {
  std::vector<OrganizerPlanItem> out;
  for (const OrganizerPlanItem& item : plan.items)
    if (is_included(item)) out.push_back(item);
  return out;
}

std::vector<std::string> unique_locations(std::vector<std::string> addresses) {
  std::unordered_set<std::string> seen;
  // insert reports false for an address already seen, so repeats go and the first of each stays in
  // its place: a, b, a becomes a, b.
  std::erase_if(addresses, [&](const std::string& address) { return !seen.insert(address).second; });
  return addresses;
}

// Puts a finished plan on the preview page and keeps it for the run. A plan can have items and
// still a count of zero, when every one is skipped: the rows are then shown, but the run button
// stays insensitive.
void organizer_preview(OrganizerDialog& dialog, OrganizerPlan plan) {
  const std::size_t count = acted_on_count(plan);
  gtk_label_set_text(dialog.summary_label,
                     plan.items.empty()
                         ? translate("No files in this folder match its rules now.").c_str()
                         : with_count(translate_plural("{count} file will be moved or copied.",
                                                       "{count} files will be moved or copied.", count),
                                      count)
                               .c_str());
  clear_list(dialog.plan_list);
  // Only the rows are capped. The count and the stored plan cover every item, so files without a
  // row are run as well.
  for (std::size_t i = 0; i < plan.items.size() && i < kOrganizerPreviewRows; ++i)
    gtk_list_box_append(dialog.plan_list, plan_row(plan.items[i]));
  std::vector<std::string> lines = plan.messages;
  // A plan 25 items longer than the row limit adds "…and 25 more."
  if (plan.items.size() > kOrganizerPreviewRows)
    lines.push_back(with_count(translate("…and {count} more."), plan.items.size() - kOrganizerPreviewRows));
  if (plan.skipped > 0)
    lines.push_back(with_count(translate_plural("{count} file still being downloaded or changed was left out.",
                                                "{count} files still being downloaded or changed were left out.",
                                                plan.skipped),
                               plan.skipped));
  if (plan.truncated)
    lines.push_back(translate("The folder has more files than one run organizes; run the organizer again for the rest."));
  std::string hint;
  for (const std::string& line : lines) hint += (hint.empty() ? "" : "\n") + line;
  gtk_label_set_text(dialog.plan_hint, hint.c_str());
  gtk_widget_set_visible(GTK_WIDGET(dialog.plan_hint), !lines.empty());
  gtk_widget_set_sensitive(GTK_WIDGET(dialog.run_button), count > 0);
  // Moved last, as everything above still reads the plan. From here on wait_for_run accepts the
  // run answer if the count is above zero.
  dialog.plan = std::move(plan);
}

// Builds the two pages and gathers the widgets that later calls update. It fills in neither page:
// the caller does so with fill_rules and refresh_preview, once the rules are loaded at the end.
std::shared_ptr<OrganizerDialog> OrganizerDialog::create(BrowserWindow& window, TwDialog* dialog, std::string folder,
                                                         GtkButton* run_button) {
  auto state = std::make_shared<OrganizerDialog>();
  // The weak reference to itself is what rows and worker callbacks receive, so it has to be set
  // before fill_rules or refresh_preview runs.
  state->self = state;
  state->folder = std::move(folder);
  // Held weakly: an open dialog must not keep its window alive, so every later use locks it first.
  state->window = WeakObject<TwBrowserWindow>(window.widget());
  state->dialog = share(dialog);
  state->run_button = run_button;
  GtkWidget* tabs = gtk_notebook_new();
  gtk_widget_add_css_class(tabs, "organizer-tabs");
  GtkWidget* preview = page_box();
  GtkWidget* summary = label("", "organizer-summary", true);
  // A label takes no focus by default, and organize_folder_task presents the dialog with the focus
  // here.
  gtk_widget_set_focusable(summary, TRUE);
  state->summary_label = GTK_LABEL(summary);
  gtk_box_append(GTK_BOX(preview), summary);
  gtk_box_append(GTK_BOX(preview), scrolled_list(&state->plan_list, translate("Planned moves and copies")));
  GtkWidget* hint = label("", "dialog-hint", true);
  gtk_widget_set_visible(hint, FALSE);
  state->plan_hint = GTK_LABEL(hint);
  gtk_box_append(GTK_BOX(preview), hint);
  GtkWidget* rules = page_box();
  GtkWidget* empty =
      label(translate("No rules organize this folder yet. Add one to say which files go where."), "dialog-hint", true);
  state->empty_rules_label = GTK_LABEL(empty);
  gtk_box_append(GTK_BOX(rules), empty);
  gtk_box_append(GTK_BOX(rules), scrolled_list(&state->rules_list, translate("Rules for this folder")));
  GtkWidget* add = gtk_button_new_with_label(translate("Add rule…").c_str());
  gtk_widget_set_halign(add, GTK_ALIGN_START);
  state->add_rule_button = GTK_BUTTON(add);
  gtk_box_append(GTK_BOX(rules), add);
  gtk_notebook_append_page(GTK_NOTEBOOK(tabs), preview, gtk_label_new(translate("Preview & Run").c_str()));
  gtk_notebook_append_page(GTK_NOTEBOOK(tabs), rules, gtk_label_new(translate("Rules").c_str()));
  Dialog::of(dialog).append_body(tabs);
  state->rules = AppContext::of(window.context()).load_organizer_rules();
  return state;
}

// Rebuilds the rows from `rules`, which holds the rules of every folder. Positions are counted
// within `mine`, so the arrows reflect this folder's own order.
void OrganizerDialog::fill_rules() {
  clear_list(rules_list);
  std::vector<OrganizerRule> mine;
  for (const OrganizerRule& rule : rules)
    if (same_location(rule.source_folder, folder)) mine.push_back(rule);
  gtk_widget_set_visible(GTK_WIDGET(empty_rules_label), mine.empty());
  for (std::size_t i = 0; i < mine.size(); ++i) gtk_list_box_append(rules_list, rule_row(self, mine[i], i, mine.size()));
}

void OrganizerDialog::refresh_preview() {
  if (running_preview) g_cancellable_cancel(running_preview.get());
  running_preview = {};
  // The old plan goes and the button turns insensitive before any new work starts, so a plan made
  // from earlier rules cannot be run in the meantime.
  plan.reset();
  gtk_widget_set_sensitive(GTK_WIDGET(run_button), FALSE);
  clear_list(plan_list);
  gtk_widget_set_visible(GTK_WIDGET(plan_hint), FALSE);
  // A rule that is switched off, belongs to another folder or cannot be prepared does not count.
  // If none is left, no worker is started and the text points to the Rules tab.
  const bool active = std::ranges::any_of(rules, [&](const OrganizerRule& rule) {
    return rule.enabled && same_location(rule.source_folder, folder) && prepare_rule(rule).has_value();
  });
  if (!active) {
    gtk_label_set_text(summary_label, translate("No rules organize this folder yet. Add one on the Rules tab.").c_str());
    return;
  }
  gtk_label_set_text(summary_label, translate("Looking at the files…").c_str());
  OperationContext context;
  running_preview = context.cancellable;
  // The worker's callback must not keep a closed dialog's state alive, hence the weak reference.
  // The cancellable is kept separately, because `running_preview` may already belong to a newer
  // preview.
  std::weak_ptr<OrganizerDialog> weak = self;
  Ref<GCancellable> cancellable = context.cancellable;
  plan_organizer_task(
      context, folder, rules,
      [weak, cancellable](std::expected<OrganizerPlan, FileOpError> result) {
        auto dialog = weak.lock();
        // A preview that was replaced or whose dialog closed changes nothing on screen.
        if (!dialog || g_cancellable_is_cancelled(cancellable.get())) return;
        dialog->running_preview = {};
        // On failure only the message appears: `plan` stays empty and the run button insensitive,
        // as set at the start of the preview.
        if (!result) {
          gtk_label_set_text(dialog->summary_label, result.error().message().c_str());
          return;
        }
        organizer_preview(*dialog, std::move(*result));
      });
}

// Reads the store again instead of using `rules`, so that saving an edit here does not undo one
// made in another window. Without a window it returns the last known list, which save_rules then
// does not store.
std::vector<OrganizerRule> OrganizerDialog::current_rules() const {
  Ref<TwBrowserWindow> alive = window.lock();
  if (!alive) return rules;
  return AppContext::of(BrowserWindow::of(alive.get()).context()).load_organizer_rules();
}

// `changed` must be the complete list with every folder's rules, because it replaces what is
// stored. If saving fails, `rules` keeps its old content, and the rebuild below puts the switches
// back to match it.
void OrganizerDialog::save_rules(std::vector<OrganizerRule> changed) {
  Ref<TwBrowserWindow> alive = window.lock();
  if (!alive) return;
  auto saved = AppContext::of(BrowserWindow::of(alive.get()).context()).save_organizer_rules(changed);
  Dialog& d = Dialog::of(dialog.get());
  if (saved) {
    d.frame_state().set_error("");
    rules = std::move(changed);
  } else {
    d.end_busy_with_error(saved.error());
  }
  auto strong = self.lock();
  // Put off until idle because the caller is often the signal handler of a row, and fill_rules
  // removes all rows. The shared pointer travels on the heap and keeps the state alive until then.
  g_idle_add_once(
      [](gpointer data) {
        // Takes the heap copy back, so it is deleted when the callback ends.
        std::unique_ptr<std::shared_ptr<OrganizerDialog>> held(static_cast<std::shared_ptr<OrganizerDialog>*>(data));
        OrganizerDialog& d = **held;
        d.fill_rules();
        d.refresh_preview();
        if (Ref<TwBrowserWindow> window = d.window.lock()) update_organizer_bar(BrowserWindow::of(window.get()));
      },
      new std::shared_ptr<OrganizerDialog>(std::move(strong)));
}

void OrganizerDialog::set_rule_enabled(const std::string& id, bool enabled) {
  auto list = current_rules();
  // If another window has deleted the rule, nothing is changed, but the save still reloads the
  // list and so removes the stale row.
  if (auto rule = std::ranges::find(list, id, &OrganizerRule::id); rule != list.end()) rule->enabled = enabled;
  save_rules(std::move(list));
}

void OrganizerDialog::set_rule_suggest(const std::string& id, bool suggest) {
  auto list = current_rules();
  if (auto rule = std::ranges::find(list, id, &OrganizerRule::id); rule != list.end()) rule->suggest_on_open = suggest;
  save_rules(std::move(list));
}

// `direction` is -1 for up and 1 for down, and is also the step of the search below.
void OrganizerDialog::move_rule(const std::string& id, int direction) {
  auto list = current_rules();
  // The folder's own rules as stored now: one another window gave to another folder stays put.
  auto rule = std::ranges::find_if(list, [&](const OrganizerRule& r) { return r.id == id && same_location(r.source_folder, folder); });
  if (rule == list.end()) return;
  // Swaps with the nearest rule of the same folder in that direction, so the folder's own order changes.
  const auto at = static_cast<std::ptrdiff_t>(rule - list.begin());
  // With A1, B1, A2 stored and A being this folder, moving A2 up starts at 2, passes B1 at 1 and
  // swaps with A1 at 0, giving A2, B1, A1. The index is signed so that it can step to -1 and end
  // the loop; with no neighbour found, nothing is saved.
  for (std::ptrdiff_t j = at + direction; j >= 0 && j < static_cast<std::ptrdiff_t>(list.size()); j += direction) {
    if (!same_location(list[static_cast<std::size_t>(j)].source_folder, folder)) continue;
    std::swap(list[static_cast<std::size_t>(at)], list[static_cast<std::size_t>(j)]);
    return save_rules(std::move(list));
  }
}

void OrganizerDialog::delete_rule(const std::string& id) {
  auto list = current_rules();
  // Only this id goes; the other folders' rules stay in the list and are written back with it.
  std::erase_if(list, [&](const OrganizerRule& rule) { return rule.id == id; });
  save_rules(std::move(list));
}

namespace {

// Carries out the items in stages: it claims the window's operation, has the moved files released,
// runs the worker, then ends the operation and reports. The operation is shared with the callbacks
// so that it outlives this call.
void run_organizer(BrowserWindow& window, std::string folder, std::vector<OrganizerPlanItem> items) {
  auto operation = begin_operation(window, translate("Moving items…"));
  if (!operation) return;
  // Taken now because the user may have gone to another folder by the time the outcome is
  // reported.
  const std::string started_at = window.current_location();
  // Players let go of the files that move, and stay off them until the run ends.
  std::vector<std::string> moved;
  for (const OrganizerPlanItem& item : items)
    if (item.is_move) moved.push_back(item.uri);
  GCancellable* cancellable = operation->context.cancellable.get();
  release_files_in_use(std::move(moved), cancellable,
                       [weak = WeakObject<TwBrowserWindow>(window.widget()), operation, folder = std::move(folder),
                        items = std::move(items), started_at](BusyFilesGuard guard) mutable {
    Ref<TwBrowserWindow> alive = weak.lock();
    // If the window closes while the files are being released, the worker is never started and no
    // file is touched.
    if (!alive) return g_debug("Failed to upgrade `window`");
    // Shared so that the completion callback holds it for the whole run and can let the files go
    // as its first step.
    auto busy = std::make_shared<BusyFilesGuard>(std::move(guard));
    // Collected before `items` is moved into the worker: the source folder loses files and each
    // destination may gain some.
    std::vector<std::string> changed{folder};
    for (const OrganizerPlanItem& item : items) changed.push_back(item.destination);
    ProgressSender sender = progress_reporter(alive.get(), operation);
    run_worker<OrganizerRunResult>(
        operation->context,
        [items = std::move(items), sender](OperationContext& context) {
          return organizer_run_worker(items, context, sender);
        },
        [weak, busy, changed = std::move(changed), started_at](std::expected<OrganizerRunResult, FileOpError> outcome) mutable {
          *busy = {};
          Ref<TwBrowserWindow> alive = weak.lock();
          // The run is over by now, so without a window only the report and the refreshes are
          // dropped.
          if (!alive) return g_debug("Failed to upgrade `window`");
          BrowserWindow& w = BrowserWindow::of(alive.get());
          finish_operation(w);
          // Forty files going to one other folder make 41 addresses, of which two remain.
          note_search_changes(w, unique_locations(std::move(changed)));
          if (outcome)
            report_operation_outcome(w, OperationSuccess{{}, std::move(outcome->undo), std::move(outcome->report)},
                                     started_at);
          else
            report_operation_outcome(w, std::unexpected(std::move(outcome.error())), started_at);
          // A failed or stopped run leaves files that may still be suggested.
          update_organizer_bar(w);
        });
  });
}

// Each answer of the dialog: a run asked for while the window cannot start one says why and
// waits for the next answer.
void wait_for_run(std::shared_ptr<OrganizerDialog> state, unsigned run) {
  // Handles one answer and calls itself again to wait for the next. The captured `state` is the
  // lasting strong reference that keeps the dialog's state alive while it is open.
  Dialog::of(state->dialog.get()).run([state, run](Answer answer) {
    // An empty answer means the dialog went without a choice, so the preview's worker has nobody
    // left to report to.
    if (!answer) {
      if (state->running_preview) g_cancellable_cancel(state->running_preview.get());
      return;
    }
    Ref<TwBrowserWindow> alive = state->window.lock();
    if (!alive) return;
    // The plan is checked again here, since a rule change may have dropped it after the button was
    // last sensitive.
    if (*answer != run || !state->plan || acted_on_count(*state->plan) == 0) return wait_for_run(state, run);
    BrowserWindow& w = BrowserWindow::of(alive.get());
    Dialog& d = Dialog::of(state->dialog.get());
    // Tested at the moment of the answer, because another operation can begin while the dialog is
    // open. The dialog and its plan stay, so the user can try again.
    if (operation_busy(w)) {
      d.end_busy_with_error(translate("Another file operation is running. Run the organizer once it ends."));
      return wait_for_run(state, run);
    }
    if (const std::optional<std::string> blocked = w.writes_blocked_reason()) {
      d.end_busy_with_error(*blocked);
      return wait_for_run(state, run);
    }
    // Copied before the dialog closes, so the run depends on nothing the dialog holds.
    OrganizerPlan plan = *state->plan;
    d.close();
    if (state->running_preview) g_cancellable_cancel(state->running_preview.get());
    run_organizer(w, plan.folder, included_planned_files(plan));
  });
}

}  // namespace

void organize_folder_task(BrowserWindow& window) {
  if (!organizer_available(window) || window.show_pending_toast()) return;
  // Fixed for the dialog's whole life: rules, preview and run keep to this folder even if the
  // window moves on.
  const std::string folder = window.current_location();
  TwDialog* dialog = Dialog::with_title_bar(GTK_WINDOW(window.widget()), translate("Organize folder"), "");
  gtk_window_set_default_size(GTK_WINDOW(dialog), 740, 520);
  dialog_message_label(dialog, folder_display_text(folder), "dialog-hint");
  Dialog& d = Dialog::of(dialog);
  d.add_cancel_button();
  const unsigned run = d.add_response(translate("Run organizer"), DialogButtonStyle::Accent);
  // The number of a response is also the index of its button.
  GtkButton* run_button = d.buttons()[run];
  // The preview makes it sensitive once its plan has files to carry out.
  gtk_widget_set_sensitive(GTK_WIDGET(run_button), FALSE);
  auto state = OrganizerDialog::create(window, dialog, folder, run_button);
  std::weak_ptr<OrganizerDialog> weak = state;
  connect(state->add_rule_button, "clicked", [weak](GtkButton*) {
    auto d = weak.lock();
    if (!d) return;
    // Said before the editor opens, not after the user has filled it in.
    if (d->rules.size() >= kMostOrganizerRules)
      return Dialog::of(d->dialog.get()).frame_state().set_error(translate("The organizer keeps at most 100 rules."));
    edit_rule_task(d, std::nullopt);
  }).release();
  state->fill_rules();
  state->refresh_preview();
  // The answer loop is in place before the dialog is presented, and it takes over `state`, which
  // this function is about to let go.
  wait_for_run(state, run);
  d.present_with_focus(GTK_WIDGET(state->summary_label));
}

}  // namespace tw
