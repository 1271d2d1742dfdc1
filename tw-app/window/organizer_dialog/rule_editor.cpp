/*
 * Builds the dialog that adds or edits one organizer rule and turns its controls back into a rule.
 * edit_rule_task picks the rule to start from, organizer_rule_dialog fills the controls from it,
 * and wait_for_save reads them back on Save, going round again after a refusal. The starting rule
 * is not modified: it seeds the controls and supplies the fields that have no control. The
 * condition rows sit in one shared list that the editor holds strongly and the button handlers
 * hold weakly. The parsing functions return either a value or a translated message, and the dialog
 * shows that message.
 */
#include "tw-app/window/organizer_dialog/rule_editor.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <format>
#include <memory>
#include <vector>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/organizer_dialog/organizer_dialog.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/ops/organizer_plan.hpp"

namespace tw {

namespace {

// Indexed by the position in the KB, MB, GB drop-down, so the order here and the order of those
// labels must change together.
constexpr std::uint64_t kUnits[] = {1024ull, 1048576ull, 1073741824ull};
// Checked by the "Add condition" button alone; a stored rule with more conditions still gets a row
// for each.
constexpr std::size_t kMostConditions = 16;

struct KindInfo {
  const char* label;
  const char* placeholder;
};
// A position in this table is also the position in the kind drop-down and the numeric value of
// RuleCondition::Type, which add_condition_row casts to select an entry. The numbers in
// update_for_kind and read depend on the same order, so a new kind must be added in all of these
// places.
constexpr KindInfo kKinds[] = {{"Extension is", "jpg, png"},
                               {"Name contains", "invoice"},
                               {"Name matches the pattern", "^IMG_\\d+"},
                               {"Size is larger than", "100"},
                               {"Size is smaller than", "100"},
                               {"Modified more than this many days ago", "30"},
                               {"Kind is", ""}};

// A string_view need not end in a NUL, so the text is copied first. g_strstrip works in place and
// returns the pointer it was given, which is why the result can go straight to g_free.
std::string trimmed(std::string_view text) {
  gchar* copy = g_strstrip(g_strndup(text.data(), text.size()));
  std::string out(copy);
  g_free(copy);
  return out;
}

// Digits with at most one leading plus: "+12" gives 12, while "", "+", "-1", "1.5" and "1 000"
// give nothing. A number above 2^64 - 1 also gives nothing, because from_chars reports it as out
// of range.
std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  // from_chars does not accept a plus sign, so it has to go before the digits are checked.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The array borrows the labels' characters and must end in a null pointer. GTK copies the strings,
// so the labels need to live only as long as this call. A null `accessible` leaves the control
// without an accessible name of its own.
GtkDropDown* drop_down(const std::vector<std::string>& labels, const char* accessible) {
  std::vector<const char*> texts;
  for (const auto& l : labels) texts.push_back(l.c_str());
  texts.push_back(nullptr);
  GtkWidget* choice = gtk_drop_down_new_from_strings(texts.data());
  if (accessible != nullptr)
    gtk_accessible_update_property(GTK_ACCESSIBLE(choice), GTK_ACCESSIBLE_PROPERTY_LABEL, translate(accessible).c_str(), -1);
  return GTK_DROP_DOWN(choice);
}

std::vector<std::string> translated(std::initializer_list<const char*> texts) {
  std::vector<std::string> out;
  for (const char* t : texts) out.push_back(translate(t));
  return out;
}

// Plain pointers to widgets that the dialog's widget tree owns, so copying a row copies no widget.
// Each row has all the inputs at once; the chosen kind decides which are visible and which are
// read.
struct ConditionRow {
  GtkWidget* row_box = nullptr;
  GtkDropDown* kind_choice = nullptr;
  GtkEntry* value_entry = nullptr;
  GtkDropDown* unit_choice = nullptr;
  GtkDropDown* file_kind_choice = nullptr;

  // Kinds 3 and 4 are the two sizes, which need a unit, and 6 is the file kind, which has a
  // drop-down in place of the text entry.
  void update_for_kind() const {
    const guint k = gtk_drop_down_get_selected(kind_choice);
    gtk_widget_set_visible(GTK_WIDGET(value_entry), k != 6);
    gtk_widget_set_visible(GTK_WIDGET(unit_choice), k == 3 || k == 4);
    gtk_widget_set_visible(GTK_WIDGET(file_kind_choice), k == 6);
    // With nothing selected GTK reports a position far beyond the table, hence the bounds check.
    // The translated string is a temporary that lives until the call ends, long enough for GTK to
    // copy it.
    gtk_entry_set_placeholder_text(value_entry, k < std::size(kKinds) ? translate(kKinds[k].placeholder).c_str() : "");
  }

  // Reads just the inputs that belong to the selected kind, so text left in a hidden entry has no
  // effect. Sizes and days are parsed here and can fail; the text kinds are returned even when
  // empty, and wait_for_save then puts the whole rule through validate().
  std::expected<RuleCondition, std::string> read() const {
    const std::string text = trimmed(gtk_editable_get_text(GTK_EDITABLE(value_entry)));
    using T = RuleCondition::Type;
    switch (gtk_drop_down_get_selected(kind_choice)) {
      case 1: return RuleCondition{T::NameContains, text};
      case 2: return RuleCondition{T::NameRegex, text};
      case 3:
      case 4: {
        // "100" with the second unit, MB, becomes 104857600 bytes; the rule stores bytes and not
        // the unit.
        auto bytes = parse_size_text(gtk_drop_down_get_selected(unit_choice), text);
        if (!bytes) return std::unexpected(bytes.error());
        return RuleCondition{gtk_drop_down_get_selected(kind_choice) == 3 ? T::SizeOver : T::SizeUnder, {}, *bytes};
      }
      case 5: {
        auto days = parse_days_text(text);
        if (!days) return std::unexpected(days.error());
        return RuleCondition{T::OlderThanDays, {}, *days};
      }
      case 6: {
        guint kind = gtk_drop_down_get_selected(file_kind_choice);
        if (kind >= kRuleKindCount) kind = 0;
        return RuleCondition{T::Kind, {}, 0, static_cast<RuleFileKind>(kind)};
      }
      // Covers position 0 and also a drop-down with no selection.
      default: return RuleCondition{T::Extension, text};
    }
  }
};

using Rows = std::shared_ptr<std::vector<ConditionRow>>;

// Adds one row to both the box and the list, at the end of each, so read_rule meets the conditions
// in the order shown. Without a condition the row starts on the first kind with an empty entry.
void add_condition_row(GtkBox* box, const Rows& rows, const std::optional<RuleCondition>& condition) {
  ConditionRow row;
  row.row_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  std::vector<std::string> kinds;
  for (std::size_t k = 0; k < std::size(kKinds); ++k) kinds.push_back(condition_label(k));
  row.kind_choice = drop_down(kinds, "Condition");
  row.value_entry = GTK_ENTRY(gtk_entry_new());
  gtk_widget_set_hexpand(GTK_WIDGET(row.value_entry), TRUE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(row.value_entry), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Value").c_str(), -1);
  row.unit_choice = drop_down({"KB", "MB", "GB"}, "Unit");
  std::vector<std::string> file_kinds;
  for (std::size_t k = 0; k < kRuleKindCount; ++k) file_kinds.push_back(rule_kind_label(k));
  row.file_kind_choice = drop_down(file_kinds, "Kind");
  gtk_widget_set_hexpand(GTK_WIDGET(row.file_kind_choice), TRUE);
  GtkWidget* remove = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(remove), new_glyph_image(kIconDismiss, 16));
  gtk_widget_add_css_class(remove, "flat");
  gtk_widget_set_valign(remove, GTK_ALIGN_CENTER);
  tw::set_tooltip_text(remove, translate("Remove condition").c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(remove), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Remove condition").c_str(), -1);
  for (GtkWidget* w : {GTK_WIDGET(row.kind_choice), GTK_WIDGET(row.value_entry), GTK_WIDGET(row.unit_choice),
                       GTK_WIDGET(row.file_kind_choice), remove})
    gtk_box_append(GTK_BOX(row.row_box), w);
  if (condition) {
    using T = RuleCondition::Type;
    const auto index = static_cast<guint>(condition->type);
    gtk_drop_down_set_selected(row.kind_choice, index);
    if (condition->type == T::Extension || condition->type == T::NameContains || condition->type == T::NameRegex) {
      gtk_editable_set_text(GTK_EDITABLE(row.value_entry), condition->text.c_str());
    } else if (condition->type == T::SizeOver || condition->type == T::SizeUnder) {
      // The stored byte count has no unit, so one is picked again: 104857600 comes back as 100 and
      // MB.
      const auto [value, unit] = size_in_unit(condition->number);
      gtk_editable_set_text(GTK_EDITABLE(row.value_entry), std::to_string(value).c_str());
      gtk_drop_down_set_selected(row.unit_choice, unit);
    } else if (condition->type == T::OlderThanDays) {
      gtk_editable_set_text(GTK_EDITABLE(row.value_entry), std::to_string(condition->number).c_str());
    } else {
      gtk_drop_down_set_selected(row.file_kind_choice, static_cast<guint>(condition->kind));
    }
  }
  // The change handler is connected further down, so the selection made above has not triggered
  // it; this call sets the first visibility.
  row.update_for_kind();
  // The handler outlives this function, and the vector may move its elements as it grows, so it
  // keeps its own copy of the pointers and not a reference to either.
  const ConditionRow copy = row;
  connect(row.kind_choice, "notify::selected", [copy](GtkDropDown*, GParamSpec*) { copy.update_for_kind(); }).release();
  // The handler belongs to a widget and should not keep the list alive. Once the editor is gone, a
  // click does nothing but log a warning.
  std::weak_ptr<std::vector<ConditionRow>> weak_rows = rows;
  GtkWidget* row_box = row.row_box;
  connect(remove, "clicked", [weak_rows, row_box, box](GtkButton*) {
    auto list = weak_rows.lock();
    if (!list) return g_warning("Failed to upgrade `conditions`");
    // The row is found by its widget because positions shift as rows are removed. It leaves the
    // list before the box drops it, since dropping it may destroy the widgets and a row still
    // listed would then point at freed memory.
    std::erase_if(*list, [&](const ConditionRow& r) { return r.row_box == row_box; });
    gtk_box_remove(box, row_box);
  }).release();
  gtk_box_append(box, row.row_box);
  rows->push_back(row);
}

// Handles to the dialog's controls, valid while the dialog's widgets exist. Its pointer to the
// condition list is the lasting strong one, so the editor must stay alive for the add and remove
// buttons to work; wait_for_save's callback sees to that.
struct RuleEditor {
  GtkEntry* name_entry = nullptr;
  GtkDropDown* match_choice = nullptr;
  Rows condition_rows = std::make_shared<std::vector<ConditionRow>>();
  GtkDropDown* action_choice = nullptr;
  GtkEntry* destination_entry = nullptr;
  GtkDropDown* conflict_choice = nullptr;
  GtkCheckButton* suggest_check = nullptr;

  // Stops at the first problem, going through the conditions from top to bottom and then the
  // destination, so one message is shown at a time.
  std::expected<OrganizerRule, std::string> read_rule(const OrganizerRule& base) const {
    OrganizerRule rule;
    for (const ConditionRow& row : *condition_rows) {
      auto condition = row.read();
      if (!condition) return std::unexpected(condition.error());
      rule.conditions.push_back(std::move(*condition));
    }
    auto folder = parse_destination_text(gtk_editable_get_text(GTK_EDITABLE(destination_entry)));
    if (!folder) return std::unexpected(folder.error());
    // The positions follow the labels in organizer_rule_dialog: 1 copies, 2 moves into dated
    // folders, and 0 or no selection moves.
    const guint action = gtk_drop_down_get_selected(action_choice);
    rule.action = {action == 1   ? RuleAction::Type::CopyTo
                   : action == 2 ? RuleAction::Type::MoveToDateSubfolder
                                 : RuleAction::Type::MoveTo,
                   std::move(*folder)};
    rule.name = trimmed(gtk_editable_get_text(GTK_EDITABLE(name_entry)));
    rule.match_all = gtk_drop_down_get_selected(match_choice) == 0;
    // Anything but the second entry means Skip, so a missing selection falls back to leaving the
    // file alone.
    rule.conflict = gtk_drop_down_get_selected(conflict_choice) == 1 ? RuleConflict::KeepBoth : RuleConflict::Skip;
    rule.suggest_on_open = gtk_check_button_get_active(suggest_check);
    // These three have no control in the dialog. Keeping the id is what lets wait_for_save replace
    // the stored rule instead of adding a second one.
    rule.id = base.id;
    rule.enabled = base.enabled;
    rule.source_folder = base.source_folder;
    return rule;
  }
};

}  // namespace

// Returns the chooser set up but not yet shown. The typed text goes through the same parser as on
// Save, and text it refuses merely leaves the starting folder unset.
Ref<GtkFileDialog> destination_chooser(std::string_view typed) {
  Ref<GtkFileDialog> chooser = adopt(gtk_file_dialog_new());
  gtk_file_dialog_set_title(chooser.get(), translate("Select a destination").c_str());
  gtk_file_dialog_set_modal(chooser.get(), TRUE);
  // Opens where the typed folder is, when it is one (through links); elsewhere it opens as usual.
  if (auto folder = parse_destination_text(typed); folder && !folder->empty()) {
    Ref<GFile> start = adopt(g_file_new_for_uri(folder->c_str()));
    GLibPtr<char> path{g_file_get_path(start.get())};
    if (path && g_file_test(path.get(), G_FILE_TEST_IS_DIR)) gtk_file_dialog_set_initial_folder(chooser.get(), start.get());
  }
  return chooser;
}

namespace {

// "Browse…": the chosen folder's path (its address when it has none) goes into the entry. A
// dismissed chooser changes nothing.
void choose_destination(const WeakObject<TwDialog>& weak_dialog, const WeakObject<GtkEntry>& weak_entry) {
  Ref<TwDialog> dialog = weak_dialog.lock();
  Ref<GtkEntry> entry = weak_entry.lock();
  if (!dialog || !entry) return;
  Ref<GtkFileDialog> chooser = destination_chooser(gtk_editable_get_text(GTK_EDITABLE(entry.get())));
  // The selection finishes after this function has returned, so the weak reference travels on the
  // heap. The callback takes it into a unique_ptr first, which frees it on each return path.
  auto* held = new WeakObject<GtkEntry>(weak_entry);
  gtk_file_dialog_select_folder(
      chooser.get(), GTK_WINDOW(dialog.get()), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<WeakObject<GtkEntry>> entry(static_cast<WeakObject<GtkEntry>*>(data));
        // Null when the chooser was dismissed or failed; the error itself is not asked for, so
        // both end quietly.
        Ref<GFile> chosen = adopt(gtk_file_dialog_select_folder_finish(GTK_FILE_DIALOG(source), result, nullptr));
        if (!chosen) return;
        Ref<GtkEntry> alive = entry->lock();
        if (!alive) return g_warning("Failed to upgrade `entry`");
        GLibPtr<char> path{g_file_get_path(chosen.get())};
        // A path may hold bytes that are not UTF-8, which an entry cannot show, so the display
        // form is used.
        GLibPtr<char> text{path ? g_filename_display_name(path.get()) : g_file_get_uri(chosen.get())};
        gtk_editable_set_text(GTK_EDITABLE(alive.get()), text.get());
      },
      held);
}

// Fills the body from top to bottom in the order the user sees. `base` is read just to set the
// controls; nothing is written back to it, and the caller must keep the returned editor.
std::shared_ptr<RuleEditor> organizer_rule_dialog(TwDialog* dialog, const OrganizerRule& base) {
  auto editor = std::make_shared<RuleEditor>();
  Dialog& d = Dialog::of(dialog);
  editor->name_entry = dialog_text_entry(dialog, translate("Rule name"), base.name);
  editor->match_choice = drop_down(
      translated({"Files that match all of these conditions", "Files that match any of these conditions"}), nullptr);
  gtk_drop_down_set_selected(editor->match_choice, base.match_all ? 0 : 1);
  d.add_labelled_field(translate("Which files"), GTK_WIDGET(editor->match_choice));
  GtkBox* conditions = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  d.append_body(GTK_WIDGET(conditions));
  for (const RuleCondition& c : base.conditions) add_condition_row(conditions, editor->condition_rows, c);
  GtkWidget* add = gtk_button_new_with_label(translate("Add condition").c_str());
  gtk_widget_set_halign(add, GTK_ALIGN_START);
  std::weak_ptr<std::vector<ConditionRow>> weak_rows = editor->condition_rows;
  connect(add, "clicked", [weak_rows, conditions](GtkButton*) {
    auto rows = weak_rows.lock();
    if (!rows) return g_warning("Failed to upgrade `conditions`");
    // At 16 rows a click adds nothing; removing a row makes room again.
    if (rows->size() < kMostConditions) add_condition_row(conditions, rows, std::nullopt);
  }).release();
  d.append_body(add);
  editor->action_choice = drop_down(
      translated({"Move them to", "Copy them to", "Move them into year and month folders in"}), nullptr);
  // Selects by the enum's numeric value, so the three labels must stay in the order of
  // RuleAction::Type.
  gtk_drop_down_set_selected(editor->action_choice, static_cast<guint>(base.action.type));
  d.add_labelled_field(translate("What to do"), GTK_WIDGET(editor->action_choice));
  GtkWidget* folder_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  editor->destination_entry = GTK_ENTRY(gtk_entry_new());
  gtk_widget_set_hexpand(GTK_WIDGET(editor->destination_entry), TRUE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(editor->destination_entry), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Folder").c_str(), -1);
  if (!base.action.folder.empty())
    gtk_editable_set_text(GTK_EDITABLE(editor->destination_entry), folder_display_text(base.action.folder).c_str());
  gtk_box_append(GTK_BOX(folder_row), GTK_WIDGET(editor->destination_entry));
  GtkWidget* browse = gtk_button_new_with_label(translate("Browse…").c_str());
  connect(browse, "clicked", [weak_dialog = WeakObject<TwDialog>(dialog),
                              weak_entry = WeakObject<GtkEntry>(editor->destination_entry)](GtkButton*) {
    choose_destination(weak_dialog, weak_entry);
  }).release();
  gtk_box_append(GTK_BOX(folder_row), browse);
  d.append_body(GTK_WIDGET(field_label(translate("Folder"), folder_row)));
  d.append_body(folder_row);
  editor->conflict_choice =
      drop_down(translated({"Skip the file (never replace)", "Keep both files"}), nullptr);
  gtk_drop_down_set_selected(editor->conflict_choice, base.conflict == RuleConflict::KeepBoth ? 1 : 0);
  d.add_labelled_field(translate("If a file of that name is there"), GTK_WIDGET(editor->conflict_choice));
  editor->suggest_check = d.add_check_row(translate("Suggest when opening folder"), base.suggest_on_open);
  return editor;
}

// Handles one answer. The callback holds copies of the shared pointers, which keep the editor and
// the owning dialog's state alive until the answer comes, and an answer other than Save stores
// nothing.
void wait_for_save(Ref<TwDialog> dialog, std::shared_ptr<RuleEditor> editor, OrganizerRule base, unsigned save,
                   std::shared_ptr<OrganizerDialog> owner) {
  Dialog::of(dialog.get()).run([=](Answer answer) {
    if (answer != save) return;
    Dialog& d = Dialog::of(dialog.get());
    auto rule = editor->read_rule(base);
    // A control that cannot be read is reported first; validate() runs on a fully read rule and
    // returns a message or nothing.
    std::optional<std::string> problem = rule ? rule->validate() : std::optional(rule.error());
    if (problem) {
      d.end_busy_with_error(*problem);
      // The callback served a single answer, so a refused rule needs a new wait. The controls keep
      // what was typed and `base` is unchanged.
      return wait_for_save(dialog, editor, base, save, owner);
    }
    // Fetched at the time of saving and not when the dialog opened, so changes made to the rules
    // in between are not overwritten by an old list.
    auto rules = owner->current_rules();
    if (auto stored = std::ranges::find(rules, rule->id, &OrganizerRule::id); stored != rules.end()) {
      rule->enabled = stored->enabled;  // a switch flipped meanwhile stays flipped
      *stored = std::move(*rule);
    } else {
      // Reached by a new rule, and also by an edited one whose id is no longer in the list.
      rules.push_back(std::move(*rule));
    }
    d.close();
    owner->save_rules(std::move(rules));
  });
}

}  // namespace

// The id is 8 random bytes as 16 hex digits, two per byte with a leading zero, so 0a and ff give
// "0aff". If the bytes cannot be read in full, the monotonic clock in microseconds serves instead.
OrganizerRule new_rule_for_folder(std::string_view folder) {
  OrganizerRule rule;
  unsigned char bytes[8];
  FILE* random = std::fopen("/dev/urandom", "rb");
  const bool read = random != nullptr && std::fread(bytes, 1, sizeof bytes, random) == sizeof bytes;
  if (random != nullptr) std::fclose(random);
  if (read) {
    for (unsigned char b : bytes) rule.id += std::format("{:02x}", b);
  } else {
    rule.id = std::to_string(g_get_monotonic_time());
  }
  rule.source_folder = std::string(folder);
  // One empty extension condition makes the editor open with a row ready to fill in.
  rule.conditions = {{RuleCondition::Type::Extension, ""}};
  return rule;
}

// A unit position outside the table, such as a drop-down with no selection, counts as KB.
std::expected<std::uint64_t, std::string> parse_size_text(unsigned unit, std::string_view text) {
  const std::uint64_t multiplier = unit < std::size(kUnits) ? kUnits[unit] : kUnits[0];
  const auto number = unsigned_decimal(text);
  if (!number) return std::unexpected(translate("Type the size as a whole number."));
  // Dividing the limit avoids the overflow that multiplying first would cause. With GB the largest
  // accepted number is 17179869183; one more would reach 2^64.
  if (*number > UINT64_MAX / multiplier) return std::unexpected(translate("Type a smaller size."));
  return *number * multiplier;
}

// Text that is not a whole number and a value above 4294967295 get the same message.
std::expected<std::uint64_t, std::string> parse_days_text(std::string_view text) {
  const auto number = unsigned_decimal(text);
  if (!number || *number > UINT32_MAX) return std::unexpected(translate("Type a number of days from 1 to 36500."));
  return *number;
}

// Picks the largest unit that divides the size exactly: 2147483648 gives 2 GB, but 1610612736
// gives 1536 MB because it is one and a half GB. The >= tests matter for 0, which every unit
// divides; it ends up as 0 KB and not 0 GB.
std::pair<std::uint64_t, unsigned> size_in_unit(std::uint64_t bytes) {
  if (bytes >= kUnits[2] && bytes % kUnits[2] == 0) return {bytes / kUnits[2], 2};
  if (bytes >= kUnits[1] && bytes % kUnits[1] == 0) return {bytes / kUnits[1], 1};
  return {bytes / kUnits[0], 0};
}

std::expected<std::string, std::string> parse_destination_text(std::string_view text) {
  const std::string refusal = translate("Choose a folder on this computer to put the files in.");
  const std::string typed = trimmed(text);
  if (typed.empty()) return std::unexpected(refusal);
  auto address = normalise_location_text(typed, std::nullopt, g_get_home_dir());
  if (!address || !address->starts_with("file:///")) return std::unexpected(refusal);
  return *address;
}

// With no id, or an id that no current rule has, this starts a new rule for the owner's folder.
// The rule found is copied, since the list it came from ends with the block.
void edit_rule_task(std::shared_ptr<OrganizerDialog> owner, std::optional<std::string> id) {
  std::optional<OrganizerRule> base;
  if (id) {
    const auto rules = owner->current_rules();
    if (auto found = std::ranges::find(rules, *id, &OrganizerRule::id); found != rules.end()) base = *found;
  }
  // Must be taken before the next line fills `base`, or a new rule would get the "Edit rule"
  // title.
  const bool editing = base.has_value();
  if (!base) base = new_rule_for_folder(owner->folder);
  TwDialog* dialog =
      Dialog::with_title_bar(GTK_WINDOW(owner->dialog.get()), translate(editing ? "Edit rule" : "New rule"), "");
  gtk_window_set_default_size(GTK_WINDOW(dialog), 560, -1);
  auto editor = organizer_rule_dialog(dialog, *base);
  Dialog& d = Dialog::of(dialog);
  d.add_cancel_button();
  const unsigned save = d.add_response(translate("Save"), DialogButtonStyle::Accent);
  d.present_with_focus(GTK_WIDGET(editor->name_entry));
  // Selects the whole name, so typing replaces it at once.
  gtk_editable_select_region(GTK_EDITABLE(editor->name_entry), 0, -1);
  // `owner` is moved away here, so its folder and dialog have to be used before this call.
  wait_for_save(share(dialog), editor, *base, save, std::move(owner));
}

// A position outside the table gives the first label, which matches how read treats an unknown
// selection.
std::string condition_label(std::size_t kind) { return translate(kKinds[kind < std::size(kKinds) ? kind : 0].label); }

}  // namespace tw
