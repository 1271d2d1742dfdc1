// The texts of a pane's pages for failed and specially empty locations, the decision between
// listing, note, empty page and landing, and the landing content's focus and selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "tw-app/window/active_tab/tab_status.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/folder_pane/width_class.hpp"
#include "tw-app/window/folder_tree/pane_folders.hpp"
#include "tw-app/window/pages/pane_pages.hpp"
#include "tw-app/window/pane_row/pane_row_layout.hpp"
#include "tw-app/window/pane_content/pane_content.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-app/window/width_classes/width_classes.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/tests/entry/fixture.hpp"

namespace tw {
namespace {

using Kind = ActionError::Kind;
using Variant = EmptyKind::Variant;

// The text begins with a space because it is joined straight onto a location's name: the
// lower-cased \\server\share form for a share, the whole address for the sftp case.
constexpr const char* kNetworkTail =
    " is unavailable. Make sure you are connected to the network and the server is turned on, and then try again.";

// Each row compares the whole EmptyKind, so a change in the details text or the last flag fails as
// surely as a wrong message. That flag is true in the rows for file addresses, except for a
// disconnected drive and a device that is not ready, and false in the archive, network and recent
// rows.
TEST(PanePages, UnavailablePageForEachFailure) {
  // The two names lie one byte on each side of the limit for a single path component. Their rows
  // share the failure kind and the text "gone", so only the length can choose between the two
  // messages.
  const std::string long_name(256, 'n'), fits(255, 'n');
  struct Case {
    const char* what;
    std::string address;
    ActionError failure;
    EmptyKind expected;
  };
  // The details text follows rules of its own. A blank message such as two spaces gives no details
  // at all, and a message already used as the page's main text is not repeated there. An "Error
  // code" line appears only in the rows for a share with a missing path and a device that is not
  // ready; a permission failure on a local folder keeps its plain text.
  const Case cases[] = {
      {"an archive that cannot be read", "tw-zip:///tmp/a.zip!/", {Kind::Other, "Damaged archive."},
       {Variant::ArchiveUnreadable, "Damaged archive.", std::nullopt, false}},
      {"a missing member of an archive is not the archive's fault", "tw-zip:///tmp/a.zip!/x",
       {Kind::NotFound, "No such file."}, {Variant::Unavailable, "No such file.", std::nullopt, false}},
      {"a component of 256 bytes", "file:///tmp/" + long_name, {Kind::NotFound, "gone"},
       {Variant::Unavailable, "The file name or path is too long.", "gone", true}},
      {"a component of 255 bytes", "file:///tmp/" + fits, {Kind::NotFound, "gone"},
       {Variant::Unavailable, "This folder can't be found. It may have been moved or deleted.", "gone", true}},
      {"permission denied", "file:///root/x", {Kind::PermissionDenied, "Permission denied"},
       {Variant::Unavailable, "Access is denied.", "Permission denied", true}},
      {"any other local failure, blank message", "file:///tmp/x", {Kind::NotSupported, "  "},
       {Variant::Unavailable, "This folder can't be opened.", std::nullopt, true}},
      {"a share whose path is missing reads as a network name",
       "smb://Server/Share",
       {Kind::NotMounted, "The system cannot find the path specified."},
       {Variant::Unavailable, std::string("\\\\server\\share") + kNetworkTail,
        "Error code: 0x80070043\nThe network name cannot be found.", false}},
      {"the same message on a local folder has no code", "file:///tmp/x",
       {Kind::Other, "The system cannot find the path specified."},
       {Variant::Unavailable, "This folder can't be opened.", "The system cannot find the path specified.", true}},
      {"a disconnected share", "smb://server/share",
       {Kind::NotMounted, "The drive or network share that holds this folder was disconnected."},
       {Variant::Unavailable, "The drive or network share that holds this folder was disconnected.", std::nullopt,
        false}},
      {"a disconnected local drive", "file:///media/stick",
       {Kind::NotMounted, "The drive or network share that holds this folder was disconnected."},
       {Variant::Unavailable, "The drive or network share that holds this folder was disconnected.", std::nullopt,
        false}},
      {"a local device that is not ready", "file:///media/stick",
       {Kind::NotConnected, "Access is denied."},
       {Variant::Unavailable, "/media/stick is not accessible. The device is not ready.",
        "Error code: 0x80070005\nAccess is denied.", false}},
      {"a server that is not connected", "sftp://host/srv", {Kind::NotConnected, ""},
       {Variant::Unavailable, std::string("sftp://host/srv") + kNetworkTail, std::nullopt, false}},
      {"any other address", "recent:///", {Kind::Other, "Could not read."},
       {Variant::Unavailable, "Could not read.", std::nullopt, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(unavailable_page_for(c.address, c.failure), c.expected) << c.what;
}

// A path is too long either as a whole or in one of its components. The two limits are tested
// apart, so that a failure tells which one moved.
TEST(PanePages, PathLengthLimits) {
  // A path of `bytes` bytes made of components of 100 bytes or less.
  auto path_of = [](std::size_t bytes) {
    // Each round adds a slash and at most 100 letters. For 4095 bytes, 40 rounds of 101 give 4040,
    // and the last adds a slash and 54 letters. The subtraction of 1 leaves room for the slash and
    // can't wrap, because the loop only runs while at least one byte is wanted.
    std::string out;
    while (out.size() < bytes) out += "/" + std::string(std::min<std::size_t>(100, bytes - out.size() - 1), 'a');
    return out;
  };
  // The checks below mean something only if the helper hits the length exactly, so a wrong length
  // stops the test here.
  ASSERT_EQ(path_of(4095).size(), 4095u);
  EXPECT_FALSE(path_too_long(path_of(4095)));
  EXPECT_TRUE(path_too_long(path_of(4096)));
  // The long component sits in the middle, so looking at the last name alone would miss it. The
  // whole path is only 261 bytes, far below the total limit.
  EXPECT_TRUE(path_too_long("/a/" + std::string(256, 'c') + "/d"));
  EXPECT_FALSE(path_too_long("/a/" + std::string(255, 'c') + "/d"));
}

TEST(PanePages, EmptyListingKinds) {
  // The root of a scheme or server differs from a place inside it: a bare server lacks shares,
  // with or without the final slash, while an empty share is an ordinary empty folder. The
  // upper-case row requires the scheme to be matched without regard to case.
  const std::pair<const char*, Variant> cases[] = {
      {"tw:gallery", Variant::NoPhotos},          {"smb://server", Variant::NoSharedFolders},
      {"smb://server/", Variant::NoSharedFolders}, {"smb://server/share", Variant::EmptyFolder},
      {"mtp://", Variant::NoMtpDevices},           {"MTP://", Variant::NoMtpDevices},
      {"mtp://phone/", Variant::EmptyFolder},       {"file:///tmp/empty", Variant::EmptyFolder},
  };
  for (const auto& [address, variant] : cases) EXPECT_EQ(empty_listing_kind(address).variant, variant) << address;
}

// With the second argument true, a missing file is reported as a missing network name, so both the
// code and the sentence change. Text that is not a known system message comes back as it is,
// without a code, whatever that argument says.
TEST(PanePages, ErrorDetailsText) {
  EXPECT_EQ(error_details_text("Access is denied.", false), "Error code: 0x80070005\nAccess is denied.");
  EXPECT_EQ(error_details_text("The system cannot find the file specified.", false),
            "Error code: 0x80070002\nThe system cannot find the file specified.");
  EXPECT_EQ(error_details_text("The system cannot find the file specified.", true),
            "Error code: 0x80070043\nThe network name cannot be found.");
  EXPECT_EQ(error_details_text("Something odd", true), "Something odd") << "not a system message";
}

// The page is never put in a window, so these tests read widget state directly and need nothing
// drawn. Each test gets a new page.
struct PageFixture : ::testing::Test {
  void SetUp() override {
    page = EmptyPage::create();
    // A new widget has a floating reference and here no parent to claim it. Sinking it makes the
    // fixture the owner, which the unref in TearDown balances.
    g_object_ref_sink(page.root);
  }
  void TearDown() override { g_object_unref(page.root); }
  // This reads the widget's own visible flag and not whether it is on screen, which would be false
  // for a page outside a window. The untyped parameter lets labels, expanders and buttons be
  // passed without a cast.
  static bool shown(gpointer w) { return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE; }
  EmptyPage page;
};

// One page is filled five times in a row. The order matters: each fill leaves something behind,
// such as details, an open expander or a message, that the next kind must remove.
TEST_F(PageFixture, FillingKeepsNothingOfTheEarlierKind) {
  fill_empty_page(page, EmptyKind{Variant::Unavailable, "Access is denied.", "Permission denied", true});
  EXPECT_STREQ(gtk_label_get_text(page.title), "This location is unavailable");
  EXPECT_STREQ(gtk_label_get_text(page.message), "Access is denied.");
  EXPECT_TRUE(shown(page.details) && shown(page.retry) && shown(page.message));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_expander_get_child(page.details))), "Permission denied");
  // Opened as a user would open it, so that the next fill has an expanded state to reset.
  gtk_expander_set_expanded(page.details, TRUE);

  // Only the variant is given here, yet the title and message are both expected, so the wording
  // for this kind does not have to come from the caller.
  fill_empty_page(page, EmptyKind::of(Variant::NoPhotos));
  EXPECT_STREQ(gtk_label_get_text(page.title), "No photos to show");
  EXPECT_STREQ(gtk_label_get_text(page.message), "Photos in your Pictures folder show here.");
  EXPECT_FALSE(gtk_label_get_selectable(page.message));
  EXPECT_FALSE(shown(page.details) || shown(page.retry));
  EXPECT_FALSE(gtk_expander_get_expanded(page.details));
  // The old details must be gone from the label itself and not merely hidden with the expander, or
  // they could return with a later failure.
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_expander_get_child(page.details))), "");

  fill_empty_page(page, EmptyKind{Variant::NoMatches, "No items found in this folder or its subfolders.", {}, false});
  EXPECT_TRUE(gtk_label_get_selectable(page.message));
  EXPECT_FALSE(shown(page.retry));

  fill_empty_page(page, EmptyKind::of(Variant::NoSharedFolders));
  EXPECT_STREQ(gtk_label_get_text(page.title), "No shared folders found");
  EXPECT_FALSE(shown(page.message)) << "a kind without a message hides the label";

  // The retry button is expected although the last flag is false, while the NoMatches fill above
  // hides it with the same flag value. The button thus follows the variant and not that flag.
  fill_empty_page(page, EmptyKind{Variant::Unavailable, "x", std::nullopt, false});
  EXPECT_FALSE(shown(page.details)) << "no details text, no expander";
  EXPECT_TRUE(shown(page.retry));
}

// The same call to clear_label_selection must have two results: it removes a selection made by
// code, and leaves one that follows a pointer press on the label.
TEST_F(PageFixture, APointerSelectionInTheMessageStaysAndOthersAreCleared) {
  auto selected = [&] {
    int start = 0, end = 0;
    return gtk_label_get_selection_bounds(page.message, &start, &end) && end > start;
  };
  fill_empty_page(page, EmptyKind{Variant::NoMatches, "No items found in this folder or its subfolders.", {}, false});
  // The offsets count characters, so 0 to 8 covers "No items".
  gtk_label_select_region(page.message, 0, 8);
  // Without a selection to begin with, the check after clearing would pass without proving
  // anything.
  ASSERT_TRUE(selected());
  clear_label_selection(page.message);
  EXPECT_FALSE(selected()) << "a selection the user did not make goes";

  // A pointer press on the message marks what follows as the user's own selection.
  GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(page.message));
  // There is no window or pointer, so the press is made by emitting the signal with its press
  // count and position. Only click gestures in the capture phase receive it; other controllers on
  // the label are left alone.
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_GESTURE_CLICK(controller) &&
        gtk_event_controller_get_propagation_phase(GTK_EVENT_CONTROLLER(controller)) == GTK_PHASE_CAPTURE)
      g_signal_emit_by_name(controller, "pressed", 1, 5.0, 5.0);
    // The list model hands out a new reference with each item, so every round has to give one
    // back, whether or not the controller matched.
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  gtk_label_select_region(page.message, 0, 8);
  clear_label_selection(page.message);
  EXPECT_TRUE(selected());
  // The mark of a pointer press is a style class on the label. If it outlived the refill, a
  // selection that the user did not make in the new message would be kept as well.
  fill_empty_page(page, EmptyKind{Variant::NoMatches, "Another message.", {}, false});
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(page.message), "selected-by-pointer")) << "a new page starts clean";
}

// Builds a status without a tab, so the decision tests can combine values freely. Phase 0 means no
// load is running, 1 a load and 2 a reload that keeps the earlier listing. The defaults describe
// an ordinary local folder without an error.
TabStatus status(std::uint8_t phase, bool slow, bool pending, std::optional<ActionError> error = std::nullopt,
                 PlaceClass place = PlaceClass::Other, std::string address = "file:///tmp/f") {
  TabStatus s;
  s.listing_phase = phase;
  s.slow = slow;
  s.pending = pending;
  s.load_error = std::move(error);
  s.place_class = place;
  s.address = std::move(address);
  return s;
}

// The status is read from the tab's own record at a given instant: a load counts as slow from
// 300 ms into the pane's busy period on, and only while it runs.
TEST(TabStatusOfRecord, ReadsTheTabsOwnLoadAtTheGivenInstant) {
  // Times are in microseconds, so adding 300'000 gives the 300 ms limit. The instant is passed in
  // and no clock is read, which makes both sides of the limit exact.
  constexpr std::int64_t start = 5'000'000;
  TabState tab(7, "file:///tmp/f");
  tab.load.state = TabLoadState::Loading;
  tab.load.started_us = start;
  tab.busy.since_us = start;  // the busy period began with the load
  EXPECT_FALSE(tab_status_of(tab, start + 299'000).slow) << "299 ms is not slow yet";
  EXPECT_FALSE(tab_status_of(tab, start + 299'999).slow);
  EXPECT_TRUE(tab_status_of(tab, start + 300'000).slow) << "at 300 ms the load is slow";
  EXPECT_EQ(tab_status_of(tab, start).listing_phase, 1);

  struct Case {
    const char* what;
    TabLoad load;
    bool slow, pending;
    std::uint8_t phase;
    bool error;
  };
  const ActionError gone{ActionError::Kind::NotFound, "gone"};
  // All rows are read 400 ms after the start, past the slow limit, so the load state alone decides
  // whether the load is slow. The last row also has the waiting flag set and still expects pending
  // to be false: that flag counts only while a load runs. The error likewise counts only once the
  // load has ended.
  const Case cases[] = {
      {"a reload lists in phase 2", {TabLoadState::LoadingKept, 1, start, true, false, {}}, true, false, 2, false},
      {"a load waiting for its mount is pending", {TabLoadState::Loading, 1, start, false, true, {}}, true, true, 1,
       false},
      {"an ended load is never slow", {TabLoadState::Listed, 1, start, false, false, {}}, false, false, 0, false},
      {"a failed load tells its error", {TabLoadState::Failed, 1, start, false, false, gone}, false, false, 0, true},
      {"a running load hides the last error", {TabLoadState::Loading, 1, start, false, false, gone}, true, false, 1,
       false},
      {"a never listed tab is not loading", {TabLoadState::NeverListed, 0, 0, false, true, {}}, false, false, 0, false},
  };
  for (const Case& c : cases) {
    // Only the load record is replaced. The busy period set above stays in place, and slowness is
    // measured from it.
    tab.load = c.load;
    const TabStatus status = tab_status_of(tab, start + 400'000);
    EXPECT_EQ(status.slow, c.slow) << c.what;
    EXPECT_EQ(status.pending, c.pending) << c.what;
    EXPECT_EQ(status.listing_phase, c.phase) << c.what;
    EXPECT_EQ(status.load_error.has_value(), c.error) << c.what;
    EXPECT_EQ(status.address, "file:///tmp/f");
  }

  // The place class follows the current entry; a search step there is a listing.
  TabState home(8, "tw:home");
  EXPECT_EQ(tab_status_of(home, 0).place_class, PlaceClass::Home);
  // The step has the same address as the entry before it and differs only in carrying a search, so
  // the place class can't be worked out from the address alone.
  HistoryEntry step{"tw:home", SearchStep{}};
  (void)home.history.push(step);
  EXPECT_EQ(tab_status_of(home, 0).place_class, PlaceClass::Other);
}

// The facts hold the number of items in the pane, whether the empty note is already showing, and
// the page of a search, if there is one. Together with the status they settle both what is shown
// and whether the items are hidden.
TEST(PaneContentDecision, EachLoadStatusShowsItsPage) {
  using Show = PaneContent::Show;
  const ActionError gone{Kind::NotFound, "gone"};
  struct Case {
    const char* what;
    TabStatus status;
    PaneFacts facts;
    Show show;
    bool items_hidden;
  };
  // Several rows fix which rule wins. A landing page comes before a slow load. A pending slow load
  // shows the working state and hides the items even when there are 3 of them, while without
  // pending those 3 stay listed. A slow reload over the empty note changes nothing, so the note
  // does not flicker, unless the reload is pending.
  const Case cases[] = {
      {"a listing in its first 300 ms stays a blank listing", status(1, false, false), {0, false, {}}, Show::Listing,
       false},
      {"a slow listing without items works", status(1, true, false), {0, false, {}}, Show::Working, false},
      {"a slow pending listing hides the items", status(1, true, true), {3, false, {}}, Show::Working, true},
      {"a slow listing with items shows them", status(1, true, false), {3, false, {}}, Show::Listing, false},
      {"a slow reload of an empty folder keeps its note", status(2, true, false), {0, true, {}}, Show::Unchanged,
       false},
      {"a slow pending reload works", status(2, true, true), {0, true, {}}, Show::Working, true},
      {"home is a landing page", status(0, false, false, std::nullopt, PlaceClass::Home), {0, false, {}},
       Show::Landing, false},
      {"settings is a landing page even when slow", status(1, true, false, std::nullopt, PlaceClass::Settings),
       {0, false, {}}, Show::Landing, false},
      {"an empty folder gets the note", status(0, false, false), {0, false, {}}, Show::EmptyNote, false},
      {"a failure without items gets the page", status(0, false, false, gone), {0, false, {}}, Show::EmptyPage, false},
      {"a failure with items keeps them", status(0, false, false, gone), {5, false, {}}, Show::Listing, false},
      {"an empty server gets its page", status(0, false, false, std::nullopt, PlaceClass::Other, "smb://host"),
       {0, false, {}}, Show::EmptyPage, false},
  };
  for (const Case& c : cases) {
    const PaneContent content = decide_pane_content(c.status, c.facts);
    EXPECT_EQ(content.show, c.show) << c.what;
    EXPECT_EQ(content.items_hidden, c.items_hidden) << c.what;
  }
  // An error is told in one place only. With 5 items kept, its raw text goes to the toast; with
  // none, it becomes a page in the wording for the address, and the toast stays empty.
  const PaneContent kept = decide_pane_content(status(0, false, false, gone), {5, false, {}});
  EXPECT_EQ(kept.toast, std::optional<std::string>("gone")) << "the error of a load that kept its items";
  const PaneContent page = decide_pane_content(status(0, false, false, gone), {0, false, {}});
  // The page is optional and is dereferenced on the next line, so its absence has to end the test
  // here.
  ASSERT_TRUE(page.page);
  EXPECT_EQ(page.page->message, "This folder can't be found. It may have been moved or deleted.");
  EXPECT_FALSE(page.toast);
  const EmptyKind search{Variant::NoMatches, "No items found in this folder or its subfolders.", {}, false};
  // The same status without a search page gives the empty note, so it is the search page in the
  // facts that takes precedence.
  EXPECT_EQ(decide_pane_content(status(0, false, false), {0, false, search}).page, search)
      << "the search's own page while it shows results";
}

// The landing has two separate flow boxes of three tiles, because a selection command must reach
// every box and not just the first.
TEST(Landing, ThisPcTilesSelectAndUnselect) {
  GtkWidget* landing = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_object_ref_sink(landing);
  GtkWidget* areas[2];
  for (GtkWidget*& area : areas) {
    area = gtk_flow_box_new();
    gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(area), GTK_SELECTION_MULTIPLE);
    for (int i = 0; i < 3; ++i) gtk_flow_box_append(GTK_FLOW_BOX(area), gtk_label_new("tile"));
    gtk_box_append(GTK_BOX(landing), area);
  }
  auto selected = [&](GtkWidget* area) {
    // The list itself belongs to the caller but the children in it do not, so it is freed without
    // releasing them.
    GList* list = gtk_flow_box_get_selected_children(GTK_FLOW_BOX(area));
    const guint n = g_list_length(list);
    g_list_free(list);
    return n;
  };
  // The page is recognised by its style class. Until "this-pc" is added, the call must return
  // false and leave the tiles untouched.
  EXPECT_FALSE(landing_select(landing, LandingChoice::All)) << "not the This PC page";
  EXPECT_EQ(selected(areas[0]), 0u);
  gtk_widget_add_css_class(landing, "this-pc");
  bool programmatic_seen = false;
  // The flag is true only while the pane changes the selection itself, so it has to be read inside
  // the signal handler; after the call it has already been reset. The plus sign turns the lambda
  // into a plain function pointer, which G_CALLBACK needs.
  g_signal_connect(areas[0], "selected-children-changed", G_CALLBACK(+[](GtkFlowBox*, gpointer seen) {
                     *static_cast<bool*>(seen) = tile_selection_is_programmatic();
                   }), &programmatic_seen);
  // One tile of the first box is selected, so inverting must leave 2 selected there and all 3 in
  // the other box.
  gtk_flow_box_select_child(GTK_FLOW_BOX(areas[0]), gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(areas[0]), 1));
  EXPECT_FALSE(programmatic_seen) << "a change outside the pane's own steps";
  EXPECT_TRUE(landing_select(landing, LandingChoice::Invert));
  EXPECT_TRUE(programmatic_seen);
  EXPECT_FALSE(tile_selection_is_programmatic()) << "the flag ends with the change";
  EXPECT_EQ(selected(areas[0]), 2u);
  EXPECT_EQ(selected(areas[1]), 3u);
  EXPECT_FALSE(gtk_flow_box_child_is_selected(gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(areas[0]), 1)));
  EXPECT_TRUE(landing_select(landing, LandingChoice::None));
  EXPECT_EQ(selected(areas[0]) + selected(areas[1]), 0u);
  // The tiles are counted across both boxes below the landing, 3 and 3, and not just among its
  // direct children, of which there are two.
  EXPECT_EQ(flow_box_children(landing).size(), 6u);
  g_object_unref(landing);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The row sits in a window that is never presented. Its size is given by hand, so the results do
// not depend on a display's layout pass. Destroying the window takes the row and its children with
// it.
struct RowFixture : ::testing::Test {
  void SetUp() override {
    window = gtk_window_new();
    row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    install_pane_row_layout(row);
    gtk_window_set_child(GTK_WINDOW(window), row);
  }
  void TearDown() override { gtk_window_destroy(GTK_WINDOW(window)); }
  // The size request sets the child's minimum width, and the expand flag decides whether it gets a
  // share of the spare width.
  GtkWidget* add(int minimum, bool expand) {
    GtkWidget* child = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_size_request(child, minimum, 10);
    gtk_widget_set_hexpand(child, expand);
    gtk_box_append(GTK_BOX(row), child);
    return child;
  }
  void lay_out(int width) {
    const GtkAllocation box{0, 0, width, 100};
    gtk_widget_size_allocate(row, &box, -1);
  }
  // The bounds are taken relative to the row, so the pair is the child's left edge and width in
  // the row's own coordinates, also when the direction is right to left.
  static std::pair<int, int> span(GtkWidget* w) {
    graphene_rect_t bounds;
    EXPECT_TRUE(gtk_widget_compute_bounds(w, gtk_widget_get_parent(w), &bounds));
    return {static_cast<int>(bounds.origin.x), static_cast<int>(bounds.size.width)};
  }
  GtkWidget* window = nullptr;
  GtkWidget* row = nullptr;
};

// The minimums add up to 156, so a width of 307 leaves 151 to share. The files column gets 75 and
// ends at 181, and the details column gets 76 and ends at exactly 307, so no pixel is lost to
// rounding.
TEST_F(RowFixture, ExpandingChildrenShareTheRestAndRightToLeftMirrors) {
  GtkWidget* resizer = add(6, false);
  GtkWidget* files = add(100, true);
  GtkWidget* details = add(50, true);
  lay_out(307);
  EXPECT_EQ(span(resizer), std::pair(0, 6));
  EXPECT_EQ(span(files), std::pair(6, 100 + 75)) << "half of 151, rounded down";
  EXPECT_EQ(span(details), std::pair(181, 50 + 76)) << "the last expanding child takes the odd pixel";
  gtk_widget_set_visible(details, FALSE);
  lay_out(307);
  EXPECT_EQ(span(files), std::pair(6, 301)) << "a hidden child takes no room";
  gtk_widget_set_visible(details, TRUE);
  // 100 is less than the 156 needed. Nothing is squeezed, so the last child starts at 106, beyond
  // the end of the row.
  lay_out(100);
  EXPECT_EQ(span(files).second, 100) << "narrower than the minimums: every child keeps its minimum";
  EXPECT_EQ(span(details), std::pair(106, 50));
  gtk_widget_set_direction(row, GTK_TEXT_DIR_RTL);
  lay_out(307);
  EXPECT_EQ(span(resizer), std::pair(301, 6)) << "the first child sits at the right edge";
  EXPECT_EQ(span(details).first, 0);
}

TEST_F(RowFixture, TheDetailsPaneGetsItsNaturalWidthFirst) {
  add(6, false);
  GtkWidget* files = add(100, true);
  GtkWidget* details = GTK_WIDGET(g_object_new(TW_TYPE_DETAILS_PANE, nullptr));
  gtk_box_append(GTK_BOX(row), details);
  int minimum = 0, natural = 0;
  // Measured for a height of 100, the height lay_out gives the row, so that the widths compared
  // below fit the same conditions.
  gtk_widget_measure(details, GTK_ORIENTATION_HORIZONTAL, 100, &minimum, &natural, nullptr, nullptr);
  // The width covers the resizer, the files minimum, the natural details width and 40 more. Once
  // the details pane has its natural width, the files column gets all 40.
  lay_out(6 + 100 + natural + 40);
  EXPECT_EQ(span(details).second, natural);
  EXPECT_EQ(span(files).second, 140) << "the files column takes the rest";
  // When both widths are equal there is nothing between them to hand out. Otherwise a single spare
  // pixel shows who is served first: the files column must stay at 100.
  if (natural > minimum) {
    lay_out(6 + 100 + minimum + 1);
    EXPECT_EQ(span(files).second, 100) << "a details pane that wants more takes all the spare width";
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(PoolSlots, TabsKeepTheirPanesAndClosedTabsSlotsGoFirst) {
  PoolSlots slots;
  std::set<TabId> open;
  // The set is captured by reference, so a tab erased from it later counts as closed in the next
  // assign without any other call.
  auto alive = [&open](TabId id) { return open.contains(id); };
  auto show = [&](TabId id) {
    open.insert(id);
    return slots.assign(PaneSide::Start, id, alive);
  };
  EXPECT_EQ(show(1).slot, 0u) << "the current slot is free";
  EXPECT_FALSE(show(1).previous) << "the same slot again: nothing changed";
  // Tabs 2 to 8 fill slots 1 to 7, which leaves all eight slots on this side held by live tabs.
  // The later steps depend on that.
  for (TabId id = 2; id <= 8; ++id) EXPECT_EQ(show(id).slot, id - 1) << "a free slot before a held one";
  // Back and forth between two tabs shows the same two panes.
  for (int round = 0; round < 3; ++round) {
    // These rounds also change the order of use: tabs 2 and 5 become the most recent, and tab 1
    // stays the oldest. The previous slot is the one shown just before, here tab 2's.
    EXPECT_EQ(show(2).slot, 1u);
    const auto back = show(5);
    EXPECT_EQ(back.slot, 4u);
    EXPECT_EQ(back.previous, std::optional<std::size_t>(1));
  }
  // Every slot is held by a live tab: the ninth takes the least recently used, tab 1's.
  EXPECT_EQ(show(9).slot, 0u);
  // A closed tab's slot is preferred over the least recently used live one.
  open.erase(7);
  // Release reports each slot the tab held, together with its side. Tab 7 was only ever shown on
  // the start side, in slot 6.
  EXPECT_EQ(slots.release(7), (std::vector<std::pair<PaneSide, std::size_t>>{{PaneSide::Start, 6}}));
  EXPECT_EQ(show(10).slot, 6u);
  open.erase(3);  // closed without a release: its slot counts as free too
  EXPECT_EQ(show(11).slot, 2u);
  // The end side has two slots of its own.
  open.insert(20);
  EXPECT_EQ(slots.assign(PaneSide::End, 20, alive).slot, 0u);
  // Assigning on the end side must not move the start side: its current slot is still the one tab
  // 11 received.
  EXPECT_EQ(slots.current(PaneSide::Start), 2u);
  EXPECT_EQ(slots.size(PaneSide::End), kEndSlots);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(WidthClasses, BoundsStyleClassesAndDetailsPaneWidths) {
  // Each limit belongs to the narrower class: 1190 is already class 1 and 1191 is still class 0.
  const std::pair<int, int> classes[] = {{1191, 0}, {1190, 1}, {1051, 1}, {1050, 2}, {961, 2}, {960, 3}, {681, 3}, {680, 4}};
  for (auto [width, expected] : classes) EXPECT_EQ(window_width_class(width), expected) << width;
  EXPECT_TRUE(width_class_style_classes(0).empty());
  EXPECT_EQ(width_class_style_classes(1), std::vector<std::string_view>{"max-1190"});
  // The style classes add up as the window narrows. Class 4 carries all four names, so rules
  // written for a wider limit still apply in the narrowest window.
  EXPECT_EQ(width_class_style_classes(4),
            (std::vector<std::string_view>{"max-1190", "max-1050", "max-960", "max-680"}));
  EXPECT_EQ(width_class_tab_width(3), 180);
  struct Case {
    int width;
    double factor;
    std::optional<int> user;
    std::optional<int> limit;
    int expected;
  };
  // A factor of 2 doubles 262 to 524, but 0.8 leaves it at 262, so a factor below 1 does not
  // shrink the pane. A user width of 900 is not taken as it stands: it ends at 700 with a limit of
  // 1000, and at 180 with a limit of 400. No row goes below 180.
  const Case cases[] = {
      {1300, 1.0, {}, {}, 262}, {900, 1.0, {}, {}, 180},   {1190, 1.0, {}, {}, 235},
      {1300, 2.0, {}, {}, 524}, {1300, 0.8, {}, {}, 262},   {1300, 1.0, 900, 1000, 700},
      {1300, 1.0, 900, 400, 180}, {700, 1.0, {}, {}, 180},
  };
  for (const Case& c : cases)
    EXPECT_EQ(details_pane_default_width(c.width, c.factor, c.user, c.limit), c.expected) << c.width << " " << c.factor;
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The answer has three values: 0 for no subfolders, 1 for some and 2 for unknown, as with a folder
// that can't be read.
TEST(PaneFolders, SubfolderCheckOnRealFolders) {
  test::TempFolder dir;
  const auto p = [&](const char* name) { return (dir.path() / name).string(); };
  dir.mkdir("empty");
  dir.mkdir("with/sub");
  dir.mkdir("hidden/.secret");
  dir.mkdir("linked");
  dir.mkdir("files");
  std::filesystem::create_symlink(dir.path() / "with", dir.path() / "linked" / "to-folder");
  // One more than 5,000 plain files and no folder at all, so the answer 1 can only come from the
  // limit on how many entries are examined.
  for (int i = 0; i < 5001; ++i) dir.write("files/f" + std::to_string(i));
  EXPECT_EQ(has_subfolders(p("empty"), false), 0);
  EXPECT_EQ(has_subfolders(p("with"), false), 1);
  EXPECT_EQ(has_subfolders(p("hidden"), false), 0) << "a hidden folder only counts while hidden items show";
  EXPECT_EQ(has_subfolders(p("hidden"), true), 1);
  EXPECT_EQ(has_subfolders(p("linked"), false), 1) << "links are followed";
  EXPECT_EQ(has_subfolders(p("files"), false), 1) << "past 5,000 entries the answer is yes";
  EXPECT_EQ(has_subfolders(p("missing"), false), 2);
  // The flags keep the order and number of the input, and a place without a path still gets an
  // entry, 2, so each flag can be matched to its row by position.
  EXPECT_EQ(subfolder_flags({p("empty"), std::nullopt, p("with")}, false), (std::vector<std::uint8_t>{0, 2, 1}));
}

TEST(PaneFolders, ChildRowsAreSortedWithoutCaseAndCapped) {
  std::vector<ChildRow> rows;
  // "Alpha" and "alpha" are equal without case, so they must stay in the order given here. The
  // accented name is not treated as an A and sorts after "gamma".
  for (const char* name : {"beta", "Alpha", "alpha", "Ärger", "gamma"}) rows.push_back(ChildRow{name, name, 2});
  EXPECT_FALSE(sort_and_cap_child_rows(rows));
  std::vector<std::string> names;
  for (const ChildRow& row : rows) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "beta", "gamma", "Ärger"})) << "equal keys keep their order";
  std::vector<ChildRow> many(1001, ChildRow{"x", "x", 2});
  // The return value tells whether rows were cut off: false for the five names above, true here,
  // where the vector is shortened in place.
  EXPECT_TRUE(sort_and_cap_child_rows(many));
  EXPECT_EQ(many.size(), kMaxChildRows);
  std::vector<Entry> entries(3);
  entries[0].name = "dir";
  entries[0].is_dir = true;
  entries[0].uri = "file:///t/dir";
  entries[1].name = ".hid";
  entries[1].is_dir = true;
  entries[2].name = "file";
  // Plain files never become rows, and the hidden folder only does when hidden items are shown. A
  // new row starts with 2, meaning that its subfolders have not been determined.
  EXPECT_EQ(child_rows_of(entries, false), (std::vector<ChildRow>{{"dir", "file:///t/dir", 2}}));
  EXPECT_EQ(child_rows_of(entries, true).size(), 2u);
}

}  // namespace
}  // namespace tw
