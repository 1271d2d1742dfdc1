// Undo and Redo through the window's actions: the journal's entries, the questions an undo
// asks before it runs, and what becomes of an entry that is declined or fails.
#include "tw-app/dialog/frame.hpp"
#include "tw-app/tests/player/held_by_player.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/journal.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-core/gio_node/gio_node.hpp"

namespace tw {
namespace {

class UndoCommands : public ActionHandlers {
 protected:
  static std::string uri(const fs::path& path) { return GioNode::from_path(path).uri(); }
  static fs::path bin_files() { return fs::path(g_get_user_data_dir()) / "Trash" / "files"; }
  bool idle(TwBrowserWindow* window) {
    return wait_until([&] { return !BrowserWindow::of(window).file_operations_running(); });
  }
  static std::string caption(BrowserWindow& w, JournalDirection direction) {
    return window_journal(w).next_step_caption(direction).value_or("-");
  }
  static std::string title_of(TwDialog* dialog) {
    return gtk_label_get_text(Dialog::of(dialog).frame_state().title_label());
  }
  static std::string message_of(TwDialog* dialog) {
    return gtk_label_get_text(Dialog::of(dialog).frame_state().message_label());
  }
  static std::vector<std::string> buttons_of(TwDialog* dialog) {
    std::vector<std::string> out;
    for (GtkButton* button : Dialog::of(dialog).buttons()) out.emplace_back(gtk_button_get_label(button));
    return out;
  }
};

// The reverse of an undo keeps the kind it reverses: an undone new folder is redone as a New,
// from the Recycle Bin it went to.
TEST_F(UndoCommands, AnUndoneNewFolderIsRedoneFromTheRecycleBin) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_finished_actions = false; });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri(here)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri(here); }));
  activate(window, "new-folder");
  ASSERT_TRUE(wait_until([&] { return fs::is_directory(here / "New folder"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(caption(w, JournalDirection::Undo), "Undo New");

  activate(window, "undo");
  ASSERT_TRUE(wait_until([&] { return !fs::exists(here / "New folder"); }));
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(fs::is_directory(bin_files() / "New folder"));
  EXPECT_EQ(caption(w, JournalDirection::Redo), "Redo New");
  EXPECT_EQ(caption(w, JournalDirection::Undo), "-");

  activate(window, "redo");
  ASSERT_TRUE(wait_until([&] { return fs::is_directory(here / "New folder"); })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(caption(w, JournalDirection::Undo), "Undo New");
  EXPECT_EQ(caption(w, JournalDirection::Redo), "-");
}

// An undo lets go of every item it touches first: a player on the renamed item is stopped
// before the name goes back, an unrelated one plays on.
TEST_F(UndoCommands, AnUndoStopsPlayersOnTheItemsItTouches) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here);
  std::ofstream(here / "b.webm") << "x";
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_finished_actions = false; });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri(here)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri(here); }));
  window_journal(w).record(UndoStep{undo::Rename{uri(here / "a.webm"), uri(here / "b.webm")}});
  testing::HeldByPlayer held(uri(here / "b.webm")), unrelated(uri(folder_ / "other.webm"));
  activate(window, "undo");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "a.webm"); })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(held.released, 1);
  EXPECT_EQ(unrelated.released, 0);
  EXPECT_FALSE(files_busy(uri(here / "b.webm"), "")) << "the mark ends with the undo";
}

// Replaced files cannot come back. With nothing else to undo the user is told, with OK, and
// the entry goes; with more, the user decides, and Cancel keeps the entry on offer.
TEST_F(UndoCommands, AnUndoSaysWhatReplacedFilesItCannotBringBack) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const fs::path copy = folder_ / "copy.txt";
  std::ofstream(copy) << "c";
  // Made well before the step is recorded, so that the copy is not taken as changed since.
  fs::last_write_time(copy, fs::file_time_type::clock::now() - std::chrono::minutes(1));

  undo::Replace only_lost{{}, {}, {uri(folder_ / "a.txt")}, std::nullopt, UndoKind::Copy};
  window_journal(w).record(UndoStep{only_lost});
  activate(window, "undo");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_EQ(title_of(dialog), "Undo Copy");
  EXPECT_EQ(message_of(dialog), "“a.txt” was replaced, so Undo can't bring back the old file.");
  EXPECT_EQ(buttons_of(dialog), std::vector<std::string>{"OK"});
  // The warning message box, as the question with more to undo is.
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(dialog), "message-box"));
  GtkImage* icon = dialog_frame_parts(Dialog::of(dialog).frame()).message_icon;
  ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(icon)));
  EXPECT_STREQ(themed_image_icon_name(icon), "tw-warning-32-color");
  answer(dialog, "OK");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  EXPECT_EQ(caption(w, JournalDirection::Undo), "-");
  EXPECT_EQ(caption(w, JournalDirection::Redo), "-");

  undo::Replace with_copies{{UndoStep{undo::Copies{{uri(copy)}}}},
                            {},
                            {uri(folder_ / "a"), uri(folder_ / "b"), uri(folder_ / "c")},
                            std::nullopt,
                            UndoKind::Copy};
  window_journal(w).record(UndoStep{with_copies});
  activate(window, "undo");
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_EQ(message_of(dialog),
            "3 files were replaced, so Undo can't bring back the old files. Undo the rest anyway?");
  // Asking is part of the undo: the window is busy from the take, not only once files move.
  EXPECT_TRUE(w.file_operations_running());
  answer(dialog, "Cancel");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  EXPECT_TRUE(wait_until([&] { return !w.file_operations_running(); }));
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_EQ(caption(w, JournalDirection::Undo), "Undo Copy");

  activate(window, "undo");
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  answer(dialog, "Undo");
  ASSERT_TRUE(wait_until([&] { return !fs::exists(copy); })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_TRUE(fs::exists(bin_files() / "copy.txt"));
  EXPECT_EQ(caption(w, JournalDirection::Redo), "Redo Copy");
}

// An undo stopped on its failure page shows no error and stays on offer as it was.
TEST_F(UndoCommands, AStoppedUndoKeepsItsEntry) {
  TwBrowserWindow* window = open();
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  BrowserWindow& w = BrowserWindow::of(window);
  TwTransferPanel* panel = w.built().transfer_panel;
  const fs::path copy = folder_ / "made.txt";
  std::ofstream(copy) << "m";
  fs::last_write_time(copy, fs::file_time_type::clock::now() - std::chrono::minutes(1));
  // The replaced item it would bring back is not in the Recycle Bin: its page asks.
  undo::Replace step{{UndoStep{undo::Copies{{uri(copy)}}}}, {(folder_ / "never-binned.txt").string()}, {}, 5,
                     UndoKind::Copy};
  window_journal(w).record(UndoStep{step});
  auto recorded = window_journal(w).take(JournalDirection::Undo);
  ASSERT_TRUE(recorded);
  const std::int64_t at = recorded->recorded_at;
  window_journal(w).put_back(JournalDirection::Undo, std::move(*recorded));

  activate(window, "undo");
  ASSERT_TRUE(wait_until([&] { return TransferPanel::failure_page(panel) != nullptr; }))
      << w.last_toast() << " undo: " << caption(w, JournalDirection::Undo);
  ASSERT_TRUE(press_on_failure_page(panel, "Cancel"));
  ASSERT_TRUE(idle(window));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(shown_dialog(), nullptr) << "a stopped undo is no error";
  auto kept = window_journal(w).take(JournalDirection::Undo);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->kind, UndoKind::Copy);
  EXPECT_EQ(kept->recorded_at, at);
  EXPECT_EQ(kept->step, UndoStep{step});
  EXPECT_EQ(caption(w, JournalDirection::Redo), "-");
}

// A copy that can only be deleted for good, and was changed since, is never deleted without the
// question, even with the permanent-delete question turned off.
TEST_F(UndoCommands, AChangedCopyIsNeverDeletedForGoodUnasked) {
  const std::optional<fs::path> shm = place_without_recycle_bin();
  if (!shm) GTEST_SKIP() << "no place without a Recycle Bin";
  const fs::path place = *shm;
  const fs::path copy = place / "copied.txt";
  std::ofstream(copy) << "edited since";
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_delete = false; });
  BrowserWindow& w = BrowserWindow::of(window);
  window_journal(w).record(UndoStep{undo::Copies{{uri(copy)}}});
  fs::last_write_time(copy, fs::file_time_type::clock::now() + std::chrono::hours(1));

  activate(window, "undo");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; })) << w.last_toast();
  EXPECT_EQ(title_of(dialog), "Delete File");
  EXPECT_EQ(message_of(dialog), "Are you sure you want to permanently delete this file?");
  answer(dialog, "No");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_EQ(caption(w, JournalDirection::Undo), "Undo Copy");

  // Agreed to, the copy goes for good and nothing is left to redo from the bin.
  activate(window, "undo");
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  answer(dialog, "Yes");
  ASSERT_TRUE(wait_until([&] { return !fs::exists(copy); })) << w.last_toast();
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(caption(w, JournalDirection::Redo), "-");
  fs::remove_all(place);
}

// Only copies are asked about when changed: a new item the user filled or edited since goes to
// the Recycle Bin without a question, and can be brought back from there.
TEST_F(UndoCommands, AnUndoSendsANewItemTheUserChangedToTheRecycleBin) {
  struct Case {
    const char* action;
    const char* name;
    std::function<void(const fs::path&)> later;
  };
  const std::vector<Case> cases = {
      {"new-folder", "New folder",
       [](const fs::path& item) {
         std::ofstream(item / "mine.txt") << "mine";
         std::ofstream(item / "also mine.txt") << "also";
       }},
      {"new-text-document", "New Text Document.txt", [](const fs::path& item) { std::ofstream(item) << "my notes"; }},
  };
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_finished_actions = false; });
  BrowserWindow& w = BrowserWindow::of(window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const fs::path here = folder_ / c.action;
    fs::create_directories(here);
    ASSERT_EQ(w.navigate_to(uri(here)), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return w.current_location() == uri(here); }));
    activate(window, c.action);
    ASSERT_TRUE(wait_until([&] { return fs::exists(here / c.name); }));
    ASSERT_TRUE(idle(window));
    c.later(here / c.name);

    activate(window, "undo");
    ASSERT_TRUE(wait_until([&] { return shown_dialog() != nullptr || !fs::exists(here / c.name); })) << w.last_toast();
    EXPECT_EQ(shown_dialog(), nullptr);
    ASSERT_TRUE(idle(window));
    EXPECT_FALSE(fs::exists(here / c.name));
    EXPECT_TRUE(fs::exists(bin_files() / c.name));
    EXPECT_EQ(caption(w, JournalDirection::Redo), "Redo New");
  }
}

// Whatever an Undo would delete for good is asked about first, with the permanent-delete
// question turned off too: that setting covers the deletions the user asks for.
TEST_F(UndoCommands, AnUndoNeverDeletesForGoodUnasked) {
  const std::optional<fs::path> shm = place_without_recycle_bin();
  if (!shm) GTEST_SKIP() << "no place without a Recycle Bin";
  const fs::path place = *shm;
  TwBrowserWindow* window = open([](Preferences& p) { p.confirm_delete = false; });
  BrowserWindow& w = BrowserWindow::of(window);
  struct Case {
    const char* name;
    std::function<UndoStep(const std::string&)> step;
    const char* caption;
  };
  const std::vector<Case> cases = {
      {"new.txt", [](const std::string& at) { return UndoStep{undo::New{at, 0}}; }, "Undo New"},
      {"copied.txt", [](const std::string& at) { return UndoStep{undo::Copies{{at}}}; }, "Undo Copy"},
      {"restored.txt", [](const std::string& at) { return UndoStep{undo::Restored{{at}}}; }, "Undo Restore"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path item = place / c.name;
    std::ofstream(item) << "unchanged";
    fs::last_write_time(item, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    window_journal(w).record(with_local_made_items(c.step(uri(item))));
    activate(window, "undo");
    TwDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr || !fs::exists(item); }))
        << w.last_toast();
    ASSERT_NE(dialog, nullptr) << "deleted for good without a question";
    EXPECT_EQ(title_of(dialog), "Delete File");
    answer(dialog, "No");
    ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
    ASSERT_TRUE(wait_until([&] { return !w.file_operations_running(); }));
    EXPECT_TRUE(fs::exists(item));
    EXPECT_EQ(caption(w, JournalDirection::Undo), c.caption);
    (void)window_journal(w).take(JournalDirection::Undo);
  }
  fs::remove_all(place);
}

}  // namespace
}  // namespace tw
