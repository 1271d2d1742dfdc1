// The keyboard shortcuts page: what a pressed key does to the keys in force, the rows following
// the stored map, and changes made in the store's own transaction so that quick ones never
// undo each other and none is dropped past the store's limit.
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-app/settings_page/keyboard_shortcuts.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_page/settings_search.hpp"
#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/settings_pointer.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/imp/window_parts.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

const ShortcutPageEntry& entry(const char* action) {
  for (const ShortcutPageEntry& e : shortcut_page_entries())
    if (e.action == action) return e;
  ADD_FAILURE() << action;
  return shortcut_page_entries().front();
}

std::string accel(const char* text) {
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(text, &key, &mods);
  char* name = gtk_accelerator_name(key, mods);
  std::string out = name;
  g_free(name);
  return out;
}

TEST(KeyboardShortcutRules, APressedKeyIsRefusedSavedOrWaitedFor) {
  const GdkModifierType none{};
  const struct {
    const char* name;
    const char* action;
    guint key;
    GdkModifierType mods;
    RecordedKey::Kind kind;
    std::string refusal;
    std::optional<std::vector<std::string>> stored;  // the action's entry after the key
  } cases[] = {
      {"a modifier alone waits", "win.rename", GDK_KEY_Shift_L, GDK_SHIFT_MASK, RecordedKey::Kind::Wait, {}, {}},
      {"a letter alone", "win.rename", GDK_KEY_a, none, RecordedKey::Kind::Refused,
       "Hold Ctrl, Alt or Super with this key. Only F1 to F12, Delete, Insert and Backspace work alone.", {}},
      {"a text field key", "win.rename", GDK_KEY_c, GDK_CONTROL_MASK, RecordedKey::Kind::Refused,
       "Text fields use this key to edit text. Choose another key.", {}},
      {"a reserved key", "win.rename", GDK_KEY_space, GDK_CONTROL_MASK, RecordedKey::Kind::Refused,
       "Already assigned to Select or clear the item the keyboard is on. Clear that shortcut first.", {}},
      {"another command's key", "win.rename", GDK_KEY_t, GDK_CONTROL_MASK, RecordedKey::Kind::Refused,
       "Already assigned to New tab. Clear that shortcut first.", {}},
      {"a free key", "win.rename", GDK_KEY_K, GdkModifierType(GDK_ALT_MASK), RecordedKey::Kind::Save, {},
       std::vector<std::string>{accel("<Alt>k")}},
      {"the command's only own key", "win.rename", GDK_KEY_F2, none, RecordedKey::Kind::Save, {}, std::nullopt},
      {"Backspace clears", "win.rename", GDK_KEY_BackSpace, none, RecordedKey::Kind::Save, {},
       std::vector<std::string>{}},
  };
  const ShortcutMap in_force{{"win.rename", {accel("<Alt>r")}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedKey got = record_key(entry(c.action), c.key, c.mods, GdkModifierType{}, in_force);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.refusal, c.refusal);
    if (c.kind != RecordedKey::Kind::Save) continue;
    auto found = got.map.find(c.action);
    EXPECT_EQ(found != got.map.end() ? std::optional(found->second) : std::nullopt, c.stored);
  }
  // Reset would take back F2, which Refresh has now.
  const ShortcutMap given{{"win.rename", {accel("<Alt>r")}}, {"win.refresh", {"F2"}}};
  auto conflict = reset_would_conflict(entry("win.rename"), given);
  ASSERT_TRUE(conflict);
  EXPECT_EQ(shortcut_problem_message(*conflict), "Already assigned to Refresh. Clear that shortcut first.");
  EXPECT_FALSE(reset_would_conflict(entry("win.rename"), {{"win.rename", {}}}));
  // An imported key New tab may not have is dropped, so New tab still runs on Ctrl+T.
  RecordedKey taken = record_key(entry("win.rename"), GDK_KEY_t, GDK_CONTROL_MASK, GdkModifierType{},
                                 {{"win.new-tab", {accel("<Control>v")}}});
  EXPECT_EQ(taken.kind, RecordedKey::Kind::Refused);
  EXPECT_EQ(taken.refusal, "Already assigned to New tab. Clear that shortcut first.");
}

// The rows the page lists: the fixed keys of the system are one row per command and can't be
// recorded, and a command without a title is not listed under its raw id.
TEST(KeyboardShortcutRows, FixedKeysAreHeldAndUntitledCommandsLeftOut) {
  const struct {
    const char* action;
    const char* title;
    bool fixed;
    std::vector<std::string> defaults;
  } cases[] = {
      {"menu-key", "Context menu", true, {"Menu", "<Shift>F10"}},
      {"tree-open", "Expand the selected folder in the navigation pane", true, {"KP_Add"}},
      {"tree-close", "Collapse the selected folder in the navigation pane", true, {"KP_Subtract"}},
      {"tree-open-all", "Expand every folder under the selected one", true, {"KP_Multiply"}},
      {"win.back", "Back", false, {"<Alt>Left", "Back", "BackSpace"}},
      {"win.rename", "Rename", false, {"F2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const ShortcutPageEntry& e = entry(c.action);
    EXPECT_EQ(e.title, c.title);
    EXPECT_EQ(e.fixed, c.fixed);
    EXPECT_EQ(e.defaults, c.defaults);
  }
  std::size_t context_menus = 0;
  for (const ShortcutPageEntry& e : shortcut_page_entries()) {
    context_menus += e.title == "Context menu" ? 1 : 0;
    std::optional<CommandTitle> title = keyboard_options_rows(e.action);
    ASSERT_TRUE(title) << e.action << " is listed without a title";
    EXPECT_EQ(e.title, title->title);
  }
  EXPECT_EQ(context_menus, 1U);
  // Saved keys of a fixed command are never in force: Shift+F10 stays the context menu's.
  const ShortcutMap cleared{{"win.context-menu", {}}, {"menu-key", {}}};
  auto taken = check_new_shortcut("win.rename", GDK_KEY_F10, GDK_SHIFT_MASK, cleared);
  ASSERT_FALSE(taken);
  EXPECT_EQ(shortcut_problem_message(taken.error()), "Already assigned to Context menu. Clear that shortcut first.");
}

TEST(KeyboardShortcutRows, SearchFindsTextsKeysAndLettersOfEveryScript) {
  const struct {
    const char* query;
    const char* title;
    const char* category;
    std::vector<std::string> keys;
    bool shown;
  } cases[] = {
      {"", "Rename", "Files", {"F2"}, true},
      {"   ", "Rename", "Files", {"F2"}, true},
      {"tab", "Close tab", "Tabs and windows", {"Ctrl+W"}, true},
      {"tab", "New window", "Tabs and windows", {"Ctrl+N"}, true},
      {"ctrl t", "New tab", "Tabs and windows", {"Ctrl+T"}, true},
      {"ctrl new", "New tab", "Tabs and windows", {"Ctrl+T"}, true},
      {"ctrl new", "New tab", "Tabs and windows", {"Alt+T"}, false},
      {"alt t", "New tab", "Tabs and windows", {"Ctrl+T"}, false},
      {"t", "Rename", "Files", {"F2"}, false},
      {"+", "Larger text", "Text size", {"Ctrl++"}, true},
      {"+", "Rename", "Files", {"F2"}, false},
      {"ÉCRAN", "Plein écran", "Affichage", {"F11"}, true},
      {"標籤", "新增標籤頁", "分頁與視窗", {"Ctrl+T"}, true},
      {"é", "Café", "Files", {}, true},
      {"ctrl", "Refresh", "Navigation", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " in " + c.title);
    EXPECT_EQ(shortcut_row_matches(c.query, c.title, c.category, c.keys), c.shown);
  }
}

class KeyboardShortcutsPage : public WindowFixture {
 protected:
  // The map is saved through the store first, so the transactions read it from the file. A
  // person's page is reached in the shown window: Settings opened with its key, Menus &
  // shortcuts clicked, then its Customize keyboard shortcuts row.
  TwSettingsPage* open_page(const ShortcutMap& map, bool by_person = false) {
    fs::create_directories(folder_ / "start");
    context_ = &build();
    window_ = context_->new_window(app_, uri_of(folder_ / "start"));
    TwSettingsPage* page = settings_page_of(BrowserWindow::of(window_));
    if (by_person) {
      reach_keys_page(page);
    } else {
      BrowserWindow::of(window_).show_settings(SettingsTarget{SettingsSubpage::KeyboardShortcuts});
    }
    g_signal_connect(page, "message", G_CALLBACK(+[](TwSettingsPage*, const char* text, gpointer data) {
      static_cast<std::vector<std::string>*>(data)->push_back(text);
    }), &messages_);
    section_ = SettingsNavigation::subpage_section(page, SettingsSubpage::KeyboardShortcuts);
    PreferencesPatch patch;
    patch.custom_shortcuts = map;
    SettingsPage::change_setting(page, patch);
    EXPECT_TRUE(wait_until([&] { return context_->preferences_copy().custom_shortcuts == map; }, 10000));
    return page;
  }
  void TearDown() override {
    if (window_ != nullptr) gtk_window_destroy(GTK_WINDOW(window_));
    WindowFixture::TearDown();
  }
  void reach_keys_page(TwSettingsPage* page) {
    BrowserWindow& w = BrowserWindow::of(window_);
    ASSERT_TRUE(testing::show_with_keyboard(GTK_WINDOW(window_)));
    ASSERT_EQ(testing::open_settings_by_key(w), page);
    ASSERT_TRUE(testing::pick_category(page, SettingsCategory::MenusAndShortcuts));
    GtkWidget* customize = nullptr;
    std::vector<GtkWidget*> stack{GTK_WIDGET(SettingsNavigation::section_of(page, SettingsCategory::MenusAndShortcuts))};
    while (!stack.empty() && customize == nullptr) {
      GtkWidget* at = stack.back();
      stack.pop_back();
      if (GTK_IS_BUTTON(at) && g_strcmp0(gtk_widget_get_tooltip_text(at), "Customize keyboard shortcuts") == 0) customize = at;
      for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) stack.push_back(c);
    }
    ASSERT_TRUE(testing::press_in_sight(customize));
    ASSERT_TRUE(wait_until([&] { return SettingsNavigation::shown(page) == "keyboard-shortcuts"; }, 5000));
  }
  // The row box of a command, found by its title.
  GtkWidget* row_of(const std::string& title) const {
    std::vector<GtkWidget*> stack{GTK_WIDGET(section_)};
    while (!stack.empty()) {
      GtkWidget* w = stack.back();
      stack.pop_back();
      if (gtk_widget_has_css_class(w, "shortcut-row") &&
          gtk_label_get_text(GTK_LABEL(gtk_widget_get_first_child(w))) == title)
        return w;
      for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
        stack.push_back(c);
    }
    return nullptr;
  }
  static std::string keys_of(GtkWidget* row) {
    return gtk_label_get_text(GTK_LABEL(gtk_widget_get_next_sibling(gtk_widget_get_first_child(row))));
  }
  static GtkWidget* reset_of(GtkWidget* row) { return gtk_widget_get_prev_sibling(gtk_widget_get_last_child(row)); }
  static GtkWidget* change_of(GtkWidget* row) { return gtk_widget_get_last_child(row); }
  GtkWidget* note() const { return gtk_widget_get_first_child(GTK_WIDGET(SettingsSection::body(section_))); }

  AppContext* context_ = nullptr;
  TwBrowserWindow* window_ = nullptr;
  TwSettingsSection* section_ = nullptr;
  std::vector<std::string> messages_;
};

TEST_F(KeyboardShortcutsPage, TheRowsShowTheKeysInForceAndTheNoteSaysWhenNoneAre) {
  // Saved keys that break the key rules, as an imported or hand-edited file can hold, are not in
  // force: the row shows the keys that run the command.
  TwSettingsPage* page = open_page({{"win.rename", {}}, {"win.copy", {accel("<Alt>c")}}, {"win.new-tab", {"v"}}});
  GtkWidget* rename = row_of("Rename");
  ASSERT_NE(rename, nullptr);
  EXPECT_EQ(keys_of(rename), "None");
  EXPECT_TRUE(gtk_widget_get_visible(reset_of(rename)));
  ASSERT_NE(row_of("New tab"), nullptr);
  EXPECT_EQ(keys_of(row_of("New tab")), "Ctrl+T");
  EXPECT_TRUE(gtk_widget_get_visible(reset_of(row_of("New tab")))) << "the saved entry can still be taken away";
  EXPECT_FALSE(gtk_widget_get_visible(note()));
  // The keys of the system stay where the keyboard has them: their Change… alone is held.
  std::size_t fixed = 0, held = 0;
  for (const ShortcutPageEntry& e : shortcut_page_entries()) fixed += e.fixed ? 1 : 0;
  std::vector<GtkWidget*> stack{GTK_WIDGET(section_)};
  while (!stack.empty()) {
    GtkWidget* w = stack.back();
    stack.pop_back();
    if (gtk_widget_has_css_class(w, "shortcut-row")) held += gtk_widget_get_sensitive(change_of(w)) ? 0 : 1;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
      stack.push_back(c);
  }
  // The Menu key with Shift+F10, and the navigation pane's three number pad keys.
  EXPECT_EQ(fixed, 4U);
  EXPECT_EQ(held, fixed);
  const struct {
    const char* name;
    bool pure_windows;
    const char* note;
  } off[] = {
      {"turned off", false,
       "Custom shortcuts are turned off. Turn on “Use custom keyboard shortcuts” to use and change them."},
      {"in Pure Windows mode", true, "Custom shortcuts are turned off in Pure Windows mode"},
  };
  for (const auto& c : off) {
    SCOPED_TRACE(c.name);
    PreferencesPatch patch;
    patch.use_custom_shortcuts = false;
    if (c.pure_windows) patch.windows_mode_before = std::optional<JsonSnapshot>(JsonSnapshot{});
    SettingsPage::change_setting(page, patch);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(note()) && label_texts(note()) == c.note; }, 10000));
    EXPECT_EQ(keys_of(rename), "F2");
    EXPECT_FALSE(gtk_widget_get_visible(reset_of(rename)));
    EXPECT_FALSE(gtk_widget_get_sensitive(change_of(rename)));
  }
}

// Two Resets in a row: each removes its own entry from the map the store reads, so the second
// never brings back the first.
TEST_F(KeyboardShortcutsPage, QuickResetsNeverUndoOneAnother) {
  open_page({{"win.rename", {accel("<Alt>r")}}, {"win.copy", {accel("<Alt>c")}}}, true);
  GtkWidget* rename = reset_of(row_of("Rename"));
  GtkWidget* copy = reset_of(row_of("Copy"));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(rename) && gtk_widget_get_visible(copy); }, 10000));
  ASSERT_TRUE(testing::wheel_into_sight(copy));
  ASSERT_TRUE(testing::wheel_into_sight(rename));
  // Both clicked before the first change is saved.
  ASSERT_TRUE(testing::click_in_a_row({rename, copy}));
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_visible(reset_of(row_of("Copy"))); }, 10000));
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_visible(reset_of(row_of("Rename"))); }, 10000));
  EXPECT_TRUE(context_->preferences_copy().custom_shortcuts.empty());
  EXPECT_EQ(keys_of(row_of("Rename")), "F2");
}

// Num Lock is a modifier key of the keyboard: pressed in the capture dialog it is no shortcut
// and no refusal, and the key pressed after it is the one stored.
TEST_F(KeyboardShortcutsPage, NumLockInTheCaptureDialogWaitsForTheNextKey) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  open_page({}, true);
  GtkWidget* change = change_of(row_of("Rename"));
  ASSERT_TRUE(testing::wheel_into_sight(change));
  ASSERT_TRUE(testing::press_in_sight(change));
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] {
    dialog = shown_dialog();
    return dialog != nullptr && gtk_widget_get_mapped(GTK_WIDGET(dialog)) && gtk_window_is_active(GTK_WINDOW(dialog));
  }, 5000));
  // Twice, so the lock is as it was.
  ASSERT_TRUE(testing::xdotool("key Num_Lock"));
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(testing::texts_under(GTK_WIDGET(dialog)).find("Hold Ctrl, Alt or Super"), std::string::npos)
      << testing::texts_under(GTK_WIDGET(dialog));
  ASSERT_TRUE(testing::xdotool("key Num_Lock"));
  ASSERT_TRUE(testing::xdotool("key alt+k"));
  EXPECT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }, 5000));
  EXPECT_TRUE(wait_until([&] {
    const ShortcutMap stored = context_->preferences_copy().custom_shortcuts;
    return stored.contains("win.rename") && stored.at("win.rename") == std::vector<std::string>{accel("<Alt>k")};
  }, 10000));
}

// The recording dialog as a person meets it: Change… clicked, then real key presses. A refused
// key keeps it open with the reason, a modifier alone waits, Escape keeps the keys, Backspace
// clears them, and the command's only own key gives it its own keys back.
TEST_F(KeyboardShortcutsPage, TheRecordingDialogTakesTheKeysAPersonPresses) {
  open_page({}, true);
  const struct {
    const char* keys;
    bool closes;
    const char* says;  // the reason shown in the open dialog; none for a key it waits after
    std::optional<std::vector<std::string>> stored;  // Rename's entry afterwards; none = no entry
  } presses[] = {
      {"shift", false, nullptr, std::nullopt},
      {"a", false, "Hold Ctrl, Alt or Super with this key. Only F1 to F12, Delete, Insert and Backspace work alone.",
       std::nullopt},
      {"ctrl+c", false, "Text fields use this key to edit text. Choose another key.", std::nullopt},
      {"ctrl+space", false,
       "Already assigned to Select or clear the item the keyboard is on. Clear that shortcut first.", std::nullopt},
      // Shift with the 1 key records the digit, not the symbol the layout puts there.
      {"alt+shift+1", true, nullptr, std::vector<std::string>{accel("<Shift><Alt>1")}},
      {"Escape", true, nullptr, std::vector<std::string>{accel("<Shift><Alt>1")}},
      {"BackSpace", true, nullptr, std::vector<std::string>{}},
      {"F2", true, nullptr, std::nullopt},
  };
  TwDialog* dialog = nullptr;
  for (const auto& p : presses) {
    SCOPED_TRACE(p.keys);
    if (dialog == nullptr) {
      ASSERT_TRUE(testing::press_in_sight(change_of(row_of("Rename"))));
      ASSERT_TRUE(wait_until(
          [&] { return (dialog = shown_dialog()) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(dialog)); }, 5000));
      EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Rename");
      ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(dialog))));
      ASSERT_TRUE(wait_until([&] { return bool(gtk_window_is_active(GTK_WINDOW(dialog))); }, 3000));
    }
    ASSERT_TRUE(testing::press_keys(p.keys));
    if (p.closes) {
      ASSERT_TRUE(wait_until([] { return shown_dialog() == nullptr; }, 5000));
      dialog = nullptr;
    } else {
      testing::wait_for([] { return false; }, 300);
      ASSERT_EQ(shown_dialog(), dialog) << "the dialog keeps waiting";
      const std::string shown = label_texts(GTK_WIDGET(dialog));
      if (p.says != nullptr) {
        EXPECT_NE(shown.find(p.says), std::string::npos) << shown;
      } else {
        EXPECT_EQ(shown.find("Hold Ctrl"), std::string::npos) << shown;
      }
    }
    const ShortcutMap& stored = p.stored ? ShortcutMap{{"win.rename", *p.stored}} : ShortcutMap{};
    EXPECT_TRUE(wait_until([&] { return context_->preferences_copy().custom_shortcuts == stored; }, 5000));
  }
  EXPECT_EQ(keys_of(row_of("Rename")), "F2");
  EXPECT_FALSE(gtk_widget_get_visible(reset_of(row_of("Rename"))));
}

TEST_F(KeyboardShortcutsPage, AChangePastTheStoresLimitIsRefusedAndKeepsEveryKey) {
  ShortcutMap full;
  for (int i = 0; i < 200; ++i) full["win.made-up-" + std::to_string(i)] = {};
  TwSettingsPage* page = open_page(full);
  ASSERT_EQ(context_->preferences_copy().custom_shortcuts.size(), 200U);
  change_custom_shortcuts(page, [](ShortcutMap& map) { map["win.rename"] = {}; });
  ASSERT_TRUE(wait_until([&] { return !messages_.empty(); }, 10000));
  EXPECT_EQ(messages_, std::vector<std::string>{"Tidewell keeps custom keys for at most 200 commands. Reset one of "
                                                "them before you change another."});
  const ShortcutMap stored = context_->preferences_copy().custom_shortcuts;
  EXPECT_EQ(stored.size(), 200U);
  EXPECT_FALSE(stored.contains("win.rename"));
}

}  // namespace
}  // namespace tw
