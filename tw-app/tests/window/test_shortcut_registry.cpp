// The default tables, the registry's answers and the installers, on a real display (the
// Shift-digit variants come from the X keyboard map).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>

#include "tw-app/shortcuts/shortcut_keys.hpp"
#include "tw-app/window/shortcut_registry/installers.hpp"
#include "tw-app/shortcuts/shortcut_registry.hpp"
#include "tw-app/window/shortcuts_window/key_labels.hpp"

namespace tw {
namespace {

// Resets the registry around each test.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // The registry's state is static and shared by the whole test program. No custom map at all
  // (nullopt) is the default, which isn't the same as a map that gives a command an empty list.
  static void reset() {
    ShortcutRegistry::set_custom_shortcuts(std::nullopt);
    ShortcutRegistry::set_extra_keyboard_shortcuts(true);
    ShortcutRegistry::set_command_palette(true);
    ShortcutRegistry::set_zoom_keys(true);
  }
  // Replaces the whole map and merges nothing, so keys from an earlier call in the same test are
  // gone.
  static void custom(ShortcutMap map) { ShortcutRegistry::set_custom_shortcuts(std::move(map)); }
};

// A command may be listed in several tables, so the source is needed to pick one: win.back in the
// pane table has BackSpace alone. The marker text makes a missing entry show up in a failure
// message instead of looking like an entry without keys.
std::string entry_accels(std::string_view name, ShortcutSource source) {
  for (const auto& entry : ShortcutRegistry::listed_entries())
    if (entry.name == name && entry.source == source) return entry.accels;
  return "<missing>";
}

TEST_F(Registry, ListedEntriesJoinEveryTableInOrder) {
  const auto entries = ShortcutRegistry::listed_entries();
  // The total is the sum of the table sizes below: 28 + 23 + 14 + 2 + 7 + 2 + 2 + 3 + 2 = 83. A
  // new default shortcut changes both this number and its table's count.
  ASSERT_EQ(entries.size(), 83u);
  // The first and last entries are compared whole, which fixes both ends of the joined list.
  EXPECT_EQ(entries.front(), (ShortcutEntry{"win.refresh", "F5|<Primary>r|<Primary>F5",
                                            ShortcutSource::Application}));
  EXPECT_EQ(entries.back(),
            (ShortcutEntry{"win.context-menu", "<Shift>F10", ShortcutSource::ContextMenu}));
  std::map<ShortcutSource, int> counts;
  for (const auto& entry : entries) ++counts[entry.source];
  const std::map<ShortcutSource, int> expected = {
      {ShortcutSource::Application, 28}, {ShortcutSource::Window, 23}, {ShortcutSource::Edit, 14},
      {ShortcutSource::Selection, 2},    {ShortcutSource::History, 7}, {ShortcutSource::Region, 2},
      {ShortcutSource::Pane, 2},         {ShortcutSource::FolderTree, 3},
      {ShortcutSource::ContextMenu, 2}};
  EXPECT_EQ(counts, expected);
  // Groups follow each other without interleaving.
  EXPECT_TRUE(std::ranges::is_sorted(entries, {}, &ShortcutEntry::source));
  // Tab 0 has just its two Alt keys, while tab 4 also has Ctrl+4. This matters once extra keys are
  // switched off.
  EXPECT_EQ(entry_accels("win.show-tab-number::0", ShortcutSource::Window), "<Alt>0|<Alt>KP_0");
  EXPECT_EQ(entry_accels("win.show-tab-number::4", ShortcutSource::Window),
            "<Alt>4|<Alt>KP_4|<Primary>4");
  EXPECT_EQ(entry_accels("reveal-in-navigation-pane", ShortcutSource::Window), "<Primary><Shift>e");
  EXPECT_EQ(entry_accels("app.new-window", ShortcutSource::Window), "<Primary>n");
  EXPECT_EQ(entry_accels("win.back", ShortcutSource::Pane), "BackSpace");
}

// "kept" is the joined text that remains, or nullopt when no key does. Tab 3 keeps <Primary>3, tab
// 0 has only Alt keys and ends with none, and win.refresh loses nothing.
TEST_F(Registry, ExtraKeysOffThinTheListedDefaults) {
  ShortcutRegistry::set_extra_keyboard_shortcuts(false);
  struct Case {
    const char* name;
    ShortcutSource source;
    std::optional<std::string> kept;
  } cases[] = {
      {"win.redo", ShortcutSource::Edit, "<Primary>y"},
      {"win.next-tab", ShortcutSource::Window, "<Primary>Tab|<Primary>KP_Tab"},
      {"win.previous-tab", ShortcutSource::Window, "<Primary><Shift>ISO_Left_Tab|<Primary><Shift>Tab"},
      {"win.show-tab-number::3", ShortcutSource::Window, "<Primary>3"},
      {"win.show-tab-number::0", ShortcutSource::Window, std::nullopt},
      {"win.hidden", ShortcutSource::Window, std::nullopt},
      {"win.sidebar", ShortcutSource::Window, std::nullopt},
      {"win.folder-tree", ShortcutSource::Window, std::nullopt},
      {"win.reopen-closed-tab", ShortcutSource::Window, std::nullopt},
      {"win.search-tool", ShortcutSource::Application, std::nullopt},
      {"win.open-terminal", ShortcutSource::Application, std::nullopt},
      {"win.open-terminal-here", ShortcutSource::Application, std::nullopt},
      {"win.keyboard-shortcuts", ShortcutSource::Application, std::nullopt},
      {"win.command-palette", ShortcutSource::Application, std::nullopt},
      {"win.refresh", ShortcutSource::Application, "F5|<Primary>r|<Primary>F5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(extras_filtered_joined(entry_accels(c.name, c.source)), c.kept) << c.name;
  // The caller passes the default text itself, and the switch still removes it.
  EXPECT_TRUE(app_action_accels("app.quit", "<Primary>q").empty());
}

// Three answers must be told apart: a list of keys to use, an empty list for a command saved
// without keys, and nullopt when no usable saved keys exist.
TEST_F(Registry, LookupFiltersSavedKeys) {
  custom({{"win.new-tab", {}},
          {"win.close-tab", {"not a key"}},
          {"win.copy", {"BackSpace", "<Alt>c"}},
          {"win.back", {"BackSpace"}},
          {"win.rename", {"<Primary>v"}},  // a text-field key
          {"win.context-menu", {"<Alt>m"}},
          {"tree-open", {"<Alt>o"}},
          {"win.paste", {"<Alt>v", "junk", "F8"}}});
  EXPECT_EQ(ShortcutRegistry::lookup("win.new-tab"), AccelList{});
  // The one saved key can't be parsed, so the answer is nullopt, as if nothing had been saved. An
  // empty list would take the command's keys away.
  EXPECT_EQ(ShortcutRegistry::lookup("win.close-tab"), std::nullopt);
  // BackSpace is refused for win.copy, but win.back, which has it as a default, may keep it. The
  // valid key next to the refused one survives.
  EXPECT_EQ(ShortcutRegistry::lookup("win.copy"), AccelList{"<Alt>c"});
  EXPECT_EQ(ShortcutRegistry::lookup("win.back"), AccelList{"BackSpace"});
  EXPECT_EQ(ShortcutRegistry::lookup("win.rename"), std::nullopt);
  // These two names get no custom keys even though the saved ones parse, so the lookup depends on
  // the command as well as on the key.
  EXPECT_EQ(ShortcutRegistry::lookup("win.context-menu"), std::nullopt);
  EXPECT_EQ(ShortcutRegistry::lookup("tree-open"), std::nullopt);
  // The unreadable entry in the middle is skipped and the others keep their order.
  EXPECT_EQ(ShortcutRegistry::lookup("win.paste"), (AccelList{"<Alt>v", "F8"}));
  EXPECT_EQ(ShortcutRegistry::lookup("win.help"), std::nullopt);
  // New tab without keys at the application level and in the window table.
  auto records = install_window_accels(window_shortcut_table(), true);
  // A command without keys must produce no record at all. The comparison covers the kind, the
  // action name without its "win." prefix, and the number.
  EXPECT_FALSE(std::ranges::any_of(records, [](const auto& r) {
    return r.target == WindowTarget{WindowTarget::Kind::Action, "new-tab", 0};
  }));
  ShortcutRegistry::set_custom_shortcuts(std::nullopt);
  EXPECT_EQ(ShortcutRegistry::custom_accels("win.paste"), std::nullopt);
}

// The same key can be fine for one command and refused for another: Delete is allowed for
// win.trash only because it is that command's default. A letter alone is refused but passes with
// Alt, and Ctrl+A is refused while Ctrl+Shift+A passes.
TEST_F(Registry, CustomKeysPassTheSettingsPageCheck) {
  struct Case {
    const char* name;
    const char* accel;
    bool ok;
  } cases[] = {
      {"win.rename", "F2", true},           {"win.rename", "a", false},
      {"win.rename", "<Alt>a", true},       {"win.rename", "<Primary>a", false},
      {"win.rename", "<Primary><Shift>a", true}, {"win.rename", "<Primary><Shift>z", false},
      {"win.rename", "Delete", false},      {"win.trash", "Delete", true},  // its own default
      {"win.rename", "<Primary>space", false}, {"win.rename", "<Alt>space", false},
      {"win.rename", "<Shift>Home", false}, {"win.rename", "<Primary>k", true},
      {"win.rename", "<Primary>Left", false}, {"win.rename", "<Alt>Left", true},
  };
  for (const auto& c : cases) {
    guint key = 0;
    GdkModifierType mods{};
    // Parsing is asserted first, so a typing mistake in the table isn't taken for a refusal.
    ASSERT_TRUE(gtk_accelerator_parse(c.accel, &key, &mods)) << c.accel;
    // An empty result means the key may be used, hence the negation.
    EXPECT_EQ(!shortcut_key_problem(c.name, key, mods).has_value(), c.ok) << c.name << " " << c.accel;
  }
  guint key = 0;
  GdkModifierType mods{};
  // Ctrl+Up belongs to no command of the tables but to a fixed row of the shortcuts window, and
  // the refusal names it by that row's title.
  gtk_accelerator_parse("<Primary>Up", &key, &mods);
  auto refusal = shortcut_key_problem("win.rename", key, mods);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->kind, ShortcutProblem::Kind::AssignedTo);
  EXPECT_EQ(refusal->command, "Move to an item without selecting it");
}

// Some keys reach the program under another name while Shift is held, so the extra names must be
// bound too. The saved spelling stays first, and the added ones are in GTK's spelling.
TEST_F(Registry, ExpansionAddsTabTwinsAndShiftedDigits) {
  // Without Shift, Tab needs no twin and the list comes back unchanged.
  EXPECT_EQ(expand_accelerators(AccelList{"<Primary>Tab"}), AccelList{"<Primary>Tab"});
  EXPECT_EQ(expand_accelerators(AccelList{"<Primary><Shift>Tab"}),
            (AccelList{"<Primary><Shift>Tab", "<Shift><Control>Tab", "<Shift><Control>ISO_Left_Tab"}));
  // The test display has a US keyboard map.
  EXPECT_EQ(shifted_digit_key_names(gdk_display_get_default(), 2), AccelList{"at"});
  // Shift+2 on this keyboard gives the "at" sign, so both names are bound.
  EXPECT_EQ(expand_accelerators(AccelList{"<Primary><Shift>2"}),
            (AccelList{"<Primary><Shift>2", "<Shift><Control>at"}));
  // Returns only the added names, not the originals. Ctrl+1 has no Shift and F2 isn't a digit, so
  // neither adds anything.
  EXPECT_EQ(shifted_digit_variants(AccelList{"<Primary><Shift>1", "<Primary>1", "F2"}),
            AccelList{"<Shift><Control>exclam"});
  // Without a display, the names come from a fixed US layout. The array is indexed by digit, so it
  // starts with the closing parenthesis for 0, then the exclamation mark for 1.
  const char* fallback[] = {"parenright", "exclam", "at", "numbersign", "dollar",
                            "percent", "asciicircum", "ampersand", "asterisk", "parenleft"};
  for (int d = 0; d <= 9; ++d)
    EXPECT_EQ(shifted_digit_key_names(nullptr, d), AccelList{fallback[d]}) << d;
}

TEST_F(Registry, SwitchesShapeApplicationAndDialogKeys) {
  struct Case {
    bool extras, palette, zoom;
    const char* name;
    const char* defaults;
    AccelList expected;
  } cases[] = {
      {false, true, true, "win.open-terminal", "<Shift>F4|<Primary><Shift>F4", {}},
      {false, true, true, "win.refresh", "F5|<Primary>r|<Primary>F5", {"F5", "<Primary>r", "<Primary>F5"}},
      {true, true, false, "win.text-larger", "<Primary>plus|<Primary>equal", {}},
      {true, true, false, "win.text-smaller", "<Primary>minus|<Primary>underscore|<Primary>KP_Subtract",
       {"<Primary>KP_Subtract"}},
      {true, true, false, "win.search", "<Primary>plus", {"<Primary>plus"}},  // not a text-size row
      {true, false, true, "win.command-palette", "<Primary><Shift>p", {}},
      {true, true, true, "win.command-palette", "<Primary><Shift>p", {"<Primary><Shift>p"}},
  };
  for (const auto& c : cases) {
    // All three switches are set for each case, so no row depends on the one before it.
    ShortcutRegistry::set_extra_keyboard_shortcuts(c.extras);
    ShortcutRegistry::set_command_palette(c.palette);
    ShortcutRegistry::set_zoom_keys(c.zoom);
    EXPECT_EQ(app_action_accels(c.name, c.defaults), c.expected) << c.name;
  }
  // The last case left everything on, so from here just the zoom keys are off.
  ShortcutRegistry::set_zoom_keys(false);
  EXPECT_EQ(ShortcutRegistry::accels_for_command(TextSizeCommand::Larger, "win.text-larger"), AccelList{});
  EXPECT_EQ(ShortcutRegistry::accels_for_command(TextSizeCommand::Smaller, "win.text-smaller"),
            AccelList{"<Primary>KP_Subtract"});
  // None of the reset keys is a zoom key, so all of them stay.
  EXPECT_EQ(ShortcutRegistry::accels_for_command(TextSizeCommand::Reset, "win.text-reset"),
            (AccelList{"<Primary>0", "<Primary>KP_0", "<Primary>KP_Insert"}));
  // The palette stays keyless even with a custom key.
  ShortcutRegistry::set_command_palette(false);
  // The two commands treat a custom key differently: the palette switch wins over it, while the
  // zoom switch affects only the default keys and leaves a saved one working.
  custom({{"win.command-palette", {"F8"}}, {"win.text-larger", {"<Primary><Shift>k"}}});
  EXPECT_EQ(app_action_accels("win.command-palette", "<Primary><Shift>p"), AccelList{});
  EXPECT_EQ(ShortcutRegistry::accels_for_command(TextSizeCommand::Larger, "win.text-larger"),
            AccelList{"<Primary><Shift>k"});
  // The return value tells whether the setting changed. It is already off, so the first call gives
  // false and the second, which turns it on, gives true.
  EXPECT_FALSE(ShortcutRegistry::set_zoom_keys(false));
  EXPECT_TRUE(ShortcutRegistry::set_zoom_keys(true));
}

TEST_F(Registry, BoundKeysLabelsAndListSelectionKeys) {
  EXPECT_TRUE(text_selection_keys_free());
  EXPECT_TRUE(accel_still_bound("win.back", "BackSpace"));
  // With no custom key, the label passed in is handed back.
  EXPECT_EQ(menu_accel_label("win.copy", "Ctrl+C"), "Ctrl+C");
  custom({{"win.back", {"<Alt>b"}}, {"win.select-none", {}}, {"win.copy", {"<Alt>c", "F8"}},
          {"win.help", {"<Control>slash"}}});
  EXPECT_FALSE(accel_still_bound("win.back", "BackSpace"));
  // Keys are compared after parsing, so a capital B matches the saved small one.
  EXPECT_TRUE(accel_still_bound("win.back", "<Alt>B"));
  EXPECT_FALSE(accel_still_bound("win.select-none", "Escape"));
  // The menu has room for one label, and it is that of the first saved key; F8 doesn't show.
  EXPECT_EQ(menu_accel_label("win.copy", "Ctrl+C"), "Alt+C");
  // nullopt means no label at all, unlike the default label returned for a command that was never
  // changed.
  EXPECT_EQ(menu_accel_label("win.select-none", "Esc"), std::nullopt);
  EXPECT_FALSE(text_selection_keys_free());
  // Taking the keys away from select-all is enough by itself to make the answer false, with no
  // other command claiming them.
  custom({{"win.select-all", {}}});
  EXPECT_FALSE(text_selection_keys_free());
  // The new map drops the empty select-all entry, and Alt+H collides with no selection key, so the
  // keys are free again.
  custom({{"win.help", {"<Alt>h"}}});
  EXPECT_TRUE(text_selection_keys_free());
}

// The zoom check goes by the text as written, so <Control>plus isn't recognised although GTK reads
// <Control> and <Primary> as the same modifier here. Keep to the spelling of the tables.
TEST(RegistryText, ZoomKeysAndCanonicalWords) {
  for (const char* yes : {"plus", "<Primary>minus", "<Primary>equal", "underscore"})
    EXPECT_TRUE(is_zoom_key(yes)) << yes;
  for (const char* no : {"<Primary>KP_Add", "<Control>plus", "<Primary>0", "<Alt>plus"})
    EXPECT_FALSE(is_zoom_key(no)) << no;
  const std::pair<const char*, const char*> words[] = {
      {"escape", "esc"}, {"delete", "del"}, {"keypad", "num"}, {"numeric", "num"},
      {"control", "ctrl"}, {"space", "spacebar"}, {"tab", "tab"}};
  for (auto [word, canonical] : words) EXPECT_EQ(canonical_key_word(word), canonical);
  // This comparison, unlike the zoom check, is by meaning: letter case and the name of the Ctrl
  // modifier don't matter, but an extra Shift does.
  EXPECT_TRUE(same_accelerator("<Primary>A", "<Control>a"));
  EXPECT_FALSE(same_accelerator("<Primary>a", "<Primary><Shift>a"));
  // Texts that can't be parsed still count as the same when they are identical.
  EXPECT_TRUE(same_accelerator("not a key", "not a key"));
  // An empty piece between two bars is kept, so callers can get an empty string.
  EXPECT_EQ(split_accels("a||b"), (AccelList{"a", "", "b"}));
}

TEST_F(Registry, MergingInstallersPutCustomKeysOnceWithTheFirstRow) {
  // Lists the history records of one action and marks those built from saved keys, so one
  // comparison covers both the keys and their origin.
  auto history_for = [](std::string_view action) {
    AccelList out;
    for (const auto& r : install_history_accels(true))
      if (r.target == action) out.push_back(r.accels + (r.custom ? " custom" : ""));
    return out;
  };
  // Without custom keys, each row of the table keeps its own record, so home has two.
  EXPECT_EQ(history_for("home"), (AccelList{"<Alt>Home", "HomePage"}));
  // BackSpace is left out of the history record, which keeps Alt+Left alone.
  custom({{"win.back", {"BackSpace", "<Alt>Left"}}});
  EXPECT_EQ(history_for("back"), AccelList{"<Alt>Left custom"});
  // A custom key is installed once, with the first row of its command; the command's other rows
  // give no record, so one press can't be bound twice.
  custom({{"win.back", {"<Alt>b"}}});
  EXPECT_EQ(history_for("back"), AccelList{"<Alt>b custom"});
  auto window = install_window_accels(window_shortcut_table(), true);
  auto back = std::ranges::find_if(window, [](const auto& r) { return r.target.action == "back"; });
  ASSERT_NE(back, window.end());
  EXPECT_EQ(back->accels, "<Alt>b");
  EXPECT_TRUE(back->custom);
  // A changed key takes the place of the default row, so the number of records stays that of the
  // table.
  EXPECT_EQ(window.size(), 23u);
  // Expansion joins the Tab twins into one record.
  custom({{"win.next-tab", {"<Primary><Shift>Tab"}}, {"region-next", {"F8"}}, {"win.select-all", {}}});
  // Records follow the table's order, and this index counts on win.next-tab being the eighth.
  // Moving rows in that table breaks it.
  auto next = install_window_accels(window_shortcut_table(), true)[7];
  EXPECT_EQ(next.accels, "<Primary><Shift>Tab|<Shift><Control>Tab|<Shift><Control>ISO_Left_Tab");
  auto regions = install_region_accels(true);
  ASSERT_EQ(regions.size(), 2u);
  // Only the customised direction changes; the other keeps its default.
  EXPECT_EQ(regions[0].accels, "F8");
  EXPECT_EQ(regions[1].accels, "<Shift>F6");
  auto selection = install_selection_accels(true);
  ASSERT_EQ(selection.size(), 1u);
  // Select-all lost its keys, so the single record left is the one with target 1.
  EXPECT_EQ(selection[0].target, 1);
  auto edit = install_action_list(edit_shortcut_table(), true);
  // The edit table has 14 rows, and one of them gives no record.
  EXPECT_EQ(edit.size(), 13u);  // select-all has no keys
}

TEST_F(Registry, ViewModeKeysOfTheItemViews) {
  EXPECT_EQ(view_mode_accels(ViewModeKind::Details, 0), "<Primary><Shift>6");
  EXPECT_EQ(view_mode_accels(ViewModeKind::Compact, 0), "<Primary><Shift>5");
  EXPECT_EQ(view_mode_accels(ViewModeKind::Tiles, 0), "<Primary><Shift>7");
  EXPECT_EQ(view_mode_accels(ViewModeKind::Content, 0), "<Primary><Shift>8");
  // For icons the answer depends on the size index. Four positions have a key: 13, 9, 5 and 0,
  // from Ctrl+Shift+1 to Ctrl+Shift+4. Sizes in between, such as 3 or 12, have none.
  const std::pair<std::size_t, std::optional<std::string>> icons[] = {
      {13, "<Primary><Shift>1"}, {9, "<Primary><Shift>2"}, {5, "<Primary><Shift>3"},
      {0, "<Primary><Shift>4"},  {3, std::nullopt},        {12, std::nullopt}};
  for (const auto& [index, accel] : icons)
    EXPECT_EQ(view_mode_accels(ViewModeKind::Icons, index), accel) << index;
  // Once the command has a saved key, this lookup gives nothing; it doesn't return the custom key
  // in place of the default.
  custom({{"win.view::details", {"<Alt>6"}}});
  EXPECT_EQ(view_mode_accels(ViewModeKind::Details, 0), std::nullopt);
}

}  // namespace
}  // namespace tw
