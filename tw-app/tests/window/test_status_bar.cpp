// The status bar: its starting state, the count texts for folders and searches, the counts and
// the Git branch button with its label, tooltip and the copied branch name.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tw-app/icons/user_icons.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/item_cells.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/status_counts.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-core/format/number_text.hpp"

namespace tw {
namespace {

using testing::wait_for;

// Tests the status bar in three settings: alone in a plain window, as the pure function that
// composes its texts, and at the foot of a real browser window. A summary and a selection count
// become a StatusTexts value through status_bar_texts, and show_texts puts such a value into the
// labels and dividers; the tests check the two halves apart and then together by clicking on
// files. This fixture gives each test a new bar and waits until it is mapped. The window owns the
// bar, so the bar pointer must not be used once the window is destroyed.
class StatusWindow : public ::testing::Test {
 protected:
  // The new bar's floating reference is taken over by the window. A failed ASSERT here skips the
  // test body, while TearDown still runs and destroys the window.
  void SetUp() override {
    window = GTK_WINDOW(gtk_window_new());
    bar = TW_STATUS_BAR(g_object_new(TW_TYPE_STATUS_BAR, nullptr));
    gtk_window_set_child(window, GTK_WIDGET(bar));
    gtk_window_present(window);
    ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(bar)); }, 3000));
  }
  void TearDown() override { gtk_window_destroy(window); }
  // Turns an unset tooltip, which GTK returns as null, into an empty string, because a std::string
  // cannot be built from null.
  std::string tooltip() {
    const char* tip = gtk_widget_get_tooltip_text(GTK_WIDGET(StatusBar::git_branch_button(bar)));
    return tip != nullptr ? tip : "";
  }
  std::string branch_label() { return gtk_label_get_text(StatusBar::git_branch_label(bar)); }
  GtkWindow* window = nullptr;
  TwStatusBar* bar = nullptr;
};

// Nothing has been shown on the bar yet, so these are the values it is constructed with.
TEST_F(StatusWindow, StartsReadyWithItsViewButtons) {
  EXPECT_STREQ(gtk_label_get_text(StatusBar::counts(bar)), "Ready");
  EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(StatusBar::counts(bar)),
                                           GTK_ACCESSIBLE_ROLE_STATUS));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(StatusBar::update_indicator(bar))));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(StatusBar::git_branch_button(bar))));
  EXPECT_FALSE(gtk_widget_get_visible(StatusBar::selection_divider(bar)));
  GtkButton* details = StatusBar::details_view_button(bar);
  // The button carries only an action name and a target, and the plain test window has no such
  // action; the check is on what a press would ask for, win.view with "details".
  EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(details)), "win.view");
  EXPECT_STREQ(g_variant_get_string(gtk_actionable_get_action_target_value(GTK_ACTIONABLE(details)),
                                    nullptr),
               "details");
  EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(StatusBar::icons_view_button(bar)),
                                           GTK_ACCESSIBLE_ROLE_TOGGLE_BUTTON));
}

// Calls the text function directly, without a window or a bar.
TEST(StatusTexts, FolderAndSearchCountsWithTheSelection) {
  using S = StatusSummary;
  // Built with the formatter itself, so the table does not fix how 1536 bytes are written, only
  // where the size stands.
  const std::string size = format_size_compact(1536);
  // A row holds the summary, the selection as count and optional bytes, and the expected texts.
  // For Search, a true second value gives "Searching…" alone, even with 7 items and the other
  // flags set. Otherwise the third adds "(first 500)" and the fourth " · Cached", in that order. A
  // selection without known bytes drops the size: {2, nullopt} gives "2 items selected", while {1,
  // 1536} gives "1 item selected", two spaces and the size.
  const struct {
    StatusSummary summary;
    SelectionCount selection;
    StatusTexts texts;
  } cases[] = {
      {{S::Ready{}}, {}, {"Ready", false, ""}},
      // The selection of a page that is neither a folder nor a search is not told.
      {{S::Ready{}}, {2, 10}, {"Ready", false, ""}},
      {{S::Folder{0, false}}, {}, {"0 items", true, ""}},
      {{S::Folder{1, false}}, {}, {"1 item", true, ""}},
      {{S::Folder{2, false}}, {}, {"2 items", true, ""}},
      {{S::Folder{1234, false}}, {}, {"1,234 items", true, ""}},
      {{S::Folder{3, true}}, {}, {"3 items · Loading…", true, ""}},
      {{S::Folder{3, false}}, {1, 1536}, {"3 items", true, "1 item selected  " + size}},
      {{S::Folder{3, false}}, {2, std::nullopt}, {"3 items", true, "2 items selected"}},
      {{S::Folder{5000, false}}, {1234, std::nullopt}, {"5,000 items", true, "1,234 items selected"}},
      {{S::Search{0, true, false, false}}, {}, {"Searching…", true, ""}},
      {{S::Search{7, true, true, true}}, {1, std::nullopt}, {"Searching…", true, "1 item selected"}},
      {{S::Search{1, false, false, false}}, {}, {"1 item", true, ""}},
      {{S::Search{500, false, true, false}}, {}, {"500 items (first 500)", true, ""}},
      {{S::Search{500, false, true, true}}, {}, {"500 items (first 500) · Cached", true, ""}},
      // A failed cached query: no items, and where they would have come from.
      {{S::Search{0, false, false, true}}, {}, {"0 items · Cached", true, ""}},
  };
  for (const auto& c : cases) {
    const StatusTexts texts = status_bar_texts(c.summary, c.selection);
    EXPECT_EQ(texts.count, c.texts.count);
    // The expected count text is added to the message to tell which row failed, as a bare true or
    // false would not.
    EXPECT_EQ(texts.divided, c.texts.divided) << c.texts.count;
    EXPECT_EQ(texts.selection, c.texts.selection) << c.texts.count;
  }
}

// Moves one bar from no selection to a selection and on to "Ready", so each call has to undo what
// the previous one showed.
TEST_F(StatusWindow, TextsShowTheDividerAndTheSelectionOnlyWhenTheyHaveSomething) {
  StatusBar::show_texts(bar, {"3 items", true, ""});
  EXPECT_STREQ(gtk_label_get_text(StatusBar::counts(bar)), "3 items");
  // Nothing follows the count: no divider ends it.
  EXPECT_FALSE(gtk_widget_get_visible(StatusBar::selection_divider(bar)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(StatusBar::selection(bar))));
  EXPECT_FALSE(gtk_widget_get_visible(StatusBar::selection_end_divider(bar)));
  // The selection text brings up its label and the divider before it in the same call.
  StatusBar::show_texts(bar, {"3 items", true, "2 items selected"});
  EXPECT_TRUE(gtk_widget_get_visible(StatusBar::selection_divider(bar)));
  EXPECT_STREQ(gtk_label_get_text(StatusBar::selection(bar)), "2 items selected");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(StatusBar::selection(bar))));
  // With divided false and no selection, what the previous call made visible must be hidden again.
  StatusBar::show_texts(bar, {"Ready", false, ""});
  EXPECT_FALSE(gtk_widget_get_visible(StatusBar::selection_divider(bar)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(StatusBar::selection(bar))));
}

// The divider after the selection shows exactly while there is a selection, whether a note
// follows it or not, in whichever order the two change.
TEST_F(StatusWindow, TheSelectionEndsInADividerWhateverFollows) {
  // The rows run on one bar, each starting from the state the last one left. The third drops the
  // selection while the note stays, so the divider must go although text still follows; the fourth
  // brings it back under the same note.
  const struct {
    const char* selection;
    const char* note;
    bool divider;
  } cases[] = {
      {"2 items selected", "", true},
      {"2 items selected", "Jump to: r — report", true},
      {"", "Jump to: r — report", false},
      {"1 item selected", "Jump to: r — report", true},
      {"1 item selected", "", true},
      {"", "", false},
  };
  for (const auto& c : cases) {
    StatusBar::show_texts(bar, {"3 items", true, c.selection});
    // The note is written straight to its label, without going through show_texts, and must leave
    // the divider as the selection demands.
    gtk_label_set_text(StatusBar::typeahead_hint(bar), c.note);
    EXPECT_EQ(gtk_widget_get_visible(StatusBar::selection_end_divider(bar)), c.divider)
        << "'" << c.selection << "' then '" << c.note << "'";
    gtk_label_set_text(StatusBar::typeahead_hint(bar), c.note);
    StatusBar::show_texts(bar, {"3 items", true, c.selection});
    EXPECT_EQ(gtk_widget_get_visible(StatusBar::selection_end_divider(bar)), c.divider)
        << "'" << c.note << "' then '" << c.selection << "'";
  }
}

// Walks one button through a branch, a branch with ahead and behind counts, a detached commit and
// no repository, so each status must fully replace the one before.
TEST_F(StatusWindow, GitBranchLabelTooltipAndCopy) {
  GitFolderStatus status;
  status.branch = "main";
  status.root = "/home/a/src";
  // Ahead and behind are not set here, and the label is then the bare branch name without arrows.
  StatusBar::show_git_status(bar, status);
  EXPECT_EQ(branch_label(), "main");
  EXPECT_EQ(tooltip(), "Git repository: /home/a/src\nClick to copy the branch name");
  status.ahead = 1234;
  status.behind = 1;
  StatusBar::show_git_status(bar, status);
  EXPECT_EQ(branch_label(), "main \u21911234 \u21931");
  // Number and noun must agree: 1234 gives "commits", 1 gives "commit". The label above keeps the
  // plain digits.
  EXPECT_NE(tooltip().find("commits ahead"), std::string::npos) << tooltip();
  EXPECT_NE(tooltip().find("1 commit behind"), std::string::npos) << tooltip();
  EXPECT_EQ(tooltip().find("1234 commits"), std::string::npos) << tooltip();  // grouped there

  // Detached: the short commit id, and a click copies it.
  GitFolderStatus detached;
  // No branch is set, which makes the status detached. Of the sixteen characters the first seven,
  // 0123456, are shown.
  detached.commit = "0123456789abcdef";
  detached.root = "/r";
  StatusBar::show_git_status(bar, detached);
  EXPECT_EQ(branch_label(), "0123456");
  EXPECT_NE(tooltip().find("Detached at commit 0123456"), std::string::npos);
  ASSERT_TRUE(testing::press(GTK_WIDGET(StatusBar::git_branch_button(bar))));
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(bar));
  std::optional<std::string> copied;
  bool done = false;
  // The callback below is a plain C function pointer and cannot capture, so it gets the addresses
  // of both locals through this pair.
  std::pair<std::optional<std::string>*, bool*> answer(&copied, &done);
  // The clipboard is read asynchronously, even when this process owns the content; the result
  // arrives only while the main loop runs.
  gdk_clipboard_read_text_async(
      clipboard, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        auto* out = static_cast<std::pair<std::optional<std::string>*, bool*>*>(data);
        // A failed read gives null and leaves copied empty, yet done is still set, so the test
        // fails on the comparison and not on a timeout.
        if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), res, nullptr)) {
          *out->first = text;
          // The finish call hands over the string, and its text has been copied by now.
          g_free(text);
        }
        *out->second = true;
      },
      &answer);
  // Also keeps copied, done and answer alive until the callback has written to them.
  ASSERT_TRUE(wait_for([&] { return done; }, 3000));
  // The click copies the short id that the label shows, not the full commit.
  EXPECT_EQ(copied, std::optional<std::string>("0123456"));

  // Neither branch nor commit: hidden, and nothing to copy.
  StatusBar::show_git_status(bar, GitFolderStatus{});
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(StatusBar::git_branch_button(bar))));
  EXPECT_EQ(StatusBar::branch_name(bar), std::nullopt);
  // No status at all is accepted just like an empty one, and the button stays hidden.
  StatusBar::show_git_status(bar, std::nullopt);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(StatusBar::git_branch_button(bar))));
}

using StatusBarWindow = WindowFixture;

// The window's counts at the foot of a real window: the items listed, and a person's click or
// Control-click on an item shows or takes away the selection between two dividers; the view buttons draw the user's imported icon set where it has their pictures, and
// their glyphs again once it is dropped.
TEST_F(StatusBarWindow, TheSelectionStandsBetweenDividersAndTheViewButtonsDrawTheIconSet) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // Both files hold one byte, so the size expected after the click is the same whichever is listed
  // first.
  std::ofstream(folder_ / "a.txt") << "x";
  std::ofstream(folder_ / "b.txt") << "y";
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  BrowserWindow& browser = BrowserWindow::of(window);
  TwStatusBar* bar = browser.parts().status_bar;
  TwFolderPane* pane = active_pane(browser);
  ASSERT_NE(pane, nullptr);
  // The folder is listed asynchronously; the counts and the click below need both items in place.
  ASSERT_TRUE(wait_for([&] { return FolderPane::of(pane).item_count() == 2; }, 5000));
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(bar)); }, 5000));
  // Polls until count, selection text and visibility agree at the same moment, so a half-updated
  // bar does not pass. The selection label has to be visible exactly when its text is not empty:
  // shows("2 items", "") also demands a hidden label.
  const auto shows = [&](const char* count, const std::string& selection) {
    return wait_for([&] {
      return std::string_view(gtk_label_get_text(StatusBar::counts(bar))) == count &&
             gtk_label_get_text(StatusBar::selection(bar)) == selection &&
             gtk_widget_get_visible(GTK_WIDGET(StatusBar::selection(bar))) == !selection.empty();
    }, 5000);
  };
  ASSERT_TRUE(shows("2 items", "")) << gtk_label_get_text(StatusBar::counts(bar));
  EXPECT_FALSE(gtk_widget_get_visible(StatusBar::selection_divider(bar)));
  GtkWidget* name = nullptr;
  // The list creates its row widgets during layout, so the first item's label is looked up again
  // until it is mapped; the condition stores it in name.
  ASSERT_TRUE(wait_for([&] { return (name = testing::mapped_name_label(pane, 0)) != nullptr; }, 5000));
  // On the name's text: beside it the press would be the background's.
  ASSERT_TRUE(testing::press(name, GRAPHENE_POINT_INIT(8.0F, gtk_widget_get_height(name) / 2.0F)));
  EXPECT_TRUE(shows("2 items", "1 item selected  " + format_size_compact(1)))
      << gtk_label_get_text(StatusBar::counts(bar)) << " | " << gtk_label_get_text(StatusBar::selection(bar));
  // No note is present, so the end divider checked below is there for the selection alone.
  EXPECT_STREQ(gtk_label_get_text(StatusBar::typeahead_hint(bar)), "");
  EXPECT_TRUE(gtk_widget_get_visible(StatusBar::selection_divider(bar)));
  EXPECT_TRUE(gtk_widget_get_visible(StatusBar::selection_end_divider(bar))) << "the selection is not closed";
  // A file that comes into the folder is counted as the window lists it.
  std::ofstream(folder_ / "c.txt") << "z";
  // The count rises to 3 while the selection must survive the change in the listing.
  EXPECT_TRUE(shows("3 items", "1 item selected  " + format_size_compact(1)))
      << gtk_label_get_text(StatusBar::counts(bar)) << " | " << gtk_label_get_text(StatusBar::selection(bar));
  // Control and a click on the same item take it out of the selection again.
  ASSERT_TRUE(testing::xdotool("keydown ctrl"));
  // The result is kept and not asserted at once: an early return here would leave Control held
  // down on the display for whatever runs next.
  const bool pressed = testing::press(name, GRAPHENE_POINT_INIT(8.0F, gtk_widget_get_height(name) / 2.0F));
  ASSERT_TRUE(testing::xdotool("keyup ctrl"));
  ASSERT_TRUE(pressed);
  // Only the selection goes; the count still covers all three files.
  EXPECT_TRUE(shows("3 items", "")) << gtk_label_get_text(StatusBar::selection(bar));
  EXPECT_FALSE(gtk_widget_get_visible(StatusBar::selection_divider(bar)));
  EXPECT_FALSE(gtk_widget_get_visible(StatusBar::selection_end_divider(bar)));

  GtkImage* details = GTK_IMAGE(gtk_button_get_child(StatusBar::details_view_button(bar)));
  GtkImage* icons = GTK_IMAGE(gtk_button_get_child(StatusBar::icons_view_button(bar)));
  // The casts above do not guarantee the type, so it is checked before the images are used.
  ASSERT_TRUE(GTK_IS_IMAGE(details) && GTK_IS_IMAGE(icons));
  // A non-null icon name marks a button drawing its themed glyph; the checks after the install
  // expect null instead.
  EXPECT_NE(themed_image_icon_name(details), nullptr);
  // Makes a plain 16 by 16 picture as PNG bytes. The colour is read as red, green, blue and alpha,
  // so 0x3050a0ff is 30, 50, a0 in hex and fully opaque.
  const auto picture = [](guint32 colour) {
    Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16));
    gdk_pixbuf_fill(pixbuf.get(), colour);
    gchar* data = nullptr;
    gsize length = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &data, &length, "png", nullptr, nullptr));
    // The GBytes takes over the saved buffer without copying, and the shared_ptr unrefs it when
    // the last holder goes. The 16 matches the edge of the picture drawn above.
    return UserIconPicture{std::shared_ptr<GBytes>(g_bytes_new_take(data, length), g_bytes_unref), 16};
  };
  UserIconSet set;
  // Only two slots get a picture; the rest of the set stays as constructed.
  set.slots[34] = {picture(0x3050a0ff)};
  set.slots[35] = {picture(0xa05030ff)};
  // The install names no bar or window, so images that already exist have to pick up the set by
  // themselves.
  UserIconSet::install(set);
  // Checked without waiting: the image must hold the picture by the time install returns. The
  // storage type shows that a picture is set, the null name that the glyph is gone.
  EXPECT_TRUE(gtk_image_get_storage_type(details) == GTK_IMAGE_PAINTABLE && themed_image_icon_name(details) == nullptr) << "the set's Details view picture";
  EXPECT_TRUE(gtk_image_get_storage_type(icons) == GTK_IMAGE_PAINTABLE && themed_image_icon_name(icons) == nullptr) << "the set's Large icons picture";
  // The picture is drawn at its own 16 pixels, not scaled to another size.
  EXPECT_EQ(gtk_image_get_pixel_size(details), 16);
  // Dropping the set must bring the glyphs back on the same images, and it leaves no set installed
  // for tests that run later in this process.
  UserIconSet::install(std::nullopt);
  EXPECT_NE(themed_image_icon_name(details), nullptr);
  EXPECT_NE(themed_image_icon_name(icons), nullptr);
}

}  // namespace
}  // namespace tw
