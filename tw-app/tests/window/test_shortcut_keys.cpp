// Command titles, readable key labels, the shortcuts window's content, and refreshable
// installations answering real key presses.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/tests/window/ui_wait.hpp"

#include <algorithm>
#include <functional>

#include "tw-app/settings_store/shortcut_settings.hpp"
#include "tw-app/window/shortcut_registry/command_titles.hpp"
#include "tw-app/window/shortcut_registry/installers.hpp"
#include "tw-app/window/shortcuts_window/key_labels.hpp"
#include "tw-app/window/shortcuts_window/shortcuts_content.hpp"

namespace tw {
namespace {

using testing::wait_for;
using testing::xdotool;

using C = ShortcutCategory;

TEST(CommandTitles, FamiliesTablesAndPaletteExtras) {
  struct Case {
    const char* name;
    std::optional<CommandTitle> rows;
    std::optional<CommandTitle> palette;
  } cases[] = {
      {"win.show-tab-number::0", CommandTitle{C::TabsAndWindows, "Go to the last tab"}, {}},
      {"win.show-tab-number::00", CommandTitle{C::TabsAndWindows, "Go to tab 00"}, {}},
      {"win.show-tab-number::", CommandTitle{C::TabsAndWindows, "Go to tab "}, {}},
      {"win.show-tab-number::4", CommandTitle{C::TabsAndWindows, "Go to tab 4"}, {}},
      {"win.view::compact", CommandTitle{C::View, "List"}, {}},
      {"win.view::details", CommandTitle{C::View, "Details"}, {}},
      {"win.view::large", CommandTitle{C::View, "Large icons"}, {}},
      {"win.view::icons-64", std::nullopt, std::nullopt},
      {"win.view::icons-large", std::nullopt, std::nullopt},
      {"win.compact-density", std::nullopt, CommandTitle{C::View, "Compact view"}},
      {"win.open-terminal", CommandTitle{C::Files, "Open Terminal"}, {}},
      {"win.open-in-terminal", std::nullopt, CommandTitle{C::Files, "Open in Terminal"}},
      {"win.about", std::nullopt, CommandTitle{C::TabsAndWindows, "About this build"}},
      {"Win.back", std::nullopt, std::nullopt},
      {"menu-key", CommandTitle{C::Selection, "Context menu"}, {}},
      {"win.text-reset", CommandTitle{C::TextSize, "Reset text size"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyboard_options_rows(c.name), c.rows) << c.name;
    // Titled commands keep their title in the palette.
    EXPECT_EQ(palette_extra_commands(c.name), c.rows ? c.rows : c.palette) << c.name;
  }
  EXPECT_EQ(shortcut_category_title(C::Search), "Search");
  EXPECT_EQ(shortcut_category_title(static_cast<C>(9)), "Navigation");
}

std::string gtk_label(guint key) {
  char* text = gtk_accelerator_get_label(key, GdkModifierType(0));
  std::string out = text;
  g_free(text);
  return out;
}

TEST(KeyLabels, LabelsAreWrittenForPeople) {
  EXPECT_EQ(accelerator_text_label("<Shift><Primary>n"), "Ctrl+Shift+" + gtk_label(GDK_KEY_n));
  EXPECT_EQ(accelerator_text_label("<Primary><Shift>n"), "Ctrl+Shift+" + gtk_label(GDK_KEY_n));
  EXPECT_EQ(accelerator_text_label("<Primary>KP_Add"), "Ctrl+Plus (numeric keypad)");
  EXPECT_EQ(accelerator_display_label(AccelList{"<Primary>plus|<Primary>KP_Add"}),
            AccelList{"Ctrl+" + gtk_label(GDK_KEY_plus)});
  EXPECT_EQ(accelerator_text_label("KP_Subtract"), "Num -");
  EXPECT_EQ(accelerator_text_label("KP_Multiply"), "Num *");
  EXPECT_EQ(accelerator_text_label("<Primary>KP_Subtract"), "Ctrl+" + gtk_label(GDK_KEY_KP_Subtract));
  EXPECT_EQ(accelerator_display_label(AccelList{"<Shift>Tab|<Shift>ISO_Left_Tab"}),
            AccelList{"Shift+" + gtk_label(GDK_KEY_Tab)});
  EXPECT_EQ(accelerator_text_label("<Alt>Left"), "Alt+Left arrow");
  EXPECT_EQ(accelerator_text_label("KP_Enter"), "Enter");
  EXPECT_EQ(accelerator_display_label(AccelList{"Return", "KP_Enter"}), AccelList{"Enter"});
  EXPECT_EQ(accelerator_display_label(AccelList{"Back", "HomePage", "Escape", "BackSpace", "junk"}),
            (AccelList{"Browser Back key", "Browser Home key", "Esc", "Backspace"}));
  EXPECT_EQ(key_label(GDK_KEY_space, GDK_CONTROL_MASK), "Ctrl+Spacebar");
}

TEST(KeyLabels, SearchWordsSplitSeparatorsFromKeys) {
  struct Case {
    const char* label;
    AccelList words;
  } cases[] = {
      {"Ctrl++", {"ctrl", "plus"}},
      {"Ctrl+-", {"ctrl", "minus"}},
      {"Num +", {"num", "plus"}},
      {"Ctrl+Plus (numeric keypad)", {"ctrl", "plus", "num", "num"}},
      {"Num *", {"num", "asterisk"}},
      {"Shift+Escape", {"shift", "esc"}},
      {"Ctrl+Shift+Delete", {"ctrl", "shift", "del"}},
  };
  for (const auto& c : cases) EXPECT_EQ(shortcut_search_words(c.label), c.words) << c.label;
}

class ShortcutsContent : public ::testing::Test {
 protected:
  static GtkApplication* application() {
    static GtkApplication* app = [] {
      GtkApplication* made =
          gtk_application_new("io.orvalend.ShortcutsContentTest", G_APPLICATION_NON_UNIQUE);
      g_application_register(G_APPLICATION(made), nullptr, nullptr);
      return made;
    }();
    return app;
  }
  void SetUp() override {
    ShortcutRegistry::set_custom_shortcuts(std::nullopt);
    ShortcutRegistry::set_extra_keyboard_shortcuts(true);
    ShortcutRegistry::reload(application());
  }
  void TearDown() override { SetUp(); }
  static const ShortcutRow* row(const ShortcutsWindowContent& content, std::string_view title) {
    auto found = std::ranges::find(content.rows, title, &ShortcutRow::title);
    return found == content.rows.end() ? nullptr : &*found;
  }
};

TEST_F(ShortcutsContent, RowsGatherTitlesAndFollowCategories) {
  set_action_accels(application(), "win.untitled-thing", {"F12"});
  const ShortcutsWindowContent content =
      build_shortcuts_window_rows(application(), std::vector<std::string>{"win.help"});
  EXPECT_NE(std::ranges::find(content.untitled, "win.untitled-thing"), content.untitled.end());
  EXPECT_EQ(row(content, "Help"), nullptr);
  const ShortcutRow* menu = row(content, "Context menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->labels, (AccelList{"Menu", "Shift+F10"}));
  const ShortcutRow* back = row(content, "Back");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->labels, (AccelList{"Alt+Left arrow", "Browser Back key", "Backspace"}));
  EXPECT_TRUE(std::ranges::is_sorted(content.rows, {}, &ShortcutRow::category));
  // Selection: the registry's commands first, then the fixed rows in their order.
  std::vector<std::string> selection;
  for (const auto& r : content.rows)
    if (r.category == C::Selection) selection.push_back(r.title);
  const std::vector<std::string> expected = {
      "Clear the selection", "Select all", "Context menu", "Select several items",
      "Move to an item without selecting it", "Select or clear the item the keyboard is on",
      "First item", "Last item", "Select several items one at a time", "Move up a page of items",
      "Move down a page of items", "Open the selected items",
      "Open the classic context menu (Show more options)"};
  EXPECT_EQ(selection, expected);
  EXPECT_EQ(row(content, "Select several items one at a time")->labels,
            AccelList{"Ctrl+arrow keys, then Ctrl+Spacebar"});
  set_action_accels(application(), "win.untitled-thing", {});
}

TEST_F(ShortcutsContent, CustomKeysReplaceListedOnes) {
  apply_custom_shortcuts(application(), true,
                         {{"win.back", {"<Alt>b"}}, {"win.refresh", {}}, {"win.cut", {"<Alt>x"}}});
  const auto listings = shortcut_entries_with_labels(application());
  auto texts_of = [&](std::string_view name) {
    AccelList out;
    for (const auto& l : listings)
      if (l.name == name) out.push_back(l.accels);
    return out;
  };
  EXPECT_EQ(texts_of("win.back"), AccelList{"<Alt>b"});  // once, whatever the tables
  EXPECT_EQ(texts_of("win.refresh"), AccelList{});
  EXPECT_EQ(texts_of("win.cut"), AccelList{"<Alt>x"});
  EXPECT_EQ(texts_of("win.home"), (AccelList{"<Alt>Home", "HomePage"}));
  ShortcutRegistry::set_extra_keyboard_shortcuts(false);
  EXPECT_EQ(texts_of("win.redo").size(), 1u);
  const auto thinned = shortcut_entries_with_labels(application());
  EXPECT_EQ(std::ranges::count(thinned, ShortcutListing{"win.redo", "<Primary>y"}), 1);
  EXPECT_EQ(std::ranges::count_if(thinned, [](const auto& l) { return l.name == "win.sidebar"; }), 0);
}



TEST_F(ShortcutsContent, RefreshedInstallationAnswersTheNewKey) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, "tw-shortcut-keys");
  gtk_window_set_default_size(window, 200, 120);
  int fired = 0;
  auto* controller = GTK_SHORTCUT_CONTROLLER(gtk_shortcut_controller_new());
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(controller));
  auto action = adopt(gtk_callback_action_new(
      +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return TRUE;
      },
      &fired, nullptr));
  install_refreshable(controller, action.get(),
                      command_rebuild("win.properties", {"<Alt>Return", "<Alt>KP_Enter"}));
  gtk_window_present(window);
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 3000));
  ASSERT_TRUE(xdotool("search --sync --name tw-shortcut-keys windowfocus --sync"));
  wait_for([] { return false; }, 200);

  ASSERT_TRUE(xdotool("key alt+Return"));
  EXPECT_TRUE(wait_for([&] { return fired == 1; }, 2000));

  apply_custom_shortcuts(application(), true, {{"win.properties", {"<Alt>i"}}});
  ASSERT_TRUE(xdotool("key alt+Return"));
  wait_for([] { return false; }, 300);
  EXPECT_EQ(fired, 1);
  ASSERT_TRUE(xdotool("key alt+i"));
  EXPECT_TRUE(wait_for([&] { return fired == 2; }, 2000));

  apply_custom_shortcuts(application(), false, {});
  ASSERT_TRUE(xdotool("key alt+Return"));
  EXPECT_TRUE(wait_for([&] { return fired == 3; }, 2000));
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw
