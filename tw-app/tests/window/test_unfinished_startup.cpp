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
#include "tw-core/transfer/journal.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using UnfinishedAtStart = WindowFixture;

// A journal left as a crash leaves it: written, its lock let go, never closed.
void leave_journal(TransferMode mode, const std::string& destination, const std::vector<std::string>& items,
                   const std::vector<std::string>& settled) {
  JournalConfig config = transfer_journal_dir();
  config.save_interval_seconds = 0;
  auto journal = TransferJournal::create(config, mode, destination, items);
  ASSERT_TRUE(journal) << journal.error();
  for (const std::string& item : settled) {
    (*journal)->begin_item(item);
    (*journal)->settle_item(item, 0);
  }
}

std::vector<fs::path> journal_records() {
  std::vector<fs::path> out;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(transfer_journal_dir().folder, error))
    if (entry.path().extension() == ".json") out.push_back(entry.path());
  return out;
}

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
  move.settled = {};
  EXPECT_EQ(pending_items(copy), (std::vector<std::string>{uri("b"), uri("gone")}));
  EXPECT_EQ(pending_items(move), (std::vector<std::string>{uri("kept")}));
}

TEST_F(UnfinishedAtStart, ACopyResumesItsRestAndAMoveIsForgotten) {
  auto [context, window, browser] = open_browser();
  const fs::path from = folder_ / "from";
  const fs::path to = folder_ / "to";
  fs::create_directories(from);
  fs::create_directories(to);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(from / name) << name;
  leave_journal(TransferMode::Copy, uri_of(to), {uri_of(from / "a.txt"), uri_of(from / "b.txt")},
                {uri_of(from / "a.txt")});
  leave_journal(TransferMode::Move, uri_of(to), {uri_of(from / "c.txt")}, {});
  leave_journal(TransferMode::Move, uri_of(to), {uri_of(from / "vanished.txt")}, {});
  ASSERT_EQ(journal_records().size(), 3u);

  ask_unfinished_operations(window);
  std::vector<std::string> seen;
  for (int asked = 0; asked < 2; ++asked) {
    TwDialog* dialog = nullptr;
    ASSERT_TRUE(testing::wait_for([&] { return (dialog = testing::shown_dialog()) != nullptr; }, 10000)) << asked;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Unfinished file operation");
    const std::string texts = testing::texts_under(GTK_WIDGET(dialog));
    std::vector<std::string> labels;
    for (GtkButton* button : Dialog::of(dialog).buttons()) labels.push_back(gtk_button_get_label(button));
    Ref<TwDialog> held = Ref<TwDialog>::share(dialog);
    if (texts.find("moving") != std::string::npos) {
      seen.push_back("move");
      EXPECT_EQ(labels, (std::vector<std::string>{"Resume", "Discard staging", "Inspect folder", "Forget", "Later"}));
      EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(Dialog::of(dialog).buttons()[1])));
      EXPECT_NE(texts.find("Discard staging is not available after an interrupted move"), std::string::npos);
      g_signal_emit_by_name(Dialog::of(dialog).buttons()[3], "clicked");
    } else {
      seen.push_back("copy");
      EXPECT_EQ(labels, (std::vector<std::string>{"Resume", "Discard", "Later"}));
      g_signal_emit_by_name(Dialog::of(dialog).buttons()[0], "clicked");
    }
    // The next question comes only once this one is gone.
    ASSERT_TRUE(testing::wait_for([&] { return !gtk_widget_get_visible(GTK_WIDGET(held.get())); }, 10000));
  }
  std::ranges::sort(seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"copy", "move"}));
  ASSERT_TRUE(testing::wait_for([&] { return fs::exists(to / "b.txt") && !browser.file_operations_running(); }, 15000));
  EXPECT_FALSE(fs::exists(to / "a.txt"));  // settled before the stop
  EXPECT_TRUE(fs::exists(from / "c.txt"));  // forgotten: left where it is
  EXPECT_FALSE(fs::exists(to / "c.txt"));
  ASSERT_TRUE(testing::wait_for([&] { return journal_records().empty(); }, 10000));
  EXPECT_EQ(testing::shown_dialog(), nullptr);
}

}  // namespace
}  // namespace tw
