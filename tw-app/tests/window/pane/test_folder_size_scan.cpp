// Folder size scans in a real window: the selected folder is counted (checked against du and
// find), files and pages are refused with their toasts, the strip shows progress and the end,
// and the result is given again when the folder is listed anew.
#include <chrono>
#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/properties/size_scan_strip.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_size_scan/folder_size_scan.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/unavailable/unavailable_reason.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/location/previous_version.hpp"

namespace tw {
namespace {

// Runs folder size scans through the window's actions and reads the outcome back from the pane's
// rows, the strip's label and the store behind stored_folder_size. The scanning tests build a
// small tree under folder_, open a window on it and wait for the listing before they start a
// count. Where rows are selected in code, update_size_scan_actions follows, so that the action's
// state matches the selection before it is read or activated. A scan reports back through the main
// loop, so results are awaited with wait_until. The remaining tests start no scan: they check the
// reasons given for unavailable actions, the folders an archive may be written to, and the strip's
// texts.
class SizeScan : public PaneWindowTest {
 protected:
  static std::optional<FolderSizeResult> size_of(FolderPane& pane, const std::string& name) {
    // Takes the first row with this name. An empty answer means either that no row has the name or
    // that its row holds no size, so a test that expects no size must first know that the row is
    // listed.
    for (guint i = 0; i < pane.item_count(); ++i)
      if (TwFileItem* item = pane.model().item(i); item != nullptr && file_item::entry(item).entry.name == name)
        return file_item::folder_size(item);
    return std::nullopt;
  }
  static std::string strip_text(BrowserWindow& w) {
    // The label owns the text it returns; the std::string copy stays valid when the strip changes
    // its text later.
    return gtk_label_get_text(SizeScanStrip::text(w.built().size_scan_strip));
  }
};

TEST_F(SizeScan, TheSelectedFolderIsCountedAndKeptForTheNextListing) {
  const fs::path root = folder_ / "root", music = root / "Music";
  fs::create_directories(music / "albums");
  std::ofstream(music / "a.mp3") << std::string(5000, 'a');
  std::ofstream(music / "albums" / "b.mp3") << std::string(12345, 'b');
  std::ofstream(root / "loose.txt") << "loose";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_EQ(w.navigate_to(uri_of(root)), std::nullopt);
  // Two rows are expected: Music and loose.txt. The address alone would not show that both rows
  // are there to be selected.
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(root) && pane.item_count() == 2; }));

  pane.select_uris({uri_of(root / "loose.txt")});
  update_size_scan_actions(w);
  EXPECT_FALSE(describe_all(window).at("calculate-folder-size").enabled) << "only a file is selected";
  // This variant of the action takes its target as an address, so the selection plays no part: a
  // page address is refused with a toast.
  activate(window, "calculate-folder-size-of", g_variant_new_string("tw:pc"));
  EXPECT_EQ(w.last_toast(), "Select a folder or share to calculate its size.");

  // A mixed selection is enough to enable the action. The file is passed over, which is why the
  // end text below says 1 complete and not 2.
  pane.select_uris({uri_of(root / "loose.txt"), uri_of(music)});
  update_size_scan_actions(w);
  ASSERT_TRUE(describe_all(window).at("calculate-folder-size").enabled);
  activate(window, "calculate-folder-size");
  ASSERT_TRUE(wait_until([&] { return strip_text(w).starts_with("Size scan finished"); }, 20000));
  EXPECT_EQ(strip_text(w), "Size scan finished · 1 complete · Logical bytes; recalculate after changes");
  EXPECT_STREQ(gtk_button_get_label(SizeScanStrip::button(w.built().size_scan_strip)), "Dismiss");
  auto record = size_of(pane, "Music");
  // The variant is checked before std::get, which would throw on another alternative; the test on
  // record comes first because an empty optional must not be dereferenced.
  ASSERT_TRUE(record && std::holds_alternative<SizeMeasurement>(*record));
  // A reference into record, which therefore has to stay unchanged while counted is in use.
  const auto& counted = std::get<SizeMeasurement>(*record);
  EXPECT_EQ(counted.outcome, ScanOutcome::Complete);
  // The two files hold 5000 + 12345 = 17345 bytes, but the expected value comes from du, so
  // whatever du adds for the directories themselves must be in the count as well.
  EXPECT_EQ(counted.logical_bytes, number_from_command("du -s --apparent-size -B1 '" + music.string() + "'"));
  // The answer is 2, a.mp3 and albums/b.mp3: a count that did not go down into subfolders would
  // give 1.
  EXPECT_EQ(counted.files, number_from_command("find '" + music.string() + "' -type f | wc -l"));
  EXPECT_FALSE(size_of(pane, "loose.txt")) << "files are not counted";

  // The action that cancels a running scan also serves the Dismiss button once the scan has ended.
  activate(window, "cancel-size-scan");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(w.built().size_scan_strip))) << "Dismiss hides the strip";

  // A new listing of the folder gives the result again.
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(folder_); }));
  ASSERT_EQ(w.navigate_to(uri_of(root)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(root) && pane.item_count() == 2; }));
  // The whole result is compared with the copy taken before leaving the folder. It is awaited
  // because it may reach the row after the row itself is listed.
  EXPECT_TRUE(wait_until([&] { return size_of(pane, "Music") == record; }));
}

// A count cancelled while it runs leaves no result for the folder: not the one from before the
// scan, neither in the folder's row nor for its next listing.
TEST_F(SizeScan, ACancelledCountLeavesTheFolderWithoutAResult) {
  const fs::path root = folder_ / "root", many = root / "Many";
  fs::create_directories(many);
  // Three thousand files give the second count enough work to be still running when the cancel
  // arrives.
  for (int i = 0; i < 3000; ++i) std::ofstream(many / ("f" + std::to_string(i))) << "x";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_EQ(w.navigate_to(uri_of(root)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(root) && pane.item_count() == 1; }));
  pane.select_uris({uri_of(many)});
  update_size_scan_actions(w);
  activate(window, "calculate-folder-size");
  ASSERT_TRUE(wait_until([&] { return strip_text(w).starts_with("Size scan finished"); }, 20000));
  // Without a stored result at this point, the later check that none is kept would pass without
  // proving anything.
  ASSERT_TRUE(stored_folder_size(w, uri_of(many))) << "counted once";

  // Counted again and cancelled while the count runs.
  activate(window, "calculate-folder-size");
  // Shows that the cancel below meets a running count; on a finished one the same action would
  // only dismiss the strip.
  ASSERT_TRUE(folder_size_scan_running(w));
  activate(window, "cancel-size-scan");
  // The scan may end some time after the cancel is asked for, so the text, the store and the row
  // are read only once it has stopped.
  ASSERT_TRUE(wait_until([&] { return !folder_size_scan_running(w); }, 20000));
  EXPECT_EQ(strip_text(w), size_scan_finished_text(SizeScanCancelled{}));
  EXPECT_FALSE(stored_folder_size(w, uri_of(many))) << "the result from before is not kept";
  EXPECT_FALSE(size_of(pane, "Many")) << "the row shows no size, and no \"Scanning\u2026\"";
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(folder_); }));
  ASSERT_EQ(w.navigate_to(uri_of(root)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(root) && pane.item_count() == 1; }));
  // The condition never holds, so this waits its full time. A result can arrive after its row is
  // listed, and an immediate check could miss one that comes late.
  testing::wait_for([] { return false; }, 200);
  EXPECT_FALSE(size_of(pane, "Many")) << "a new listing gives no result";
}

// A measured folder shows its size on the split view's other side too, after that side lists
// the folder again because the folder changed.
TEST_F(SizeScan, TheOtherSideOfASplitViewKeepsAMeasuredSize) {
  const fs::path root = folder_ / "split-root", music = root / "Music";
  fs::create_directories(music);
  std::ofstream(music / "a.mp3") << std::string(5000, 'a');
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_EQ(w.navigate_to(uri_of(root)), std::nullopt);
  FolderPane& first = FolderPane::of(active_pane(w));
  ASSERT_TRUE(wait_until([&] { return first.listed_address() == uri_of(root) && first.item_count() == 1; }));
  first.select_uris({uri_of(music)});
  update_size_scan_actions(w);
  activate(window, "calculate-folder-size");
  ASSERT_TRUE(wait_until([&] { return strip_text(w).starts_with("Size scan finished"); }, 20000));
  const auto record = size_of(first, "Music");
  ASSERT_TRUE(record);

  activate(window, "split-view");
  ASSERT_TRUE(wait_until([&] { return w.panes().size() == 2; }));
  // With the Start side active, other_side_pane gives the opposite pane, whose row is watched from
  // here on.
  ASSERT_TRUE(activate_split_side(w, PaneSide::Start));
  TwFolderPane* other = other_side_pane(w);
  ASSERT_NE(other, nullptr);
  FolderPane& side = FolderPane::of(other);
  ASSERT_TRUE(wait_until([&] { return side.listed_address() == uri_of(root) && side.item_count() == 1; }));
  // The folder changes: the other side lists it again and its row is made anew.
  TwFileItem* old_row = side.model().item(0);
  // Moving the modification time back 30 hours changes the folder without touching its contents,
  // so the measured size still holds and can be compared with the earlier record.
  fs::last_write_time(music, fs::last_write_time(music) - std::chrono::hours(30));
  // The count is tested first so that a list that is empty for a moment is not taken for a new
  // row. The old pointer is only compared, never followed.
  ASSERT_TRUE(wait_until([&] { return side.item_count() == 1 && side.model().item(0) != old_row; }, 10000))
      << "the other side never listed the folder again";
  EXPECT_TRUE(wait_until([&] { return size_of(side, "Music") == record; }));
}

// A window that closes while it counts stops the scan, even while something still holds it:
// the folder after the one being counted is never counted.
TEST_F(SizeScan, ClosingTheWindowStopsItsScan) {
  const fs::path root = folder_ / "root";
  for (const char* name : {"A", "B"}) {
    fs::create_directories(root / name);
    std::ofstream(root / name / "file") << "x";
  }
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  ASSERT_EQ(w.navigate_to(uri_of(root)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(root) && pane.item_count() == 2; }));
  w.present_restored();
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  // Keeps the window, and with it w, usable for the checks after the close; the unref at the end
  // gives this reference back.
  g_object_ref(window);
  // Started and closed in one turn of the main loop, before the first folder's count is back.
  g_action_group_activate_action(G_ACTION_GROUP(window), "calculate-folder-sizes", nullptr);
  // Holds right after the activation, with no wait between, so the scan is under way when the
  // window closes.
  ASSERT_TRUE(folder_size_scan_running(w)) << w.last_toast();
  gtk_window_close(GTK_WINDOW(window));
  ASSERT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_TRUE(wait_until([&] { return !folder_size_scan_running(w); }, 20000));
  // Only both results together are a failure. The count that was running at the close may still be
  // stored or not, but the scan must not go on to the other folder.
  EXPECT_FALSE(stored_folder_size(w, uri_of(root / "A")) && stored_folder_size(w, uri_of(root / "B")))
      << "the scan went on in the closed window";
  g_object_unref(window);
}

TEST_F(SizeScan, UnavailableCommandsSayWhy) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  // Nothing below selects a row, so the test does not wait for the listing.
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  EXPECT_EQ(unavailable_reason(w, WindowAction::CalculateFolderSize), std::optional<std::string>("Select a folder first."));
  // The plural action needs no selection, unlike the singular one above it.
  EXPECT_EQ(unavailable_reason(w, WindowAction::CalculateFolderSizes), std::nullopt);
  EXPECT_EQ(unavailable_reason(w, WindowAction::Properties), std::optional<std::string>("Select exactly one item."));
  EXPECT_EQ(unavailable_reason(w, WindowAction::NewTab), std::nullopt) << "an action outside every list";
  // The file commands answer for their groups with their own words, nothing included.
  for (auto [action, command] : {std::pair{WindowAction::Paste, FileCommand::Paste},
                                 std::pair{WindowAction::BulkRename, FileCommand::Rename},
                                 std::pair{WindowAction::NewTextDocument, FileCommand::New},
                                 std::pair{WindowAction::CancelOperation, FileCommand::CancelOperation}})
    EXPECT_EQ(unavailable_reason(w, action), FileCommandState::refusal_message(command_context(w), command))
        << window_action_name(action);
  EXPECT_TRUE(unavailable_reason(w, WindowAction::Paste).has_value()) << "nothing to paste says so";
  EXPECT_EQ(unavailable_reason(w, WindowAction::NewTextDocument), std::nullopt) << "a writable folder takes new items";
  // The archive actions give their own sentence when they have one.
  EXPECT_EQ(unavailable_reason(w, WindowAction::ExtractAll), std::optional<std::string>("Select one ZIP archive."));
  EXPECT_EQ(unavailable_reason(w, WindowAction::CompressToZip),
            std::optional<std::string>("Select the items to compress."));
  EXPECT_FALSE(g_action_get_enabled(G_ACTION(w.simple_action(WindowAction::CompressTo7z))));
  // A guard made without a versions service still refuses addresses inside an archive and pages,
  // and accepts an ordinary folder.
  const auto guard = PreviousVersions::write_guard(nullptr);
  EXPECT_FALSE(destination_accepts_files("tw-zip:file:///a.zip!/", *guard));
  EXPECT_FALSE(destination_accepts_files("tw:pc", *guard));
  EXPECT_TRUE(destination_accepts_files(uri_of(folder_), *guard));
  // Nothing is selected here either, yet the sentence for Properties differs from the one above:
  // on a page, the page's own reason goes before the number of selected items.
  ASSERT_EQ(w.navigate_to("tw:pc"), std::nullopt);
  EXPECT_EQ(unavailable_reason(w, WindowAction::Properties),
            std::optional<std::string>("Pages such as This PC have no properties."));
}

// The archive actions offer a folder only where the job's write guard would let it write: a
// snapshot source reached through a link or as the administrator's address is still refused.
TEST_F(SizeScan, AnArchiveDestinationIsJudgedByTheWriteGuard) {
  const fs::path keep = folder_ / "keep", live = folder_ / "live";
  fs::create_directories(keep / "sub");
  fs::create_directories(live);
  // alias/sub and keep/sub are the same directory under two paths, so a comparison of path text
  // alone would miss the first.
  fs::create_symlink(keep, folder_ / "alias");
  const fs::path state = folder_ / "state";
  fs::create_directories(state);
  // The stream is a temporary that is closed at the end of this statement, so the file is complete
  // before VersionsService is given its folder.
  std::ofstream(state / "snapshot-sources.json")
      << R"([{"live":")" << live.string() << R"(","snapshots":")" << keep.string() << R"(","layout":"direct"}])";
  // Declared before the guard made from it, and so destroyed after it.
  VersionsService versions(state);
  const auto guard = PreviousVersions::write_guard(&versions);
  // Being named in the configuration does not refuse a folder: live is accepted and only the
  // snapshots side is not. The .snapshot address is refused although the configuration does not
  // list it.
  const struct {
    std::string address;
    bool accepts;
  } cases[] = {
      {uri_of(live), true},
      {uri_of(keep / "sub"), false},
      {uri_of(folder_ / "alias" / "sub"), false},
      {"admin://" + (keep / "sub").string(), false},
      {"onedrive://me/Documents", false},
      {"smb://nas/", false},
      {"smb://nas/share/.snapshot/daily", false},
  };
  for (const auto& c : cases) EXPECT_EQ(destination_accepts_files(c.address, *guard), c.accepts) << c.address;
}

TEST(SizeScanTexts, ProgressAndEndTexts) {
  SizeCount count;
  count.size = 2048;
  count.files = 1536;
  // The index counts from 0 and is shown from 1, so 1 of 10 reads 2/10. The formatted size in the
  // middle is left unchecked.
  const std::string progress = size_scan_progress_text(1, 10, "Music", count, false);
  EXPECT_TRUE(progress.starts_with("Scanning folder size · 2/10 · Music · ")) << progress;
  EXPECT_TRUE(progress.ends_with(" files")) << progress;
  // The digit grouping depends on the number style in use, so the expected text is built with the
  // same function instead of a fixed spelling of 1536.
  EXPECT_NE(progress.find(" · " + group_digits(number_style(), 1536) + " files"), std::string::npos) << progress;
  EXPECT_TRUE(size_scan_progress_text(0, 1, "x", count, true).starts_with("Cancelling… 1/1 · x · "));
  // The partial/unavailable part appears because its count is 1; the scan in the first test, with
  // nothing partial, ends without that part.
  EXPECT_EQ(size_scan_finished_text(SizeScanFinished{2, 1}),
            "Size scan finished · 2 complete · 1 partial/unavailable · Logical bytes; recalculate after changes");
  EXPECT_EQ(size_scan_finished_text(SizeScanCancelled{}), "Size scan cancelled · Logical bytes; recalculate after changes");
}

}  // namespace
}  // namespace tw
