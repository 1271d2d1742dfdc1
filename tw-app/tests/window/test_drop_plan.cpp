// What a drop on a folder, the Recycle Bin or the tab strip does once its items are known.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/file_drop/drop_plan.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-core/archive/copy_out/copy_out.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

TEST(DropChecks, SharesAndServersAreRefusedWithTheOperationsOwnSentence) {
  // The share itself is no item: the refusal carries the sentence of the file operations.
  auto share = check_dropped_items({"file:///a", "smb://nas/media"});
  ASSERT_FALSE(share);
  EXPECT_EQ(share.error().reason, DropRefusal::Location);
  EXPECT_NE(drop_refusal_text(share.error()).find("Open the network share first"), std::string::npos)
      << drop_refusal_text(share.error());
  // Items are compared once normalised: the scheme's case does not make a second item.
  auto items = check_dropped_items({"FILE:///a", "smb://nas/media/b", "file:///a"});
  ASSERT_TRUE(items);
  // Three addresses give two items: the first and third are equal once normalised, and the order
  // of first appearance stays.
  EXPECT_EQ(*items, (V{"file:///a", "smb://nas/media/b"}));
}

TEST(DropChecks, PinsTakeUpTo200LocalOrShareItemsButNoArchiveCopies) {
  // An address below the folder of archive copies. The test creates no file there.
  const std::string copies = "file://" + zip_copies_dir() + "/copy-1/a.txt";
  struct Case {
    V uris;
    std::expected<V, DropRefusal> want;
  } cases[] = {
      {{}, std::unexpected(DropRefusal::PinCount)},
      {V(201, "file:///a"), std::unexpected(DropRefusal::PinCount)},
      {V(200, "file:///a"), V{"file:///a"}},
      {{"file:///a", "sftp://host/b"}, std::unexpected(DropRefusal::PinNotLocal)},
      {{"smb://nas"}, std::unexpected(DropRefusal::PinNotLocal)},
      {{"file:///a", copies}, std::unexpected(DropRefusal::PinNotLocal)},
      {{"file:///a", "smb://nas/media", "file:///a"}, V{"file:///a", "smb://nas/media"}},
  };
  for (const Case& c : cases) EXPECT_EQ(check_pin_items(c.uris), c.want) << c.uris.size();
  EXPECT_EQ(drop_refusal_text(DropRefusal::PinCount), "Drop between 1 and 200 files or folders.");
  EXPECT_EQ(drop_refusal_text(DropRefusal::PinNotLocal), "Drop up to 200 local files or connected network items.");
}

TEST(DropChecks, FoldersAreComparedWithOneTrailingSlashLeftOut) {
  struct Case {
    V items;
    const char* destination;
    bool all_in;
    V elsewhere;
  } cases[] = {
      {{}, "file:///d", true, {}},
      {{"file:///d/a", "file:///d/b/"}, "file:///d/", true, {}},
      {{"file:///d/a", "file:///e/b"}, "file:///d", false, {"file:///e/b"}},
      {{"file:///d/x/a"}, "file:///d", false, {"file:///d/x/a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    EXPECT_EQ(all_in_destination(c.items, c.destination), c.all_in);
    EXPECT_EQ(without_items_in_destination(c.items, c.destination), c.elsewhere);
  }
  // The bin is its root address with two or three slashes. Anything after that, even a fourth
  // slash, makes it a folder, and so does the same text inside a file address.
  for (const char* bin : {"trash://", "trash:///"})
    EXPECT_EQ(destination_of_address(bin).kind, DropDestination::Kind::RecycleBin) << bin;
  for (const char* folder : {"trash:///a", "trash:////", "file:///trash://"})
    EXPECT_EQ(destination_of_address(folder).kind, DropDestination::Kind::Folder) << folder;
}

class DropPlans : public WindowFixture {
 protected:
  // Builds the context and returns its new window once it is presented. The check is an EXPECT
  // because gtest's ASSERT macros return without a value, which a function returning a reference
  // cannot do.
  BrowserWindow& open() {
    AppContext& context = build();
    BrowserWindow& w = BrowserWindow::of(context.new_window(app_, std::nullopt));
    EXPECT_TRUE(testing::present_and_wait(GTK_WIDGET(w.widget())));
    return w;
  }
  // Sorted, because a directory is listed in no particular order and the tests compare whole
  // lists.
  static V names(const fs::path& folder) {
    V out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::ranges::sort(out);
    return out;
  }
  // True at once when nothing is running, so callers that expect an operation first wait for its
  // visible effect and then for this.
  static bool settled(BrowserWindow& w) {
    return testing::wait_for([&] { return !w.file_operations_running(); }, 20000);
  }
};

// Each refusal of a drop on a folder, with nothing changed on disk.
TEST_F(DropPlans, RefusedFolderDropsSayWhyAndChangeNothing) {
  const fs::path d = folder_ / "d";
  fs::create_directories(d / "sub");
  std::ofstream(d / "a.txt") << "a";
  const std::string copies = "file://" + zip_copies_dir() + "/copy-1/a.txt";
  BrowserWindow& w = open();
  struct Case {
    V items;
    std::string destination;
    DropActionCode code;
    std::string text;
  } cases[] = {
      {{uri_of(d)}, uri_of(d) + "/", DropActionCode::Copy, "A folder cannot be copied into itself."},
      {{uri_of(d / "sub") + "/"}, uri_of(d / "sub"), DropActionCode::Move, "A folder cannot be copied into itself."},
      {{"trash:///x", uri_of(d / "a.txt")}, uri_of(d / "sub"), DropActionCode::Copy,
       "Drag items out of the Recycle Bin on their own."},
      {{copies}, uri_of(d / "sub"), DropActionCode::Link,
       "Items from an archive cannot be linked. Copy or move them instead."},
      {{"https://example.com/a"}, uri_of(d / "sub"), DropActionCode::Copy,
       "Drop files or folders, rather than links or text."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Emptied before each case so that an earlier toast cannot pass for this one: the first two
    // cases expect the same sentence.
    w.show_toast("");
    EXPECT_FALSE(perform_drop(w, c.items, destination_of_address(c.destination), c.code));
    EXPECT_EQ(w.last_toast(), c.text);
    EXPECT_FALSE(w.file_operations_running());
  }
  // The bin refuses its own items and whole drives.
  EXPECT_FALSE(perform_drop(w, {"trash:///x"}, destination_of_address("trash:///"), DropActionCode::Move));
  EXPECT_EQ(w.last_toast(), "These items are in the Recycle Bin already.");
  // The drive's root refuses the whole drop, so a.txt beside it stays where it is, as the listing
  // below confirms.
  EXPECT_FALSE(perform_drop(w, {uri_of(d / "a.txt"), "file:///"}, destination_of_address("trash://"),
                            DropActionCode::Move));
  EXPECT_EQ(w.last_toast(), "A drive cannot be moved to the Recycle Bin.");
  EXPECT_FALSE(perform_drop(w, {uri_of(d / "a.txt")}, DropDestination{DropDestination::Kind::Folder, {}, {}},
                            DropActionCode::Copy));
  EXPECT_EQ(w.last_toast(), "Open a writable destination folder before dropping files.");
  // One look at the disk after all the refusals covers every one of them: a single copy, link or
  // move would change these lists.
  EXPECT_EQ(names(d), (V{"a.txt", "sub"}));
  EXPECT_EQ(names(d / "sub"), V{});
}

// Copying into the items' own folder duplicates them; moving there does nothing, and a mix
// moves only the items from elsewhere.
TEST_F(DropPlans, CopiesAndMovesIntoTheItemsOwnFolder) {
  const fs::path d = folder_ / "d", e = folder_ / "e";
  fs::create_directories(d);
  fs::create_directories(e);
  std::ofstream(d / "a.txt") << "a";
  std::ofstream(e / "b.txt") << "b";
  BrowserWindow& w = open();

  // Returns true, since a move to where the item already lies is no refusal, yet no operation
  // starts.
  EXPECT_TRUE(perform_drop(w, {uri_of(d / "a.txt")}, destination_of_address(uri_of(d)), DropActionCode::Move));
  EXPECT_FALSE(w.file_operations_running()) << "nothing to move";
  EXPECT_EQ(names(d), V{"a.txt"});

  EXPECT_TRUE(perform_drop(w, {uri_of(d / "a.txt")}, destination_of_address(uri_of(d) + "/"), DropActionCode::Copy));
  // The duplicate's name is the program's choice, so the test counts two files and then compares
  // their contents. The name can show up before the copy is complete, hence the second wait.
  ASSERT_TRUE(testing::wait_for([&] { return names(d).size() == 2; }, 20000));
  ASSERT_TRUE(settled(w));
  for (const std::string& name : names(d)) {
    std::ifstream in(d / name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a") << name;
  }

  // Taken from disk because it holds the duplicate's name, which the test does not know.
  const V before = names(d);
  EXPECT_TRUE(perform_drop(w, {uri_of(d / "a.txt"), uri_of(e / "b.txt")}, destination_of_address(uri_of(d)),
                           DropActionCode::Move));
  // b.txt leaving its old folder shows that the mixed drop moved it. a.txt lay in the destination
  // already and is left out, so no further duplicate of it appears in the list.
  ASSERT_TRUE(testing::wait_for([&] { return !fs::exists(e / "b.txt"); }, 20000));
  ASSERT_TRUE(settled(w));
  V want = before;
  want.push_back("b.txt");
  // names() returns a sorted list, so the expected one has to be sorted again after the addition.
  std::ranges::sort(want);
  EXPECT_EQ(names(d), want);
}

// Items of the Recycle Bin dropped on a folder go back out of the bin into that folder, not to
// where they came from.
TEST_F(DropPlans, RecycleBinItemsDroppedOnAFolderAreRestoredThere) {
  // The file starts in the home folder, away from the destination, so that a restore to its origin
  // could be told from a restore into the target.
  const fs::path from = fs::path(g_get_home_dir()) / "drop-restore", into = folder_ / "into";
  fs::create_directories(from);
  fs::create_directories(into);
  std::ofstream(from / "kept.txt") << "kept";
  Ref<GFile> file = adopt(g_file_new_for_path((from / "kept.txt").c_str()));
  ASSERT_TRUE(g_file_trash(file.get(), nullptr, nullptr));
  // The bin's own address of the item, once GVfs's trash back end has seen it arrive.
  std::string item;
  Ref<GFile> bin = adopt(g_file_new_for_uri("trash:///"));
  // Tried repeatedly until the bin lists the file. The match is on the original path, as the bin
  // may give an item another name and may hold others of the same name. A bin that cannot be
  // listed yet counts as not found, so the wait goes on.
  const auto find_item = [&] {
    GFileEnumerator* list = g_file_enumerate_children(bin.get(), "standard::name,trash::orig-path",
                                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (list == nullptr) return false;
    while (GFileInfo* info = g_file_enumerator_next_file(list, nullptr, nullptr)) {
      const char* orig = g_file_info_get_attribute_byte_string(info, "trash::orig-path");
      if (orig != nullptr && fs::path(orig) == from / "kept.txt") {
        // The child's address is built from the bin's own name for the item, which is the form
        // perform_drop is given below.
        Ref<GFile> child = adopt(g_file_get_child(bin.get(), g_file_info_get_name(info)));
        GLibPtr<char> uri{g_file_get_uri(child.get())};
        item = uri.get();
      }
      // Each info returned by the enumerator belongs to the caller.
      g_object_unref(info);
    }
    g_object_unref(list);
    return !item.empty();
  };
  ASSERT_TRUE(testing::wait_for(find_item, 10000));
  BrowserWindow& w = open();
  // The code says Copy, yet the item is restored: it goes to the target folder, and the check
  // below finds nothing back at its origin.
  EXPECT_TRUE(perform_drop(w, {item}, destination_of_address(uri_of(into)), DropActionCode::Copy));
  ASSERT_TRUE(testing::wait_for([&] { return fs::exists(into / "kept.txt"); }, 20000));
  ASSERT_TRUE(settled(w));
  EXPECT_FALSE(fs::exists(from / "kept.txt"));
  // This folder lies in the home folder rather than in folder_, so the test removes it itself.
  fs::remove_all(from);
}

// An open popover or a window transient for this one blocks drops as a dialog does.
TEST_F(DropPlans, AnOpenPopoverBlocksDrops) {
  BrowserWindow& w = open();
  // The starting point: without it, the block seen later might come from something other than the
  // popover.
  ASSERT_EQ(drop_blocked_by_dialog(w), DropRefusal::None);
  GtkWidget* popover = gtk_popover_new();
  gtk_popover_set_child(GTK_POPOVER(popover), gtk_label_new("open"));
  gtk_widget_set_parent(popover, GTK_WIDGET(w.parts().address_bar));
  gtk_popover_popup(GTK_POPOVER(popover));
  // popup() only asks for the popover, so the check waits until it is mapped.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(popover); }, 5000));
  EXPECT_EQ(drop_blocked_by_dialog(w), DropRefusal::DialogOpen);
  EXPECT_FALSE(drop_if_unblocked(w, {uri_of(folder_)}, destination_of_address("file:///"), DropActionCode::Copy));
  EXPECT_EQ(w.last_toast(), "Close the dialog and finish the current operation before dropping files.");
  gtk_popover_popdown(GTK_POPOVER(popover));
  ASSERT_TRUE(testing::wait_for([&] { return !gtk_widget_get_mapped(popover); }, 5000));
  // The block follows what is open at the moment and lifts once the popover is gone.
  EXPECT_EQ(drop_blocked_by_dialog(w), DropRefusal::None);
  // A popover attached with gtk_widget_set_parent has to be detached by hand before its parent is
  // destroyed.
  gtk_widget_unparent(popover);
}

// A position in Quick access pins the dropped folders there, in front of the pin it names; a
// second pin drop while one is under way is ignored without a word.
TEST_F(DropPlans, PinPositionsPinTheDroppedFoldersOneDropAtATime) {
  const fs::path home = g_get_home_dir();
  for (const char* name : {"pin-1", "pin-2", "pin-3"}) fs::create_directories(home / name);
  AppContext& context = build();
  BrowserWindow& w = BrowserWindow::of(context.new_window(app_, std::nullopt));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(w.widget())));
  // Builds a destination in Quick access: the last field is the address of the pin to go in front
  // of, and nullopt names none.
  auto pin_at = [](std::optional<std::string> before) {
    return DropDestination{DropDestination::Kind::QuickAccessPin, {}, std::nullopt, std::move(before)};
  };
  // Reads the settings anew on each call, so a wait that uses it sees a pin as soon as it is
  // stored.
  auto order = [&] { return context.settings()->copy_data().quick_order; };
  auto has = [&](const std::string& uri) {
    const auto now = order();
    return std::ranges::find(now, uri) != now.end();
  };

  EXPECT_FALSE(perform_drop(w, V(201, uri_of(home / "pin-1")), pin_at(std::nullopt), DropActionCode::Copy));
  EXPECT_EQ(w.last_toast(), "Drop between 1 and 200 files or folders.");
  EXPECT_FALSE(perform_drop(w, {"sftp://host/srv"}, pin_at(std::nullopt), DropActionCode::Copy));
  EXPECT_EQ(w.last_toast(), "Drop up to 200 local files or connected network items.");

  // Set by hand to stand for a pin drop under way. The drop below then returns true, as one that
  // was dealt with, but shows no toast and pins nothing.
  set_pin_in_progress(w, true);
  w.show_toast("");
  EXPECT_TRUE(perform_drop(w, {uri_of(home / "pin-1")}, pin_at(std::nullopt), DropActionCode::Copy));
  EXPECT_EQ(w.last_toast(), "");
  set_pin_in_progress(w, false);
  EXPECT_FALSE(has(uri_of(home / "pin-1")));

  EXPECT_TRUE(perform_drop(w, {uri_of(home / "pin-1"), uri_of(home / "pin-2")}, pin_at(std::nullopt),
                           DropActionCode::Move));
  // Both conditions are needed: the flag is also down before a drop has begun, and the pin can be
  // stored while the flag is still up.
  ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(w) && has(uri_of(home / "pin-2")); }, 10000));
  EXPECT_TRUE(perform_drop(w, {uri_of(home / "pin-3")}, pin_at(uri_of(home / "pin-1")), DropActionCode::Copy));
  ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(w) && has(uri_of(home / "pin-3")); }, 10000));
  // One copy is used for all the lookups, so that the iterators belong to the same list and can be
  // compared.
  const auto now = order();
  const auto one = std::ranges::find(now, uri_of(home / "pin-1"));
  EXPECT_EQ(std::ranges::find(now, uri_of(home / "pin-3")) + 1, one);
  // With the line above this fixes the order pin-3, pin-1, pin-2: the third went directly in front
  // of the pin it named, and the first two kept the order of their drop.
  EXPECT_EQ(std::ranges::find(now, uri_of(home / "pin-2")), one + 1);
}

// A sidebar drive is mounted before the drop: a drive that cannot be mounted says so and drops
// nothing; a destination of another kind drops at once.
TEST_F(DropPlans, ADriveThatCannotBeMountedTakesNoDrop) {
  const fs::path d = folder_ / "d";
  fs::create_directories(d / "sub");
  std::ofstream(d / "a.txt") << "a";
  BrowserWindow& w = open();
  const DropDestination drive{DropDestination::Kind::SidebarPlace, "no-such-volume"};
  // perform_drop does not mount anything: given a drive that is not mounted, it refuses as it does
  // for a missing folder. Mounting is left to mount_then_drop_task.
  EXPECT_FALSE(perform_drop(w, {uri_of(d / "a.txt")}, drive, DropActionCode::Copy));
  EXPECT_EQ(w.last_toast(), "Open a writable destination folder before dropping files.");

  mount_then_drop_task(w, {uri_of(d / "a.txt")}, drive, DropActionCode::Copy);
  GtkWindow* alert = nullptr;
  // The assignment inside the condition keeps the alert that was found, so that it can be closed
  // afterwards.
  ASSERT_TRUE(testing::wait_for([&] { return (alert = testing::alert_saying("Could not mount device")) != nullptr; }, 10000));
  gtk_window_destroy(alert);
  EXPECT_FALSE(w.file_operations_running());
  EXPECT_EQ(names(d / "sub"), V{});

  // A folder needs no mount, so the same call goes straight on to the drop and the copy arrives.
  mount_then_drop_task(w, {uri_of(d / "a.txt")}, destination_of_address(uri_of(d / "sub")), DropActionCode::Copy);
  ASSERT_TRUE(testing::wait_for([&] { return fs::exists(d / "sub" / "a.txt"); }, 20000));
  EXPECT_TRUE(settled(w));
}

}  // namespace
}  // namespace tw
