// Suggestions under the address entry of a real window: typed history first, then the
// children of the folder being typed (listed once per folder), keys that move through the
// list, Escape that dismisses it, and a chosen row that opens its address.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/address_bar/suggestions.hpp"
#include "tw-app/window/address_completion.hpp"
#include "tw-app/window/location_view.hpp"

namespace tw {
namespace {

using AddressSuggestions = WindowFixture;
namespace fs = std::filesystem;
using List = std::vector<std::string>;

using testing::uri_of;

struct Typing {
  TwBrowserWindow* window;
  BrowserWindow& browser;
  TwAddressBar* bar;
  // Like typing: only what differs from the entry's text is deleted and inserted.
  void type(const std::string& text) {
    GtkEditable* editable = GTK_EDITABLE(AddressBar::entry(bar));
    const std::string now = gtk_editable_get_text(editable);
    std::size_t same = 0;
    while (same < now.size() && same < text.size() && now[same] == text[same]) ++same;
    const int kept = int(g_utf8_strlen(now.c_str(), gssize(same)));
    if (same < now.size()) gtk_editable_delete_text(editable, kept, -1);
    int position = kept;
    if (same < text.size()) gtk_editable_insert_text(editable, text.c_str() + same, int(text.size() - same), &position);
  }
  bool key(guint keyval, GdkModifierType mods = GdkModifierType(0)) { return AddressBar::suggestion_key(bar, keyval, mods); }
};

TEST_F(AddressSuggestions, HistoryThenFolderChildrenAndTheKeysOfTheList) {
  const fs::path base = fs::path(g_get_home_dir()) / "sugg";
  fs::create_directories(base / "alpha");
  fs::create_directories(base / "alps");
  fs::create_directories(base / ".alhidden");
  std::ofstream(base / "alto.txt") << "x";
  std::ofstream(base / "beta.txt") << "x";
  fs::create_directory_symlink(base / "alpha", base / "bend");
  AppContext& context = build();
  context.clear_typed_addresses();
  context.remember_typed_address((base / "alpaca").string());
  context.remember_typed_address("/elsewhere/x");
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  Typing t{window, BrowserWindow::of(window), BrowserWindow::of(window).parts().address_bar};
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_FALSE(t.browser.navigate_to(uri_of(g_get_home_dir())));
  edit_address(t.browser);
  AddressCompletion& completion = address_completion(t.browser);

  const std::string head = base.string() + "/";
  t.type(head + "al");
  EXPECT_EQ(completion.pending_folder(), uri_of(base));
  ASSERT_TRUE(testing::wait_for([&] { return AddressBar::suggestions_shown(t.bar); }, 10000));
  EXPECT_EQ(AddressBar::suggestion_texts(t.bar), (List{head + "alpaca", head + "alpha/", head + "alps/", head + "alto.txt"}));
  EXPECT_FALSE(completion.pending_folder());
  {
    // Each row's text starts where its pill ends: nothing between them.
    GtkListBoxRow* first = gtk_list_box_get_row_at_index(AddressBar::suggestions(t.bar).list, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_width(GTK_WIDGET(first)) > 0; }, 5000));
    GtkWidget* line = gtk_list_box_row_get_child(first);
    GtkWidget* pill = gtk_widget_get_first_child(line);
    GtkWidget* text = gtk_widget_get_last_child(line);
    ASSERT_TRUE(gtk_widget_has_css_class(pill, "pill"));
    graphene_rect_t pill_box, text_box;
    ASSERT_TRUE(gtk_widget_compute_bounds(pill, line, &pill_box));
    ASSERT_TRUE(gtk_widget_compute_bounds(text, line, &text_box));
    EXPECT_FLOAT_EQ(text_box.origin.x, pill_box.origin.x + pill_box.size.width);
  }

  // A name in the same folder reuses the finished list at once.
  t.type(head + "alp");
  EXPECT_FALSE(completion.pending_folder());
  EXPECT_EQ(AddressBar::suggestion_texts(t.bar), (List{head + "alpaca", head + "alpha/", head + "alps/"}));
  t.type(head + ".a");
  EXPECT_EQ(AddressBar::suggestion_texts(t.bar), (List{head + ".alhidden/"}));
  t.type(head + "be");
  EXPECT_EQ(AddressBar::suggestion_texts(t.bar), (List{head + "bend/", head + "beta.txt"})) << "a link to a folder is a folder";
  t.type(head + "alp");

  // Down enters the list, Up from its first row gives the typed text back.
  ASSERT_TRUE(t.key(GDK_KEY_Down));
  EXPECT_EQ(AddressBar::selected_suggestion(t.bar), 0);
  EXPECT_EQ(AddressBar::text(t.bar), head + "alpaca");
  ASSERT_TRUE(t.key(GDK_KEY_Up));
  EXPECT_FALSE(AddressBar::selected_suggestion(t.bar));
  EXPECT_EQ(AddressBar::text(t.bar), head + "alp");
  ASSERT_TRUE(t.key(GDK_KEY_Up));
  EXPECT_EQ(AddressBar::selected_suggestion(t.bar), 2);
  ASSERT_TRUE(t.key(GDK_KEY_Tab));
  EXPECT_FALSE(AddressBar::selected_suggestion(t.bar));
  ASSERT_TRUE(t.key(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK));
  EXPECT_EQ(AddressBar::selected_suggestion(t.bar), 2);
  // Caps Lock counts as a modifier: the keys go on to the entry.
  EXPECT_FALSE(t.key(GDK_KEY_Down, GDK_LOCK_MASK));
  EXPECT_FALSE(t.key(GDK_KEY_Escape, GDK_LOCK_MASK));

  // Escape restores the typed text and keeps later results for that text away.
  ASSERT_TRUE(t.key(GDK_KEY_Escape));
  EXPECT_FALSE(AddressBar::suggestions_shown(t.bar));
  EXPECT_EQ(AddressBar::text(t.bar), head + "alp");
  refresh_address_suggestions(t.browser);
  EXPECT_FALSE(AddressBar::suggestions_shown(t.bar));
  EXPECT_FALSE(t.key(GDK_KEY_Escape));  // a second Escape is the window's
  t.type(head + "alph");
  EXPECT_TRUE(AddressBar::suggestions_shown(t.bar));
  EXPECT_EQ(AddressBar::suggestion_texts(t.bar), (List{head + "alpha/"}));

  // Alt+Down lists the whole history whatever the text.
  t.type("zzz");
  EXPECT_FALSE(AddressBar::suggestions_shown(t.bar));
  ASSERT_TRUE(t.key(GDK_KEY_Down, GDK_ALT_MASK));
  EXPECT_EQ(AddressBar::suggestion_texts(t.bar), (List{"/elsewhere/x", head + "alpaca"}));

  // A clicked row opens its address.
  t.type(head + "alps");
  t.type(head + "al");
  ASSERT_TRUE(testing::wait_for([&] { return AddressBar::suggestion_texts(t.bar).size() == 4; }, 10000));
  ASSERT_TRUE(AddressBar::suggestions_shown(t.bar));
  GtkListBox* list = AddressBar::suggestions(t.bar).list;
  GtkListBoxRow* alps = gtk_list_box_get_row_at_index(list, 2);
  ASSERT_EQ(suggestion_row_text(alps), head + "alps/");
  g_signal_emit_by_name(list, "row-activated", alps);
  EXPECT_FALSE(AddressBar::suggestions_shown(t.bar));
  ASSERT_TRUE(testing::wait_for([&] { return t.browser.current_location() == uri_of(base / "alps"); }, 5000))
      << t.browser.current_location();
}

TEST_F(AddressSuggestions, ListingsAreReplacedAndAFolderThatCannotBeListedCompletesNothing) {
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "one" / "apple");
  fs::create_directories(home / "two" / "apricot");
  AppContext& context = build();
  context.clear_typed_addresses();
  context.remember_typed_address((home / "missing" / "ab").string());
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  Typing t{window, BrowserWindow::of(window), BrowserWindow::of(window).parts().address_bar};
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_FALSE(t.browser.navigate_to(uri_of(home)));
  edit_address(t.browser);
  AddressCompletion& completion = address_completion(t.browser);

  // A second folder before the first has finished: only the second ends up finished.
  t.type((home / "one").string() + "/a");
  t.type((home / "two").string() + "/a");
  EXPECT_EQ(completion.pending_folder(), uri_of(home / "two"));
  ASSERT_TRUE(testing::wait_for([&] { return !completion.pending_folder(); }, 10000));
  EXPECT_EQ(completion.finished_folder(), uri_of(home / "two"));
  EXPECT_EQ(AddressBar::suggestion_texts(t.bar), (List{(home / "two").string() + "/apricot/"}));

  // A folder that does not exist: no children, the history still shows, no message.
  t.type((home / "missing").string() + "/a");
  ASSERT_TRUE(testing::wait_for([&] { return !completion.pending_folder(); }, 10000));
  EXPECT_EQ(completion.finished_folder(), uri_of(home / "missing"));
  EXPECT_EQ(AddressBar::suggestion_texts(t.bar), (List{(home / "missing" / "ab").string()}));

  // Text with no folder part resets the completion; editing again lists again.
  t.type("abc");
  EXPECT_FALSE(completion.finished_folder());
  EXPECT_FALSE(AddressBar::suggestions_shown(t.bar));
  t.type((home / "two").string() + "/a");
  EXPECT_TRUE(completion.pending_folder());
  update_address_bar(t.browser);
  EXPECT_FALSE(completion.pending_folder());
  EXPECT_FALSE(completion.finished_folder());
}

// Listings that end in quick succession reach the suggestions as one publish, the latest one;
// a dropped result never arrives. A clock far ahead of the real one keeps "quick" exact.
TEST(CompletionBatcher, QuickResultsArriveAsOnePublishOfTheLatest) {
  CompletionBatcher batcher;
  List published;
  auto publish = [&](std::string name) { return [&published, name] { published.push_back(name); }; };
  const std::int64_t clock = g_get_monotonic_time() + std::int64_t(3600) * G_USEC_PER_SEC;

  batcher.push("a", publish("a"), clock);
  EXPECT_TRUE(published.empty()) << "input and drawing go first";
  ASSERT_TRUE(testing::wait_for([&] { return !published.empty(); }, 5000));
  EXPECT_EQ(published, (List{"a"}));

  for (int i = 1; i <= 3; ++i) batcher.push(std::string(1, char('a' + i)), publish(std::string(1, char('a' + i))), clock + i * 1000);
  EXPECT_EQ(batcher.waiting_folder(), "d");
  ASSERT_TRUE(testing::wait_for([&] { return published.size() == 2; }, 5000));
  EXPECT_EQ(published, (List{"a", "d"}));
  EXPECT_FALSE(batcher.waiting_folder());

  const std::int64_t later = clock + std::int64_t(10) * G_USEC_PER_SEC;
  batcher.push("dropped", publish("dropped"), later);
  batcher.drop();
  EXPECT_FALSE(batcher.waiting_folder());
  // A slow hand-over spaces out the next ones.
  batcher.push("slow", [&] { published.push_back("slow"); std::this_thread::sleep_for(std::chrono::milliseconds(100)); }, later + 1);
  ASSERT_TRUE(testing::wait_for([&] { return published.size() == 3; }, 5000));
  EXPECT_EQ(published, (List{"a", "d", "slow"}));
  EXPECT_GE(batcher.interval_us(), 300'000);
}

}  // namespace
}  // namespace tw
