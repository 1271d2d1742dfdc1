/*
 * Gathers the commands that have keys and turns them into the rows of the shortcuts window.
 * Listings come first from the GTK application and then from the registry, with custom keys
 * replacing built-in ones in both passes. The row builder gives each listing a title, merges those
 * that share title and category, and only then makes labels, so duplicates are removed across a
 * whole row. Fixed help rows are appended last, and a stable sort brings the categories together.
 */
#include "tw-app/window/shortcuts_window/shortcuts_content.hpp"

#include <algorithm>
#include <set>

#include "tw-app/shortcuts/shortcut_registry.hpp"
#include "tw-app/window/shortcuts_window/key_labels.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// A row under construction: it holds raw accelerator texts, which become labels once every listing
// has been merged.
struct GatheredRow {
  std::string title;
  ShortcutCategory category;
  std::vector<std::string> texts;
};

}  // namespace

std::vector<std::string> application_accels_for_action(GtkApplication* application, std::string_view name) {
  std::vector<std::string> out;
  if (name.empty()) return out;  // GTK refuses an empty name with a critical
  const std::string detailed(name);
  // The result is a null-terminated array owned by this function; g_strfreev releases the array
  // and its strings, and accepts null.
  char** accels = gtk_application_get_accels_for_action(application, detailed.c_str());
  for (char** accel = accels; accel != nullptr && *accel != nullptr; ++accel) out.emplace_back(*accel);
  g_strfreev(accels);
  return out;
}

std::vector<ShortcutListing> shortcut_entries_with_labels(GtkApplication* application) {
  std::vector<ShortcutListing> out;
  char** names = gtk_application_list_action_descriptions(application);
  for (char** name = names; name != nullptr && *name != nullptr; ++name) {
    const std::vector<std::string> accels = application_accels_for_action(application, *name);
    // Only actions that hold an accelerator in GTK are listed in this pass, even when the registry
    // has custom keys for them.
    if (!accels.empty()) {
      if (auto custom = ShortcutRegistry::lookup(*name)) {
        for (const std::string& text : *custom) out.push_back({*name, text});
      } else {
        for (const std::string& accel : accels) out.push_back({*name, accel});
      }
    }
  }
  g_strfreev(names);

  // The registry may list a name in several entries, while the custom keys are looked up by name
  // alone. The set lets them be added once instead of once per entry.
  std::set<std::string, std::less<>> custom_added;
  for (const ShortcutEntry& entry : ShortcutRegistry::listed_entries()) {
    // The first pass has already covered the application's commands, so taking them here would
    // list them twice.
    if (entry.source == ShortcutSource::Application) continue;
    if (auto custom = ShortcutRegistry::lookup(entry.name)) {
      std::string joined = join_accels(*custom);
      // An empty joined text means the custom keys leave the command without any, so it gets no
      // listing and its built-in keys are not shown either.
      if (joined.empty() || custom_added.contains(entry.name)) continue;
      custom_added.insert(entry.name);
      out.push_back({entry.name, std::move(joined)});
    } else if (!entry.accels.empty()) {
      if (auto kept = extras_filtered_joined(entry.accels)) out.push_back({entry.name, *kept});
    }
  }
  return out;
}

ShortcutsWindowContent build_shortcuts_window_rows(GtkApplication* application,
                                                   std::span<const std::string> leave_out) {
  ShortcutsWindowContent content;
  std::vector<GatheredRow> gathered;
  for (ShortcutListing& listing : shortcut_entries_with_labels(application)) {
    if (std::ranges::find(leave_out, listing.name) != leave_out.end()) continue;
    auto title = keyboard_options_rows(listing.name);
    if (!title) {
      content.untitled.push_back(std::move(listing.name));
      continue;
    }
    // Different commands with the same title and category share one row. A linear search keeps the
    // rows in the order their titles first appeared.
    auto row = std::ranges::find_if(gathered, [&](const GatheredRow& r) {
      return r.title == title->title && r.category == title->category;
    });
    if (row == gathered.end()) {
      gathered.push_back({std::move(title->title), title->category, {}});
      // push_back may reallocate the vector and invalidate iterators, so the row is found again
      // from the end.
      row = std::prev(gathered.end());
    }
    row->texts.push_back(std::move(listing.accels));
  }
  for (GatheredRow& row : gathered)
    content.rows.push_back({std::move(row.title), row.category, accelerator_display_label(row.texts)});

  using C = ShortcutCategory;
  // Takes a marked but untranslated title and a finished label; the title is translated here.
  auto fixed = [&](const char* title, std::string label, C category) {
    content.rows.push_back({translate(title), category, {std::move(label)}});
  };
  fixed(mark_translatable("Collapse the folder, or go to the folder it is in (navigation pane)"),
        accelerator_text_label("Left"), C::Navigation);
  fixed(mark_translatable("Expand the folder, or go to its first subfolder (navigation pane)"),
        accelerator_text_label("Right"), C::Navigation);
  fixed(mark_translatable("Move to the command bar"), translate("Alt"), C::Navigation);
  fixed(mark_translatable("Select several items"), translate("Shift+arrow keys"), C::Selection);
  fixed(mark_translatable("Move to an item without selecting it"), translate("Ctrl+arrow keys"), C::Selection);
  fixed(mark_translatable("Select or clear the item the keyboard is on"), accelerator_text_label("<Primary>space"),
        C::Selection);
  fixed(mark_translatable("First item"), accelerator_text_label("Home"), C::Selection);
  fixed(mark_translatable("Last item"), accelerator_text_label("End"), C::Selection);
  const std::string move = translate("Ctrl+arrow keys");
  const std::string select = accelerator_text_label("<Primary>space");
  // The parts are worded separately and joined by a translatable pattern, so a translation can
  // reorder them: "Ctrl+arrow keys, then Ctrl+Spacebar".
  fixed(mark_translatable("Select several items one at a time"),
        translate_format("{move}, then {select}", {{"move", move}, {"select", select}}),
        C::Selection);
  fixed(mark_translatable("Move up a page of items"), accelerator_text_label("Page_Up"), C::Selection);
  fixed(mark_translatable("Move down a page of items"), accelerator_text_label("Page_Down"), C::Selection);
  fixed(mark_translatable("Open the selected items"), accelerator_text_label("Return"), C::Selection);
  fixed(mark_translatable("Open the classic context menu (Show more options)"), translate("Shift+right-click"),
        C::Selection);
  fixed(mark_translatable("Copy the dragged items where they are dropped"), translate("Ctrl+drag"), C::Files);
  fixed(mark_translatable("Move the dragged items where they are dropped"), translate("Shift+drag"), C::Files);
  fixed(mark_translatable("Create shortcuts to the dragged items where they are dropped"), translate("Alt+drag"),
        C::Files);
  fixed(mark_translatable("Change the view"), translate("Ctrl+scroll wheel"), C::View);

  // Sorts by the category's enumerator order. Being stable, it keeps command rows ahead of the
  // fixed rows within a category; an unstable sort could mix them.
  std::ranges::stable_sort(content.rows, {}, [](const ShortcutRow& row) { return row.category; });
  return content;
}

}  // namespace tw
