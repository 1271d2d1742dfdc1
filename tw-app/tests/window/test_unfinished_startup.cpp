// Transfers an earlier run left unfinished are asked about over the window at start: a copy
// resumes with only its unsettled items, a move can be forgotten, and one with nothing left is
// released without a question.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/unfinished_startup.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/transfer/journal.hpp"
#include "tw-core/transfer/leftovers.hpp"
#include "tw-app/tests/support/press.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using UnfinishedAtStart = WindowFixture;

// A journal left as a crash leaves it: written, its lock let go, never closed.
void leave_journal(TransferMode mode, const std::string& destination, const std::vector<std::string>& items,
                   const std::vector<std::string>& settled) {
  // A zero save interval leaves no pause between saves. The caller's last step here waits for
  // them, so the record is complete on disk before the journal object goes out of scope.
  JournalConfig config = transfer_journal_dir();
  config.save_interval_seconds = 0;
  auto journal = TransferJournal::create(config, mode, destination, items);
  // A fatal assertion leaves only this helper, not the test that called it. A journal that could
  // not be made therefore shows up later, for instance where the first window test counts three
  // records.
  ASSERT_TRUE(journal) << journal.error();
  // Each settled item is begun and then settled, in that order. An empty list leaves all items
  // pending, as in the two moves below.
  for (const std::string& item : settled) {
    (*journal)->begin_item(item);
    (*journal)->settle_item(item, 0);
  }
  (*journal)->wait_for_saves();
}

// A copy cut short while its first item was being written into a staging folder.
void leave_interrupted_copy(const std::string& destination, const std::vector<std::string>& items,
                            const fs::path& staging) {
  // The first item is begun but never settled, so it still counts as pending along with the items
  // after it. The staging folder is recorded after the item has begun, and saving is waited for
  // last so the record names both.
  JournalConfig config = transfer_journal_dir();
  config.save_interval_seconds = 0;
  auto journal = TransferJournal::create(config, TransferMode::Copy, destination, items);
  ASSERT_TRUE(journal) << journal.error();
  (*journal)->begin_item(items.front());
  (*journal)->set_staging(GioNode::from_uri("file://" + staging.string()), std::nullopt);
  (*journal)->wait_for_saves();
}

// The digit is repeated 32 times: 'a' gives the prefix, 32 times "a", then ".part". Different
// digits give distinct stagings within one folder.
std::string staging_name(char digit) { return ".orvalend-transfer-" + std::string(32, digit) + ".part"; }

// The record of an operation that stopped without removing it: unlocked, naming its folder.
void leave_operation_record(const fs::path& folder) {
  // The record holds one line with the folder's URI. It names the folder only, so what is listed
  // from it has to be found by looking at the folder's contents.
  const fs::path records = unfinished_operations_dir();
  fs::create_directories(records);
  // Replacing the mode gives exactly owner-only access, whatever the umask left when the folder
  // was created.
  fs::permissions(records, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path record = records / "stopped";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file's mode is changed.
  std::ofstream(record) << "file://" << folder.string() << "\n";
  fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
}

// Labels come back in the order of the dialog's buttons. The tests compare the whole list first
// and then press by position, so a changed order fails here before a wrong button can be explained
// away.
std::vector<std::string> button_labels(TwDialog* dialog) {
  std::vector<std::string> labels;
  for (GtkButton* button : Dialog::of(dialog).buttons()) labels.push_back(gtk_button_get_label(button));
  return labels;
}

// Collects the journals on disk by their ".json" extension. With the error code, a folder that
// cannot be opened gives an empty list instead of an exception.
std::vector<fs::path> journal_records() {
  std::vector<fs::path> out;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(transfer_journal_dir().folder, error))
    if (entry.path().extension() == ".json") out.push_back(entry.path());
  return out;
}

// A copy and a move treat a missing source differently. The copy still lists "b" and "gone"
// although neither file was created, while the move drops "gone" because its source is no longer
// there.
TEST(PendingItems, SettledAndVanishedItemsAreLeftOut) {
  const fs::path here = fs::temp_directory_path() / "pending";
  fs::create_directories(here);
  std::ofstream(here / "kept") << "k";
  const auto uri = [&](const char* name) { return "file://" + (here / name).string(); };
  journal::Record copy;
  copy.items = {uri("a"), uri("b"), uri("gone")};
  copy.settled = {0, 7};  // a position outside the items is ignored
  journal::Record move = copy;
  move.mode = journal::Mode::Move;
  move.items = {uri("kept"), uri("gone")};
  // The move began as a duplicate of the copy's record. Without clearing this, settled position 0
  // would leave out "kept", the one item expected to remain.
  move.settled = {};
  EXPECT_EQ(pending_items(copy), (std::vector<std::string>{uri("b"), uri("gone")}));
  EXPECT_EQ(pending_items(move), (std::vector<std::string>{uri("kept")}));
}

// Three journals lead to two questions: one for the copy and one for the move of "c.txt". The move
// of "vanished.txt" has nothing pending and must disappear without a dialog.
TEST_F(UnfinishedAtStart, ACopyResumesItsRestAndAMoveIsForgotten) {
  auto [context, window, browser] = open_browser();
  const fs::path from = folder_ / "from";
  const fs::path to = folder_ / "to";
  fs::create_directories(from);
  fs::create_directories(to);
  // Each file contains its own name.
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(from / name) << name;
  leave_journal(TransferMode::Copy, uri_of(to), {uri_of(from / "a.txt"), uri_of(from / "b.txt")},
                {uri_of(from / "a.txt")});
  leave_journal(TransferMode::Move, uri_of(to), {uri_of(from / "c.txt")}, {});
  leave_journal(TransferMode::Move, uri_of(to), {uri_of(from / "vanished.txt")}, {});
  // Confirms that all three helpers succeeded, since a failed assertion inside them would not have
  // stopped this test.
  ASSERT_EQ(journal_records().size(), 3u);

  ask_unfinished_operations(window);
  std::vector<std::string> seen;
  // Exactly two questions are answered. The loop does not assume which comes first, so it
  // recognises each by its text and records it in "seen".
  for (int asked = 0; asked < 2; ++asked) {
    TwDialog* dialog = nullptr;
    ASSERT_TRUE(testing::wait_for([&] { return (dialog = testing::shown_dialog()) != nullptr; }, 10000)) << asked;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Unfinished file operation");
    const std::string texts = testing::texts_under(GTK_WIDGET(dialog));
    const std::vector<std::string> labels = button_labels(dialog);
    // The extra reference keeps the dialog object valid after the press closes it, because its
    // visibility is read again below.
    Ref<TwDialog> held = Ref<TwDialog>::share(dialog);
    if (texts.find("moving") != std::string::npos) {
      seen.push_back("move");
      EXPECT_EQ(labels, (std::vector<std::string>{"Resume", "Discard staging", "Inspect folder", "Forget", "Later"}));
      // Button 1 is "Discard staging". It is shown for a move but cannot be pressed, and the text
      // checked next tells the user why.
      EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(Dialog::of(dialog).buttons()[1])));
      EXPECT_NE(texts.find("Discard staging is not available after an interrupted move"), std::string::npos);
      // Button 3 is "Forget".
      tw::testing::press(GTK_WIDGET(Dialog::of(dialog).buttons()[3]));
    } else {
      seen.push_back("copy");
      EXPECT_EQ(labels, (std::vector<std::string>{"Resume", "Discard", "Later"}));
      // Button 0 is "Resume".
      tw::testing::press(GTK_WIDGET(Dialog::of(dialog).buttons()[0]));
    }
    // The next question comes only once this one is gone.
    ASSERT_TRUE(testing::wait_for([&] { return !gtk_widget_get_visible(GTK_WIDGET(held.get())); }, 10000));
  }
  // Sorting makes the comparison independent of the order in which the journals were asked about.
  std::ranges::sort(seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"copy", "move"}));
  // Both conditions are needed: the file may appear before the operation has ended, and nothing
  // may be running yet when the wait begins.
  ASSERT_TRUE(testing::wait_for([&] { return fs::exists(to / "b.txt") && !browser.file_operations_running(); }, 15000));
  EXPECT_FALSE(fs::exists(to / "a.txt"));  // settled before the stop
  EXPECT_TRUE(fs::exists(from / "c.txt"));  // forgotten: left where it is
  EXPECT_FALSE(fs::exists(to / "c.txt"));
  // By now the copy has completed, one move was forgotten and the other had nothing left, so none
  // of the three records may remain.
  ASSERT_TRUE(testing::wait_for([&] { return journal_records().empty(); }, 10000));
  EXPECT_EQ(testing::shown_dialog(), nullptr);
}

// Whether the resumed copy takes the staging over or finds it of no use, none is left after it.
TEST_F(UnfinishedAtStart, AResumedCopyLeavesNoStagingBehind) {
  auto [context, window, browser] = open_browser();
  const fs::path from = folder_ / "from";
  const fs::path to = folder_ / "to";
  fs::create_directories(from);
  fs::create_directories(to);
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(from / name) << name;
  // The staging lies inside the destination folder, and the journal refers to it by URI.
  const fs::path staging = to / staging_name('a');
  fs::create_directories(staging);
  // These are the first two of the five bytes of "a.txt", so a result that took this payload for
  // the whole file would fail the content check below.
  std::ofstream(staging / "payload") << "a.";  // what the stop left of a.txt
  leave_interrupted_copy(uri_of(to), {uri_of(from / "a.txt"), uri_of(from / "b.txt")}, staging);

  ask_unfinished_operations(window);
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(testing::wait_for([&] { return (dialog = testing::shown_dialog()) != nullptr; }, 10000));
  EXPECT_EQ(button_labels(dialog), (std::vector<std::string>{"Resume", "Discard staging", "Later"}));
  tw::testing::press(GTK_WIDGET(Dialog::of(dialog).buttons()[0]));

  // The staging's removal and the end of the operation are waited for separately, so a staging
  // left behind fails with its own message.
  ASSERT_TRUE(testing::wait_for([&] { return !fs::exists(staging); }, 15000)) << "the staging outlived the resume";
  ASSERT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 15000));
  for (const char* name : {"a.txt", "b.txt"}) {
    std::ifstream copied(to / name);
    // Both files must hold exactly their own names. For "a.txt" this shows that the two bytes from
    // before the stop were completed or replaced, not doubled.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), name);
  }
  ASSERT_TRUE(testing::wait_for([&] { return journal_records().empty(); }, 10000));
}

// What no journal accounts for is listed once the questions are answered; the staging of the
// journal asked about is not, and the journal answered Later stays for the next start.
TEST_F(UnfinishedAtStart, LeftoversNoJournalAccountsForAreListedLast) {
  auto [context, window, browser] = open_browser();
  const fs::path from = folder_ / "from";
  const fs::path to = folder_ / "to";
  fs::create_directories(from);
  fs::create_directories(to);
  std::ofstream(from / "a.txt") << "a";
  // Only this staging is named by a journal. The next two leftovers have the same kind of private
  // name but no journal, which is the difference the listing has to notice.
  const fs::path asked = to / staging_name('b');
  const fs::path stray = to / staging_name('c');
  const fs::path backup = to / (".orvalend-replaced-" + std::string(32, 'd') + ".backup");
  // Stagings are folders, while the replaced file's backup below is a plain file. The listing must
  // cover both kinds.
  for (const fs::path& made : {asked, stray}) fs::create_directories(made);
  std::ofstream(backup) << "old";
  const fs::path removed_meanwhile = to / (".orvalend-replaced-" + std::string(32, 'e') + ".backup");
  std::ofstream(removed_meanwhile) << "old";
  std::ofstream(to / "plain.txt") << "not private";
  leave_interrupted_copy(uri_of(to), {uri_of(from / "a.txt")}, asked);
  leave_operation_record(to);

  ask_unfinished_operations(window);
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(testing::wait_for([&] { return (dialog = testing::shown_dialog()) != nullptr; }, 10000));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Unfinished file operation");
  // Holding the first dialog also keeps its address from being reused, so the pointer comparison
  // below reliably tells the second dialog from the first.
  Ref<TwDialog> question = Ref<TwDialog>::share(dialog);
  // Removed by the user while the first question waits: not listed after it.
  fs::remove(removed_meanwhile);
  tw::testing::press(GTK_WIDGET(Dialog::of(dialog).buttons().back()));  // Later

  // The first dialog may still be showing for a moment, so waiting for just any dialog could
  // return the question already answered.
  ASSERT_TRUE(testing::wait_for([&] {
    dialog = testing::shown_dialog();
    return dialog != nullptr && dialog != question.get();
  }, 10000));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "File operations did not finish");
  const std::string texts = testing::texts_under(GTK_WIDGET(dialog));
  EXPECT_NE(texts.find("Tidewell stopped before a copy or move finished"), std::string::npos) << texts;
  EXPECT_NE(texts.find(stray.filename().string()), std::string::npos) << texts;
  EXPECT_NE(texts.find(backup.filename().string()), std::string::npos) << texts;
  // A result of npos means that the name is absent. This staging was already covered by the
  // question answered "Later".
  EXPECT_EQ(texts.find(asked.filename().string()), std::string::npos) << "its journal accounts for it";
  EXPECT_EQ(texts.find("plain.txt"), std::string::npos);
  EXPECT_EQ(texts.find(removed_meanwhile.filename().string()), std::string::npos) << "removed meanwhile";
  EXPECT_EQ(button_labels(dialog), (std::vector<std::string>{"OK"}));
  // Held so that its visibility can still be read after "OK" closes it.
  Ref<TwDialog> listing = Ref<TwDialog>::share(dialog);
  tw::testing::press(GTK_WIDGET(Dialog::of(dialog).buttons()[0]));
  ASSERT_TRUE(testing::wait_for([&] { return !gtk_widget_get_visible(GTK_WIDGET(listing.get())); }, 10000));

  // Listed, never removed: an interrupted move may have left the only copy there.
  for (const fs::path& kept : {asked, stray, backup}) EXPECT_TRUE(fs::exists(kept)) << kept;
  // The one journal left is the copy answered "Later"; its staging was checked above to be still
  // in place as well.
  EXPECT_EQ(journal_records().size(), 1u);
  EXPECT_TRUE(fs::is_empty(unfinished_operations_dir())) << "the record is read once";
}

}  // namespace
}  // namespace tw
