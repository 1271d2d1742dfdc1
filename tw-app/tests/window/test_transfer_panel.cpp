// The transfer panel, the progress window and the window's job registry: what a panel shows
// from the reports it gets, which job may begin, and a real copy held on screen by the speed
// limit.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <thread>

#include "tw-app/tests/window/held_copy.hpp"
#include "tw-app/tests/window/transfer_panel_probe.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/file_ops/read_only_check.hpp"
#include "tw-app/app_context/file_operations.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/window/file_ops/failure_dialog.hpp"
#include "tw-app/window/file_ops/move_by_copying_dialog.hpp"
#include "tw-app/window/file_ops/unstorable_dialog.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/transfer_panel/conflict_question.hpp"
#include "tw-app/window/transfer_panel/conflict_window.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-app/window/transfer_panel/speed_graph.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-core/thumbnail_cache/cache_files.hpp"
#include "tw-core/transfer/leftovers.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/other_drive.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using TransferPanels = WindowFixture;

using testing::bar;
using testing::click;
using testing::shown;
using testing::text_of;

ProgressUpdate fraction_update(double f) {
  ProgressUpdate u;
  u.fraction = f;
  u.fraction_ignored = false;
  return u;
}
ProgressUpdate counts_update(std::uint64_t done, std::uint64_t total) {
  ProgressUpdate u;
  u.counts = std::pair{done, total};
  return u;
}
ProgressUpdate bytes_update(std::uint64_t done, std::uint64_t total, std::uint32_t limit = 0, bool verifying = false) {
  ProgressUpdate u;
  u.bytes = ProgressUpdate::Bytes{true, total, done, limit, verifying};
  return u;
}

// A file of `mib` MiB, its folder made first.
void write_mib(const fs::path& path, int mib) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  const std::string block(1 << 20, 'x');
  for (int i = 0; i < mib; ++i) out << block;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Asks the window for a real copy of the item into the folder, as its commands do; false when
// the window refuses it at once and runs nothing.
bool copy_begins(BrowserWindow& window, const fs::path& item, const fs::path& into) {
  const std::size_t before = running_job_count(window);
  auto ended = std::make_shared<bool>(false);
  run_transfer_task(window, {testing::uri_of(item)}, testing::uri_of(into), TransferMode::Copy, {},
                    [ended](BrowserWindow*) { *ended = true; });
  return !*ended && running_job_count(window) == before + 1;
}

// A panel in a shown window of its own, so that its buttons are pressed as a person does.
struct Panel {
  Ref<TwTransferPanel> panel = Ref<TwTransferPanel>::sink(TransferPanel::create(nullptr));
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  PauseFlag paused = std::make_shared<std::atomic<bool>>(false);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  Panel() {
    gtk_window_set_child(window, GTK_WIDGET(panel.get()));
    gtk_window_set_default_size(window, 500, 300);
    gtk_window_present(window);
    testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 3000);
  }
  ~Panel() {
    gtk_window_set_child(window, nullptr);
    gtk_window_destroy(window);
  }
  TwTransferPanel* get() const { return panel.get(); }
  void start(PanelActionKind kind = PanelActionKind::Transfer) {
    cancellable = adopt(g_cancellable_new());
    paused = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(TransferPanel::start_action(get(), kind, "Preparing copy…", cancellable.get(), paused));
  }
};

TEST_F(TransferPanels, TheFractionOnlyGrowsAndCancellingKeepsItsLine) {
  Panel p;
  p.start();
  EXPECT_EQ(text_of(p.get(), "percent_label"), "0% complete");
  EXPECT_EQ(text_of(p.get(), "header_label"), "Preparing copy…");
  EXPECT_EQ(text_of(p.get(), "name_label"), "Preparing copy…");
  EXPECT_FALSE(TransferPanel::start_action(p.get(), PanelActionKind::Transfer, "second", p.cancellable.get(), p.paused));
  struct Step {
    ProgressUpdate update;
    const char* percent;
  } steps[] = {
      {fraction_update(0.5), "50% complete"},
      {fraction_update(0.3), "50% complete"},  // never backwards
      {fraction_update(0.999), "99% complete"},
      {fraction_update(1.0), "100% complete"},
  };
  for (const Step& s : steps) {
    TransferPanel::apply_progress(p.get(), s.update);
    EXPECT_EQ(text_of(p.get(), "percent_label"), s.percent);
  }
  TransferPanel::finish(p.get());
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(p.get())));

  // A new action starts again from 0; after a cancel the line keeps "Cancelling…" while the
  // bar still moves.
  p.start();
  EXPECT_EQ(bar(p.get()), 0.0);
  click(p.get(), "cancel_button");
  EXPECT_TRUE(g_cancellable_is_cancelled(p.cancellable.get()));
  EXPECT_FALSE(gtk_widget_get_sensitive(TransferPanel::child(p.get(), "pause_button")));
  TransferPanel::apply_progress(p.get(), fraction_update(0.4));
  EXPECT_EQ(text_of(p.get(), "percent_label"), "Cancelling…");
  EXPECT_DOUBLE_EQ(bar(p.get()), 0.4);
  // Pausing after a cancel does nothing: the button is greyed, and a click on it is lost.
  GtkWidget* pause = TransferPanel::child(p.get(), "pause_button");
  EXPECT_NE(testing::why_not_pressable(pause).find("greyed"), std::string::npos) << testing::why_not_pressable(pause);
  ASSERT_TRUE(testing::xdotool("mousemove " + testing::screen_centre(pause) + " click 1"));
  testing::wait_for([] { return false; }, 300);
  EXPECT_FALSE(p.paused->load());
}

TEST_F(TransferPanels, BytesWinOverCountsAndTheDetailsFollowTheReports) {
  Panel p;
  p.start();
  RunningJob job;
  job.kind = JobKind::Copy;
  job.count = 2;
  job.source = "file:///home/u/Downloads";
  job.destination = "file:///b/Backup";
  TransferPanel::register_job(p.get(), job);
  EXPECT_EQ(text_of(p.get(), "header_label"), "Copying 2 items from Downloads to Backup");

  TransferPanel::apply_progress(p.get(), counts_update(1, 4));
  EXPECT_DOUBLE_EQ(bar(p.get()), 0.25);
  EXPECT_EQ(text_of(p.get(), "header_label"), "Copying 4 items from Downloads to Backup");
  EXPECT_TRUE(shown(p.get(), "items_label"));
  EXPECT_EQ(text_of(p.get(), "items_label"), "Items remaining: 3");

  ProgressUpdate bytes = bytes_update(600, 1000, 1, true);
  bytes.counts = std::pair{2, 4};
  bytes.display_name = "big.iso";
  TransferPanel::apply_progress(p.get(), bytes);
  EXPECT_DOUBLE_EQ(bar(p.get()), 0.6);
  EXPECT_EQ(text_of(p.get(), "name_label"), "Name: big.iso");
  EXPECT_EQ(text_of(p.get(), "note_label"), "Verifying… · Limited to 1 MB/s");
  EXPECT_TRUE(shown(p.get(), "note_label"));
  EXPECT_TRUE(shown(p.get(), "time_label"));

  // Counts no longer move the bar once bytes with a known total were seen; an explicit
  // fraction of 1 still completes it.
  ProgressUpdate later = counts_update(4, 5);
  later.item_text = "Copying big.iso";
  TransferPanel::apply_progress(p.get(), later);
  EXPECT_DOUBLE_EQ(bar(p.get()), 0.6);
  EXPECT_EQ(text_of(p.get(), "header_label"), "Copying 5 items from Downloads to Backup");
  EXPECT_EQ(text_of(p.get(), "name_label"), "Copying big.iso");
  EXPECT_EQ(text_of(p.get(), "note_label"), "Limited to 1 MB/s");
  TransferPanel::apply_progress(p.get(), fraction_update(0.9));
  EXPECT_DOUBLE_EQ(bar(p.get()), 0.6);
  TransferPanel::apply_progress(p.get(), fraction_update(1.0));
  EXPECT_DOUBLE_EQ(bar(p.get()), 1.0);
}

TEST_F(TransferPanels, OnlyTransfersPauseAndPausingSetsTheFlag) {
  Panel p;
  for (auto [kind, pausable] : {std::pair{PanelActionKind::Transfer, true}, std::pair{PanelActionKind::Archive, false},
                                std::pair{PanelActionKind::Deferred, false}}) {
    p.start(kind);
    EXPECT_EQ(shown(p.get(), "pause_button"), pausable) << int(kind);
    TransferPanel::finish(p.get());
  }
  p.start();
  GtkWidget* pause = TransferPanel::child(p.get(), "pause_button");
  click(p.get(), "pause_button");
  EXPECT_TRUE(p.paused->load());
  EXPECT_STREQ(gtk_widget_get_tooltip_text(pause), "Resume");
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(p.get()), "paused"));
  click(p.get(), "pause_button");
  EXPECT_FALSE(p.paused->load());
  EXPECT_STREQ(gtk_widget_get_tooltip_text(pause), "Pause");
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(p.get()), "paused"));
}

// A screen reader hears the percent line as it changes, and the buttons by their names only: their
// pictures repeat them.
TEST_F(TransferPanels, ThePercentIsAStatusAndTheButtonPicturesAreNotRead) {
  Panel p;
  p.start();
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(TransferPanel::child(p.get(), "percent_label"))),
            GTK_ACCESSIBLE_ROLE_STATUS);
  for (const char* id : {"pause_button", "cancel_button", "replace_button", "skip_button", "decide_button"}) {
    SCOPED_TRACE(id);
    GtkWidget* picture = nullptr;
    for (GtkWidget* w = TransferPanel::child(p.get(), id); w != nullptr && picture == nullptr;
         w = gtk_widget_get_first_child(w))
      if (GTK_IS_IMAGE(w)) picture = w;
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(picture)), GTK_ACCESSIBLE_ROLE_PRESENTATION);
  }
  // The speed graph is read as a progress bar; the drawing inside it is not read at all.
  GtkWidget* graph = TransferPanel::child(p.get(), "graph");
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(graph)), GTK_ACCESSIBLE_ROLE_PROGRESS_BAR);
  for (GtkWidget* c = gtk_widget_get_first_child(graph); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_PICTURE(c)) {
      EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(c)), GTK_ACCESSIBLE_ROLE_PRESENTATION);
    }
}

// Pausing changes the look only (the Resume button, the paused colours): the percent, the time
// left and the speed of a real copy, held back by the speed limit, stay as they were.
TEST_F(TransferPanels, APausedTransferKeepsItsPercentTimeAndSpeed) {
  AppContext& context = build([](Preferences& p) { p.copy_speed_limit_mib = 1; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  const fs::path from = folder_ / "from", to = folder_ / "to";
  fs::create_directories(to);
  write_mib(from / "big.bin", 10);
  run_transfer_task(browser, {uri_of(from / "big.bin")}, uri_of(to), TransferMode::Copy);
  TwTransferPanel* panel = browser.built().transfer_panel;
  TwProgressWindow* progress = ProgressWindow::existing(browser.context());
  ASSERT_NE(progress, nullptr);
  auto* graph = TW_SPEED_GRAPH(TransferPanel::child(panel, "graph"));
  const auto speed_shown = [&] { return gtk_widget_get_visible(GTK_WIDGET(SpeedGraph::label(graph))); };
  const auto time_shown = [&] {
    return shown(panel, "time_label") && text_of(panel, "time_label").starts_with("Time remaining: About");
  };
  // A few reports some time apart give a speed and a time left; the progress window comes up
  // after its delay, and its buttons are pressed once it is there.
  ASSERT_TRUE(testing::wait_for([&] { return time_shown() && speed_shown() && bar(panel) > 0.1; }, 15000))
      << text_of(panel, "time_label");
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(progress)); }, 5000));
  ASSERT_TRUE(click(panel, "pause_button"));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(panel), "paused"));
  // The worker stops at its next block; from then on the panel holds still.
  testing::wait_for([] { return false; }, 1500);
  const std::string percent = text_of(panel, "percent_label");
  const std::string title = gtk_window_get_title(GTK_WINDOW(progress));
  testing::wait_for([] { return false; }, 2000);
  EXPECT_EQ(text_of(panel, "percent_label"), percent);
  EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(progress)), title);
  EXPECT_EQ(title, percent);
  EXPECT_TRUE(time_shown()) << text_of(panel, "time_label");
  EXPECT_TRUE(speed_shown());
  ASSERT_TRUE(click(panel, "pause_button"));
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(panel), "paused"));
  EXPECT_TRUE(testing::wait_for([&] { return text_of(panel, "percent_label") != percent; }, 10000)) << "it goes on";
  EXPECT_TRUE(time_shown()) << text_of(panel, "time_label");
  ASSERT_TRUE(click(panel, "cancel_button"));
  ASSERT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 15000));
  EXPECT_FALSE(fs::exists(to / "big.bin"));
}

// Skip, pressed on the panel, answers the question: the copy goes on with its other file and
// leaves the destination's file as it was. Cancel answers it too and stops the copy.
TEST_F(TransferPanels, TheQuestionIsAnsweredBySkipOrCancel) {
  TwBrowserWindow* window = build([](Preferences& p) { p.copy_speed_limit_mib = 1; }).new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwTransferPanel* panel = browser.built().transfer_panel;
  const auto held_file = [&](const char* run) { return read_text(folder_ / run / "held-to" / "held.txt"); };
  const fs::path from = folder_ / "skipped" / "held-from", to = folder_ / "skipped" / "held-to";
  write_mib(from / "big.bin", 3);
  std::ofstream(from / "held.txt") << "new";
  fs::create_directories(to);
  std::ofstream(to / "held.txt") << "old";
  run_transfer_task(browser, {uri_of(from / "held.txt"), uri_of(from / "big.bin")}, uri_of(to), TransferMode::Copy);
  ASSERT_TRUE(testing::wait_for([&] { return shown(panel, "question"); }, 10000));
  ASSERT_TRUE(click(panel, "skip_button"));
  EXPECT_FALSE(shown(panel, "question"));
  ASSERT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 15000));
  EXPECT_TRUE(fs::exists(to / "big.bin"));
  EXPECT_EQ(held_file("skipped"), "old") << "skipped, not replaced";

  // A panel shows its Cancel beside another action's panel.
  ASSERT_TRUE(testing::start_held_copy(browser, folder_ / "cancelled"));
  ASSERT_TRUE(testing::start_held_copy(browser, folder_ / "beside"));
  ASSERT_TRUE(click(panel, "cancel_button"));
  ASSERT_TRUE(testing::wait_for([&] { return running_job_count(browser) == 1; }, 10000));
  EXPECT_FALSE(shown(panel, "question"));
  EXPECT_EQ(held_file("cancelled"), "old");
  EXPECT_TRUE(fs::exists(folder_ / "cancelled" / "held-from" / "held.txt"));
  ASSERT_TRUE(testing::release_held_copies(browser));
}

// Real copies the window is asked for while held copies run: one that touches a running copy's
// item or destination is refused with the reason, one beside them runs, and a fifth job is
// refused without a word.
TEST_F(TransferPanels, TheRegistryRefusesAFifthJobAndOverlappingOnes) {
  auto [context, window, browser] = open_browser();
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  const fs::path root = folder_ / "jobs";
  ASSERT_TRUE(testing::start_held_copies(browser, root, 3));
  // The first copy asks in the window's own panel, the next ones in panels of their own.
  TwProgressWindow* progress = ProgressWindow::existing(browser.context());
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(shown(browser.built().transfer_panel, "question"));
  EXPECT_EQ(ProgressWindow::panels(progress).size(), 3u);
  const fs::path held = root / "0", elsewhere = folder_ / "elsewhere";
  fs::create_directories(held / "held-to" / "sub");
  fs::create_directories(elsewhere);
  std::ofstream(folder_ / "x.txt") << "x";
  std::ofstream(held / "held-fromage.txt") << "ab";
  fs::create_directories(held / "held-tomato");
  struct Case {
    const char* name;
    fs::path item;
    fs::path into;
    bool begins;
  } cases[] = {
      {"the running item", held / "held-from" / "held.txt", elsewhere, false},
      {"inside the running destination", held / "held-to" / "held.txt", elsewhere, false},
      {"the folder of both", held, elsewhere, false},
      {"into the running destination", folder_ / "x.txt", held / "held-to" / "sub", false},
      {"beside them, names alike", held / "held-fromage.txt", held / "held-tomato", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t toasts = browser.toasts().size();
    EXPECT_EQ(copy_begins(browser, c.item, c.into), c.begins);
    if (!c.begins) {
      EXPECT_EQ(browser.toasts().size(), toasts + 1);
      EXPECT_EQ(browser.last_toast(), "Wait for the operation using these files or folders to finish.");
    }
    ASSERT_TRUE(testing::wait_for([&] { return running_job_count(browser) == 3; }, 10000));
    EXPECT_EQ(fs::exists(c.into / c.item.filename()), c.begins);
  }
  ASSERT_TRUE(testing::start_held_copy(browser, root / "3"));
  const std::size_t toasts = browser.toasts().size();
  EXPECT_FALSE(copy_begins(browser, folder_ / "x.txt", elsewhere));
  EXPECT_EQ(browser.toasts().size(), toasts) << browser.last_toast();
  EXPECT_EQ(running_job_count(browser), 4u);
  ASSERT_TRUE(testing::release_held_copies(browser));
  EXPECT_FALSE(fs::exists(elsewhere / "x.txt"));
  for (const char* run : {"0", "1", "2", "3"}) EXPECT_EQ(read_text(root / run / "held-to" / "held.txt"), "old") << run;
}

// A window runs one operation or up to four jobs, never both; the operation uses the window's
// own panel, and only blocked writes are said.
TEST_F(TransferPanels, AnOperationAndJobsExcludeEachOther) {
  auto [context, window, browser] = open_browser();
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwTransferPanel* own = browser.built().transfer_panel;
  ASSERT_TRUE(testing::start_held_copy(browser, folder_));
  const std::size_t toasts = browser.toasts().size();
  EXPECT_FALSE(begin_operation(browser, "Undo Copy…"));
  ASSERT_TRUE(testing::release_held_copy(browser));
  EXPECT_FALSE(operation_busy(browser));

  std::ofstream(folder_ / "b.txt") << "b";
  fs::create_directories(folder_ / "into");
  auto operation = begin_operation(browser, "Undo Copy…");
  ASSERT_TRUE(operation);
  EXPECT_EQ(operation->panel, own);
  EXPECT_EQ(TransferPanel::action_key(own), operation->context.cancellable.get());
  EXPECT_TRUE(browser.file_operations_running());
  EXPECT_FALSE(begin_operation(browser, "Undo Copy…"));
  EXPECT_FALSE(copy_begins(browser, folder_ / "b.txt", folder_ / "into"));
  EXPECT_EQ(browser.toasts().size(), toasts);
  // Cancelling the window's work reaches the operation's worker.
  cancel_operation(browser);
  EXPECT_TRUE(g_cancellable_is_cancelled(operation->context.cancellable.get()));
  finish_operation(browser);
  EXPECT_FALSE(operation_busy(browser));
  EXPECT_FALSE(browser.file_operations_running());
  EXPECT_FALSE(TransferPanel::shows_action(own));
  EXPECT_FALSE(fs::exists(folder_ / "into" / "b.txt"));
  EXPECT_TRUE(copy_begins(browser, folder_ / "b.txt", folder_ / "into"));
  EXPECT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 10000));
  EXPECT_TRUE(fs::exists(folder_ / "into" / "b.txt"));
}

// Spins the loop until a timer added now has fired: any one-second tick added before it has run.
void spin_past_a_tick() {
  bool fired = false;
  g_timeout_add_once(1500, [](gpointer data) { *static_cast<bool*>(data) = true; }, &fired);
  ASSERT_TRUE(testing::wait_for([&] { return fired; }, 10000));
}

// Quick work never shows a row; work still running after a second shows a Deferred row and the
// progress window without focus; work cancelled before that shows none. Meanwhile the window is
// busy as with any operation.
TEST_F(TransferPanels, AQuietOperationShowsItsRowOnlyAfterASecond) {
  auto [context, window, browser] = open_browser();
  TwTransferPanel* own = browser.built().transfer_panel;
  std::ofstream(folder_ / "a.txt") << "a";
  fs::create_directories(folder_ / "into");
  struct Case {
    const char* name;
    bool cancel;
    bool finish_at_once;
    bool row;
  };
  for (const Case& c : {Case{"quick", false, true, false}, Case{"cancelled", true, false, false},
                        Case{"slow", false, false, true}}) {
    SCOPED_TRACE(c.name);
    Ref<GCancellable> key = adopt(g_cancellable_new());
    PauseFlag paused = std::make_shared<std::atomic<bool>>(false);
    const guint source = begin_quiet_operation(browser, "Creating a folder…", key.get(), paused);
    ASSERT_NE(source, 0u);
    EXPECT_TRUE(operation_busy(browser));
    EXPECT_TRUE(is_busy(browser));
    EXPECT_EQ(begin_quiet_operation(browser, "Creating a folder…", key.get(), paused), 0u);
    EXPECT_FALSE(begin_operation(browser, "Undo Copy…"));
    EXPECT_FALSE(copy_begins(browser, folder_ / "a.txt", folder_ / "into"));
    if (c.cancel) g_cancellable_cancel(key.get());
    if (c.finish_at_once) finish_quiet_operation(browser, source, key.get());
    spin_past_a_tick();
    EXPECT_EQ(TransferPanel::shows_action(own), c.row);
    TwProgressWindow* progress = ProgressWindow::existing(browser.context());
    if (c.row) {
      EXPECT_EQ(TransferPanel::kind(own), PanelActionKind::Deferred);
      EXPECT_EQ(TransferPanel::action_key(own), key.get());
      ASSERT_NE(progress, nullptr);
      EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(progress)));
      EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(progress)), nullptr);
      // Later ticks find the panel busy and start nothing more.
      spin_past_a_tick();
      EXPECT_EQ(ProgressWindow::panels(progress).size(), 1u);
    } else {
      EXPECT_EQ(progress, nullptr);
    }
    if (!c.finish_at_once) finish_quiet_operation(browser, source, key.get());
    EXPECT_FALSE(operation_busy(browser));
    EXPECT_FALSE(browser.file_operations_running());
    EXPECT_FALSE(TransferPanel::shows_action(own));
    EXPECT_EQ(ProgressWindow::existing(browser.context()), nullptr);
  }
  EXPECT_FALSE(fs::exists(folder_ / "into" / "a.txt"));
}

// The busy questions other parts of the program ask: this window, any window of the
// application, and the update installer's wait.
TEST_F(TransferPanels, BusyWindowsAreToldApartFromBusyApplications) {
  auto [context, window, browser] = open_browser();
  TwBrowserWindow* other_window = context.new_window(app_, std::nullopt);
  BrowserWindow& other = BrowserWindow::of(other_window);
  ASSERT_TRUE(testing::wait_for([&] { return !dialog_blocked_by_operation(app_); }, 10000));
  EXPECT_FALSE(busy_reason(browser));
  EXPECT_EQ(refuse_extract_while_busy(browser), std::nullopt);

  auto operation = begin_operation(browser, "Undo Copy…");
  ASSERT_TRUE(operation);
  std::vector<GtkWindow*> windows{GTK_WINDOW(window), GTK_WINDOW(other_window)};
  std::vector<GtkWindow*> others{GTK_WINDOW(other_window)};
  EXPECT_TRUE(is_busy(browser));
  EXPECT_FALSE(is_busy(other));
  // Formatting in the other window waits for this window's operation; signing out there asks
  // first, and the sign-out itself then refuses.
  EXPECT_TRUE(busy_reason(other));
  EXPECT_TRUE(dialog_blocked_by_operation(app_));
  EXPECT_TRUE(any_normal_window_runs_operation(windows));
  EXPECT_FALSE(any_normal_window_runs_operation(others));
  EXPECT_EQ(refuse_extract_while_busy(browser), "Finish the current file operation before extracting.");
  EXPECT_EQ(refuse_extract_while_busy(other), std::nullopt);
  g_action_group_activate_action(G_ACTION_GROUP(other_window), "format-drive", g_variant_new_string("file:///"));
  EXPECT_EQ(other.last_toast(), "Finish the current operation before formatting.");
  g_action_group_activate_action(G_ACTION_GROUP(other_window), "sign-out", g_variant_new_string("smb://server/"));
  EXPECT_EQ(other.last_toast(), "Finish the current operation before formatting.");
  TwDialog* asked = shown_dialog();
  ASSERT_NE(asked, nullptr) << "the sign-out's question";
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(asked)), GTK_WINDOW(other_window));
  gtk_window_destroy(GTK_WINDOW(asked));
  g_action_group_activate_action(G_ACTION_GROUP(window), "sign-out", g_variant_new_string("smb://server/"));
  EXPECT_EQ(browser.last_toast(), "Finish the current file operation before signing out.");
  g_action_group_activate_action(G_ACTION_GROUP(other_window), "open-in-disks", g_variant_new_string("file:///"));
  // Disks only looks at the drive: a running operation does not hold it back.
  EXPECT_EQ(other.last_toast(), "Disks cannot open this drive.");
  // Nor does a busy window give its tabs away.
  g_action_group_activate_action(G_ACTION_GROUP(window), "move-tab-to-new-window",
                                 g_variant_new_uint64(browser.tabs().tabs().at(0)->id));
  EXPECT_EQ(browser.last_toast(), "Close this tab’s dialog and finish file operations before moving it.");
  const guint window_count = g_list_length(gtk_application_get_windows(app_));
  finish_operation(browser);
  EXPECT_FALSE(busy_reason(other));
  EXPECT_FALSE(dialog_blocked_by_operation(app_));

  // A rename outside the registry, typed into an item's name field on a slow server, keeps only
  // its own window's reason: SftpWatch.AnItemRenamedByF2OnASlowServerKeepsOnlyItsWindowBusy, on a
  // real SFTP server whose items keep their sftp:// addresses.
  EXPECT_FALSE(dialog_blocked_by_operation(nullptr));

  // A window that serves a file chooser keeps its tabs.
  other.enter_picker_mode("Open", folder_.string(), "");
  EXPECT_TRUE(is_busy(other));
  g_action_group_activate_action(G_ACTION_GROUP(other_window), "move-tab-to-new-window",
                                 g_variant_new_uint64(other.tabs().tabs().at(0)->id));
  EXPECT_EQ(other.last_toast(), "Close this tab’s dialog and finish file operations before moving it.");
  EXPECT_EQ(g_list_length(gtk_application_get_windows(app_)), window_count);
}

// Real copies under the speed limit: one that ends at once never shows the window; two that ask
// are listed in it, one of them copying once answered; closing it cancels both.
TEST_F(TransferPanels, TheProgressWindowListsTheActionsAndGoesWithTheLast) {
  AppContext& context = build([](Preferences& p) { p.copy_speed_limit_mib = 1; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwAppContext* ctx = browser.context();
  std::ofstream(folder_ / "quick.txt") << "quick";
  fs::create_directories(folder_ / "quick-to");
  ASSERT_TRUE(copy_begins(browser, folder_ / "quick.txt", folder_ / "quick-to"));
  TwProgressWindow* progress = ProgressWindow::existing(ctx);
  ASSERT_NE(progress, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(progress)), "0% complete");
  bool seen = false;
  ASSERT_TRUE(testing::wait_for([&] {
    TwProgressWindow* now = ProgressWindow::existing(ctx);
    seen = seen || (now != nullptr && gtk_widget_get_visible(GTK_WIDGET(now)));
    return now == nullptr && !browser.file_operations_running();
  }, 10000));
  EXPECT_FALSE(seen) << "an action that ends at once never shows the window";
  EXPECT_TRUE(fs::exists(folder_ / "quick-to" / "quick.txt"));

  // The first copy's file takes seconds once it may replace the one in its way.
  const fs::path first = folder_ / "first";
  write_mib(first / "held-from" / "held.txt", 8);
  fs::create_directories(first / "held-to");
  std::ofstream(first / "held-to" / "held.txt") << "old";
  TwTransferPanel* first_panel = browser.built().transfer_panel;
  run_transfer_task(browser, {uri_of(first / "held-from" / "held.txt")}, uri_of(first / "held-to"), TransferMode::Copy);
  ASSERT_TRUE(testing::wait_for([&] { return shown(first_panel, "question"); }, 10000));
  ASSERT_TRUE(testing::start_held_copy(browser, folder_ / "second"));
  progress = ProgressWindow::existing(ctx);
  ASSERT_NE(progress, nullptr);
  ASSERT_EQ(ProgressWindow::panels(progress).size(), 2u);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(progress)), "2 Running Actions");
  for (TwTransferPanel* panel : ProgressWindow::panels(progress)) EXPECT_TRUE(shown(panel, "cancel_button"));
  // Asking shows it at once.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(progress)); }, 5000));
  ASSERT_TRUE(click(first_panel, "replace_button"));
  ASSERT_TRUE(testing::wait_for([&] { return bar(first_panel) > 0.0; }, 10000));

  // The details state is kept in the preferences for the next window.
  EXPECT_FALSE(ProgressWindow::details_expanded(progress)) << context.preferences_copy().progress_details;
  ASSERT_TRUE(tw::testing::press(GTK_WIDGET(ProgressWindow::details_button(progress))));
  EXPECT_TRUE(ProgressWindow::details_expanded(progress));
  EXPECT_TRUE(shown(first_panel, "details"));
  EXPECT_FALSE(shown(first_panel, "progress_bar"));  // the graph takes its place
  // The graph renders when its data changes, not at every allocation: paused, nothing changes.
  auto* graph = TW_SPEED_GRAPH(TransferPanel::child(first_panel, "graph"));
  ASSERT_TRUE(testing::wait_for([&] { return SpeedGraph::renders(graph) > 0; }, 5000));
  ASSERT_TRUE(click(first_panel, "pause_button"));
  testing::wait_for([] { return false; }, 1500);
  const unsigned rendered = SpeedGraph::renders(graph);
  gtk_widget_queue_allocate(GTK_WIDGET(graph));
  for (int i = 0; i < 30; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(SpeedGraph::renders(graph), rendered);
  ASSERT_TRUE(click(first_panel, "pause_button"));
  ASSERT_TRUE(testing::wait_for([&] { return SpeedGraph::renders(graph) > rendered; }, 5000));

  // Closing it cancels every action and keeps it open until they have ended.
  using Titles = std::shared_ptr<std::vector<std::string>>;
  Titles titles = std::make_shared<std::vector<std::string>>();
  g_signal_connect_data(progress, "notify::title", G_CALLBACK(+[](GObject* w, GParamSpec*, gpointer data) {
                          (*static_cast<Titles*>(data))->emplace_back(gtk_window_get_title(GTK_WINDOW(w)));
                        }),
                        new Titles(titles), +[](gpointer data, GClosure*) { delete static_cast<Titles*>(data); },
                        GConnectFlags(0));
  gtk_window_close(GTK_WINDOW(progress));
  ASSERT_EQ(ProgressWindow::existing(ctx), progress);
  ASSERT_TRUE(testing::wait_for([&] { return ProgressWindow::existing(ctx) == nullptr; }, 15000));
  EXPECT_FALSE(browser.file_operations_running());
  EXPECT_NE(std::ranges::find(*titles, "Cancelling…"), titles->end()) << ::testing::PrintToString(*titles);
  EXPECT_EQ(read_text(first / "held-to" / "held.txt"), "old");
  EXPECT_EQ(read_text(folder_ / "second" / "held-to" / "held.txt"), "old");

  ASSERT_TRUE(testing::wait_for([&] { return context.preferences_copy().progress_details; }, 5000));
  ASSERT_TRUE(testing::start_held_copy(browser, folder_ / "next"));
  EXPECT_TRUE(ProgressWindow::details_expanded(ProgressWindow::existing(ctx)));
  ASSERT_TRUE(testing::release_held_copy(browser));
}

TEST_F(TransferPanels, WorkerReportsReachOnlyTheirOwnAction) {
  auto [context, window, browser] = open_browser();
  TwTransferPanel* panel = browser.built().transfer_panel;
  auto old = begin_job(browser, "Copying");
  ProgressSender old_sender = progress_reporter(window, old);
  FileProgress report;
  report.kind = 1;
  report.items = std::pair{1, 4};
  // Many reports from a worker thread: the newest one wins.
  std::thread worker([&] {
    for (std::uint64_t done = 0; done <= 3; ++done) {
      FileProgress r = report;
      r.items = std::pair{done, 4};
      old_sender(r);
    }
  });
  worker.join();
  ASSERT_TRUE(testing::wait_for([&] { return text_of(panel, "percent_label") == "75% complete"; }, 5000))
      << text_of(panel, "percent_label");
  end_job(window, old);

  // The panel now shows another job: the old job's late report is dropped.
  auto current = begin_job(browser, "Copying");
  ASSERT_EQ(current->panel, panel);
  ProgressSender sender = progress_reporter(window, current);
  std::thread([&] {
    FileProgress late = report;
    late.items = std::pair{4, 4};
    old_sender(late);
    FileProgress mine = report;
    mine.items = std::pair{1, 4};
    sender(mine);
  }).join();
  ASSERT_TRUE(testing::wait_for([&] { return text_of(panel, "percent_label") == "25% complete"; }, 5000))
      << text_of(panel, "percent_label");
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(text_of(panel, "percent_label"), "25% complete");
  end_job(window, current);
}

// A copy's byte reports carry only their facts, worded when the panel applies the newest one:
// the panel names the last file, and the line it gives the bar is that file's as the engine
// words it, copying and then verifying.
TEST_F(TransferPanels, AFilesByteReportIsWordedWhenThePanelShowsIt) {
  auto [context, window, browser] = open_browser();
  TwTransferPanel* panel = browser.built().transfer_panel;
  auto job = begin_job(browser, "Copying");
  ProgressSender sender = progress_reporter(window, job);
  const auto report_of = [](std::uint64_t i, CopyPhase phase) {
    const std::uint64_t done = phase == CopyPhase::Copying ? 512 : 100;
    FileProgress r = progress_detail_text("f" + std::to_string(i) + ".bin", {phase, done, 512}, false, 0);
    r.run_total = 1000 * 512;
    r.overall = (i + 1) * 512;
    r.items = std::pair{i, 1000};
    return r;
  };
  for (const auto& [phase, line] : {std::pair{CopyPhase::Copying, "Copying f999.bin · 512 / 512 bytes"},
                                    std::pair{CopyPhase::Verifying, "Verifying f999.bin…"}}) {
    std::thread([&] {
      for (std::uint64_t i = 0; i < 1000; ++i) sender(report_of(i, phase));
    }).join();
    EXPECT_EQ(progress_update_of(report_of(999, phase)).item_text, line);
    ASSERT_TRUE(testing::wait_for([&] { return text_of(panel, "name_label") == "Name: f999.bin"; }, 5000))
        << text_of(panel, "name_label");
    EXPECT_EQ(text_of(panel, "percent_label"), "100% complete");
    // Cleared, so that the next round's name is seen arriving.
    gtk_label_set_text(GTK_LABEL(TransferPanel::child(panel, "name_label")), "");
  }
  end_job(window, job);
}

// Item workers (undo steps, the bin) report through the job's context: the reports reach the
// panel from a worker thread, and one without a caption keeps the caption shown.
TEST_F(TransferPanels, ItemWorkerReportsReachThePanelThroughTheJobsContext) {
  auto [context, window, browser] = open_browser();
  TwTransferPanel* panel = browser.built().transfer_panel;
  auto job = begin_job(browser, "Restoring");
  ASSERT_NE(job, nullptr);
  ASSERT_TRUE(job->context.progress) << "the job's context listens for item workers";
  OperationContext worker = job->context.clone();
  std::thread([&] {
    WorkerProgress first;
    first.position = 2;
    first.item_total = 4;
    first.caption = "Restoring a.txt";
    (*worker.progress)(first);
  }).join();
  ASSERT_TRUE(testing::wait_for([&] { return text_of(panel, "percent_label") == "50% complete"; }, 5000))
      << text_of(panel, "percent_label");
  EXPECT_EQ(text_of(panel, "name_label"), "Restoring a.txt");
  std::thread([&] {
    WorkerProgress later;
    later.position = 3;
    later.item_total = 4;
    (*worker.progress)(later);
  }).join();
  ASSERT_TRUE(testing::wait_for([&] { return text_of(panel, "percent_label") == "75% complete"; }, 5000))
      << text_of(panel, "percent_label");
  EXPECT_EQ(text_of(panel, "name_label"), "Restoring a.txt");

  // A job whose engine reports come through a sender stops listening on its context.
  ProgressSender sender = progress_reporter(window, job);
  EXPECT_FALSE(job->context.progress);
  end_job(window, job);
}

// A job that ends while its worker still winds down: the report pending at the end and the
// ones after it never reach the panel, which by then shows the next job.
TEST_F(TransferPanels, AnEndedJobsLateItemReportsAreNeverShown) {
  auto [context, window, browser] = open_browser();
  TwTransferPanel* panel = browser.built().transfer_panel;
  auto first = begin_job(browser, "Restoring");
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->progress_slot);
  OperationContext worker = first->context.clone();
  const auto report = [&](std::uint64_t position, const char* caption) {
    std::thread([&] {
      WorkerProgress update;
      update.position = position;
      update.item_total = 4;
      update.caption = caption;
      (*worker.progress)(update);
    }).join();
  };
  report(1, "Restoring a.txt");
  ASSERT_TRUE(testing::wait_for([&] { return text_of(panel, "name_label") == "Restoring a.txt"; }, 5000))
      << text_of(panel, "name_label");
  report(2, "Restoring b.txt");
  end_job(window, first);
  EXPECT_TRUE(first->progress_slot->take().finished) << "the end marks the job's slot";

  auto second = begin_job(browser, "Deleting");
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->panel, panel) << "the next job takes the freed panel";
  OperationContext next = second->context.clone();
  report(3, "Restoring c.txt");
  const ProgressRecords late = first->progress_slot->take();
  EXPECT_TRUE(late.finished);
  EXPECT_FALSE(late.regular) << "a report after the end is not kept";
  std::thread([&] {
    WorkerProgress update;
    update.position = 1;
    update.item_total = 2;
    update.caption = "Deleting d.txt";
    (*next.progress)(update);
  }).join();
  ASSERT_TRUE(testing::wait_for([&] { return text_of(panel, "name_label") == "Deleting d.txt"; }, 5000))
      << text_of(panel, "name_label");
  EXPECT_EQ(text_of(panel, "percent_label"), "50% complete");
  end_job(window, second);
}

// A real copy through the window, held on screen by the speed limit: the caption names it, the
// bar moves with its bytes, Pause holds it and the panel's Cancel stops it.
TEST_F(TransferPanels, AThrottledCopyShowsPausesAndCancels) {
  AppContext& context = build([](Preferences& p) { p.copy_speed_limit_mib = 1; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  const fs::path from = folder_ / "Downloads";
  const fs::path to = folder_ / "Backup";
  fs::create_directories(from);
  fs::create_directories(to);
  {
    std::ofstream out(from / "big.bin", std::ios::binary);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 6; ++i) out << block;
  }
  run_transfer_task(browser, {uri_of(from / "big.bin")}, uri_of(to), TransferMode::Copy);
  TwTransferPanel* panel = browser.built().transfer_panel;
  ASSERT_TRUE(testing::wait_for(
      [&] { return text_of(panel, "header_label") == "Copying 1 item from Downloads to Backup"; }, 10000))
      << text_of(panel, "header_label");
  ASSERT_TRUE(testing::wait_for([&] { return bar(panel) > 0.0; }, 10000));
  EXPECT_EQ(text_of(panel, "note_label"), "Limited to 1 MB/s");
  TwProgressWindow* progress = ProgressWindow::existing(browser.context());
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(progress)); }, 5000));

  // While it runs a locked marker names its destination, so that a crash leaves a trace.
  const auto markers = [] {
    std::vector<fs::path> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(unfinished_operations_dir(), error)) out.push_back(entry.path());
    return out;
  };
  const std::vector<fs::path> running = markers();
  ASSERT_EQ(running.size(), 1u);
  {
    std::ifstream in(running.front());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, uri_of(to));
    const int fd = ::open(running.front().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
  }

  click(panel, "pause_button");
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(panel), "paused"));
  click(panel, "cancel_button");
  ASSERT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 15000));
  EXPECT_TRUE(markers().empty());
  EXPECT_FALSE(TransferPanel::shows_action(panel));
  EXPECT_EQ(ProgressWindow::existing(browser.context()), nullptr);
  EXPECT_FALSE(fs::exists(to / "big.bin"));
}

// Every label's text under the widget, in order.
std::string label_texts(GtkWidget* widget) {
  std::string out;
  if (GTK_IS_LABEL(widget)) out += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "\n";
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr; child = gtk_widget_get_next_sibling(child))
    out += label_texts(child);
  return out;
}

TEST(UnstorableNames, TheTextsFollowTheReason) {
  struct Case {
    std::string name;
    std::uint8_t reason;
    const char* title;
    std::string message;
  };
  const Case cases[] = {
      {"a:b.txt", 0, "Name not supported",
       "“a:b.txt” has characters the destination file system does not allow (\" * : < > ? \\ | and control characters)."},
      {"aux.txt", 1, "Name Windows cannot use",
       "“aux.txt” is a name Windows cannot use on this drive: it is a device name such as CON, PRN, AUX, NUL, COM1 or "
       "LPT1 (with any extension), or it ends with a dot or a space. Rename it to “_aux.txt”, or skip it."},
      {"notes. ", 1, "Name Windows cannot use",
       "“notes. ” is a name Windows cannot use on this drive: it is a device name such as CON, PRN, AUX, NUL, COM1 or "
       "LPT1 (with any extension), or it ends with a dot or a space. Rename it to “notes__”, or skip it."},
      {"latest", 2, "Link not supported", "“latest” is a symbolic link, which the destination file system cannot store."},
      {"odd\xff", 9, "Link not supported", "“odd\uFFFD” is a symbolic link, which the destination file system cannot store."},
  };
  for (const Case& c : cases) {
    const QuestionTexts texts = unstorable_name_texts({c.name, c.reason});
    EXPECT_EQ(texts.title, c.title) << c.name;
    EXPECT_EQ(texts.message, c.message) << c.name;
  }
  // A name that is not UTF-8 still shows whole, its odd bytes as replacement characters.
  const std::pair<const char*, const char*> moves[] = {{"a.txt", "a.txt"}, {"odd\xff.txt", "odd\uFFFD.txt"}};
  for (const auto& [name, shown] : moves)
    EXPECT_EQ(move_by_copying_text(name, "/media/stick"),
              "“" + std::string(shown) +
                  "” cannot be moved directly to “/media/stick”, which is on another drive, share or device. The "
                  "items can be copied there and the originals removed once their copies are complete. An original "
                  "that changes during the move is kept.");
}

// A worker's questions wait for the window's dialog, one at a time; the check box travels in
// the answer, closing the dialog cancels, and with the window gone the worker is not held.
TEST_F(TransferPanels, AWorkerWaitsForTheNameQuestionsAnswer) {
  auto [context, window, browser] = open_browser();
  auto question = unstorable_name_questions(window);
  struct Case {
    std::uint8_t reason;
    const char* button;  // null closes the dialog
    bool for_all;
    std::uint8_t answer;
    std::size_t buttons;
  };
  for (const Case& c : {Case{0, "Replace invalid characters", false, 0, 3}, Case{1, "Rename", true, 1, 3},
                        Case{2, "Skip", true, 3, 2}, Case{0, "Skip", false, 2, 3}, Case{1, "Cancel", false, 4, 3},
                        Case{0, nullptr, false, 4, 3}}) {
    SCOPED_TRACE(c.button ? c.button : "closed");
    std::atomic<int> given = -1;
    // Two questions at once: the second waits until the first is answered.
    std::atomic<int> second = -1;
    std::thread worker([&] { given = (*question)("aux:.txt", c.reason); });
    ASSERT_TRUE(testing::wait_for([&] { return shown_dialog() != nullptr; }, 10000));
    std::thread other([&] { second = (*question)("b.txt", 2); });
    TwDialog* dialog = shown_dialog();
    EXPECT_EQ(Dialog::of(dialog).buttons().size(), c.buttons);
    EXPECT_NE(label_texts(GTK_WIDGET(dialog)).find(unstorable_name_texts({"aux:.txt", c.reason}).message),
              std::string::npos);
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(shown_dialog(), dialog);
    if (c.for_all) {
      std::vector<GtkCheckButton*> checks;
      std::function<void(GtkWidget*)> find = [&](GtkWidget* w) {
        if (GTK_IS_CHECK_BUTTON(w)) checks.push_back(GTK_CHECK_BUTTON(w));
        for (GtkWidget* child = gtk_widget_get_first_child(w); child; child = gtk_widget_get_next_sibling(child)) find(child);
      };
      find(GTK_WIDGET(dialog));
      ASSERT_EQ(checks.size(), 1u);
      gtk_check_button_set_active(checks.front(), TRUE);
    }
    if (c.button != nullptr) answer(dialog, c.button);
    else gtk_window_close(GTK_WINDOW(dialog));
    ASSERT_TRUE(testing::wait_for([&] { return given >= 0; }, 10000));
    worker.join();
    EXPECT_EQ(given, c.answer);
    ASSERT_TRUE(testing::wait_for(
        [&] { return shown_dialog() && label_texts(GTK_WIDGET(shown_dialog())).find("“b.txt”") != std::string::npos; },
        10000));
    answer(shown_dialog(), "Skip");
    ASSERT_TRUE(testing::wait_for([&] { return second >= 0; }, 10000));
    other.join();
    EXPECT_EQ(second, 2);
  }
  gtk_window_destroy(GTK_WINDOW(window));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  std::atomic<int> late = -1;
  std::thread worker([&] { late = (*question)("c.txt", 0); });
  ASSERT_TRUE(testing::wait_for([&] { return late >= 0; }, 10000));
  worker.join();
  EXPECT_EQ(late, 4);
}

// A failure asked after its job's panel moved on is answered Skip at once: the worker is not
// left waiting for a page nobody shows.
TEST_F(TransferPanels, AFailureNobodyCanBeAskedIsSkipped) {
  auto [context, window, browser] = open_browser();
  auto job = begin_job(browser, "Copying");
  ASSERT_TRUE(job);
  auto on_failure = job->context.on_failure;
  end_job(window, job);
  ASSERT_FALSE(job->context.cancelled());
  auto given = std::make_shared<std::atomic<int>>(-1);
  std::thread worker([on_failure, given] {
    ItemFailure failure;
    failure.label = "a.txt";
    failure.uri = "file:///srv/a.txt";
    failure.message = "Permission denied";
    failure.failure_class = 0;
    *given = (*on_failure)(failure);
  });
  const bool answered = testing::wait_for([&] { return *given >= 0; }, 10000);
  if (!answered) {
    worker.detach();
    FAIL() << "the worker still waits";
  }
  worker.join();
  EXPECT_EQ(*given, kAnswerSkip);
}

// Restoring a previous version copies it beside the current file as the window's one
// operation, with its undo step; while another operation runs it says so and starts nothing.
TEST_F(TransferPanels, ARestoredVersionIsCopiedBesideTheCurrentFile) {
  auto [context, window, browser] = open_browser();
  const fs::path snapshot = folder_ / "snapshot";
  const fs::path documents = folder_ / "Documents";
  fs::create_directories(snapshot);
  fs::create_directories(documents);
  std::ofstream(snapshot / "notes.txt") << "old";
  std::ofstream(documents / "notes.txt") << "new";

  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(testing::start_held_copy(browser, folder_ / "held"));
  run_copy_operation(browser, uri_of(snapshot / "notes.txt"), uri_of(documents));
  EXPECT_EQ(browser.last_toast(), "Another file operation is still running.");
  ASSERT_TRUE(testing::release_held_copy(browser));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(std::distance(fs::directory_iterator(documents), fs::directory_iterator()), 1);

  run_copy_operation(browser, uri_of(snapshot / "notes.txt"), uri_of(documents));
  EXPECT_TRUE(operation_busy(browser));
  std::ofstream(folder_ / "other.txt") << "other";
  EXPECT_FALSE(copy_begins(browser, folder_ / "other.txt", documents));
  ASSERT_TRUE(testing::wait_for([&] { return !operation_busy(browser); }, 15000));
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(documents)) {
    std::ifstream in(entry.path());
    std::string text;
    in >> text;
    contents[entry.path().filename()] = text;
  }
  ASSERT_EQ(contents.size(), 2u) << "the copy of other.txt never started";
  EXPECT_EQ(contents["notes.txt"], "new");
  contents.erase("notes.txt");
  EXPECT_EQ(contents.begin()->second, "old") << contents.begin()->first;
  EXPECT_TRUE(window_journal(browser).next_step_caption(JournalDirection::Undo).has_value());
}

// A destination that cannot take items stops the transfer before anything is written, with a
// dialog that says why; the toast stays quiet.
TEST_F(TransferPanels, ADestinationThatFailsItsCheckIsNamedInADialog) {
  auto [context, window, browser] = open_browser();
  const fs::path from = folder_ / "from";
  fs::create_directories(from);
  std::ofstream(from / "a.txt") << "a";
  std::ofstream(folder_ / "not-a-folder") << "f";
  const std::string toast_before = browser.last_toast();
  run_transfer_task(browser, {uri_of(from / "a.txt")}, uri_of(folder_ / "not-a-folder"), TransferMode::Copy);
  ASSERT_TRUE(testing::wait_for([&] { return shown_dialog() != nullptr; }, 10000));
  TwDialog* dialog = shown_dialog();
  EXPECT_STREQ(gtk_label_get_text(DialogFrame::of(Dialog::of(dialog).frame()).title_label()),
               "Could not check destination");
  EXPECT_FALSE(label_texts(GTK_WIDGET(dialog)).empty());
  // The job stays until the message is read, so nothing else starts under it.
  EXPECT_TRUE(browser.file_operations_running());
  answer(dialog, "OK");
  ASSERT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 10000));
  EXPECT_EQ(browser.last_toast(), toast_before);
  EXPECT_TRUE(fs::exists(from / "a.txt"));
  EXPECT_TRUE(fs::is_regular_file(folder_ / "not-a-folder"));
}

// A move onto another file system asks first: Cancel keeps everything where it was, the
// copy-and-remove answer moves the file.
TEST_F(TransferPanels, AMoveToAnotherDriveAsksBeforeCopying) {
  auto [context, window, browser] = open_browser();
  testing::OtherDriveFolder drive(folder_, "tw-move");
  if (!drive.on_another_drive()) GTEST_SKIP() << "the test folder is on the same file system as /dev/shm";
  const fs::path& other_drive = drive.path();
  std::ofstream(folder_ / "report.txt") << "quarterly";
  for (const char* button : {"Cancel", "Copy, then remove originals"}) {
    SCOPED_TRACE(button);
    run_transfer_task(browser, {uri_of(folder_ / "report.txt")}, uri_of(other_drive), TransferMode::Move);
    ASSERT_TRUE(testing::wait_for([&] { return shown_dialog() != nullptr; }, 15000));
    EXPECT_NE(label_texts(GTK_WIDGET(shown_dialog())).find(move_by_copying_text("report.txt", other_drive.string())),
              std::string::npos)
        << label_texts(GTK_WIDGET(shown_dialog()));
    answer(shown_dialog(), button);
    const bool moved = std::string(button) != "Cancel";
    if (!moved) {
      // Not moved, the item fails as any item would: its failure page asks what next.
      TwTransferPanel* panel = browser.built().transfer_panel;
      ASSERT_TRUE(testing::wait_for([&] { return TransferPanel::failure_page(panel) != nullptr; }, 15000));
      TransferPanel::cancel(panel);
    }
    ASSERT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 15000));
    EXPECT_EQ(fs::exists(folder_ / "report.txt"), !moved);
    EXPECT_EQ(fs::exists(other_drive / "report.txt"), moved);
  }
  std::ifstream in(other_drive / "report.txt");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "quarterly");
}

TEST(FailureTexts, KnownSystemSentencesGetTheirCode) {
  struct Case {
    const char* error;
    const char* hint;
  } cases[] = {
      {"Could not copy a.txt: Access is denied.", "Error 0x80070005: Access is denied."},
      {"The media is write protected.", "Error 0x80070013: The media is write protected."},
      {"Could not copy a.txt: something odd", "Could not copy a.txt: something odd"},
      {"Access is denied", "Access is denied"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_code_hint(c.error), c.hint) << c.error;
  EXPECT_TRUE(is_write_protected_text("x: The media is write protected."));
  EXPECT_FALSE(is_write_protected_text("x: Access is denied."));

  ItemFailure move;
  move.action = 1;
  move.message = "Could not move: The device is not ready.";
  ItemFailure remove = move;
  remove.action = 3;
  EXPECT_EQ(failure_dialog_texts(FailureKind::DestinationAccessDenied, move, false, "").message,
            "You'll need to provide administrator permission to move to this folder");
  EXPECT_EQ(failure_dialog_texts(FailureKind::DeleteAccessDenied, remove, true, "").title, "Folder Access Denied");
  const FailureTexts unexpected = failure_dialog_texts(FailureKind::Unexpected, remove, false, "");
  EXPECT_TRUE(unexpected.message.starts_with("An unexpected error is keeping you from deleting the file."));
  EXPECT_EQ(unexpected.hint, "Error 0x80070015: The device is not ready.");
  EXPECT_EQ(failure_dialog_texts(FailureKind::NotFound, move, false, "Downloads").hint,
            "This is no longer located in Downloads. Verify the item's location and try again.");
}

TEST(FailureTexts, AnswersFollowTheKindAndTheRefusal) {
  PreparedFailure plain;
  plain.kind = FailureKind::AccessDenied;
  PreparedFailure admin;
  admin.kind = FailureKind::DestinationAccessDenied;
  PreparedFailure refused = admin;
  refused.admin_refusal = "no";
  PreparedFailure deletion;
  deletion.kind = FailureKind::DeleteAccessDenied;
  deletion.delete_action = true;
  using C = FailureChoice;
  struct Case {
    const PreparedFailure& p;
    FailurePageAnswer answer;
    FailureAnswer response;
  } cases[] = {
      {plain, {C::Primary, false}, 0},      {plain, {C::Second, false}, kAnswerSkip},
      {plain, {C::Second, true}, kAnswerSkipAll}, {plain, {C::Cancel, true}, kAnswerCancel},
      {admin, {C::Primary, false}, 1},      {admin, {C::Primary, true}, 2},
      {deletion, {C::Primary, true}, 1},  // a deletion is never elevated for all
      // A refused administrator location still goes on as administrator: the worker says why.
      {refused, {C::Primary, false}, 1}, {refused, {C::Primary, true}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_response(c.p, c.answer), c.response);
  const FailurePagePrompt offered = failure_page_prompt(refused);
  EXPECT_TRUE(offered.admin);
  EXPECT_EQ(offered.primary_label, "Continue");
  EXPECT_EQ(offered.second_label, "Skip");
  EXPECT_EQ(offered.message.find("no"), std::string::npos) << "the refusal is not shown here";
  g_object_ref_sink(offered.item_widget);
  g_object_unref(offered.item_widget);
}

// The failure page's button with the label, or null.
GtkWidget* page_button(TwTransferPanel* panel, const std::string& label) {
  GtkWidget* found = nullptr;
  std::function<void(GtkWidget*)> find = [&](GtkWidget* w) {
    if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr && gtk_button_get_label(GTK_BUTTON(w)) == label)
      found = w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) find(c);
  };
  if (GtkWidget* page = TransferPanel::failure_page(panel)) find(page);
  return found;
}

// A copy into the user's own read-only folder: the job's panel asks on a failure page that says
// so and offers to try again; no administrator is asked for, as nobody else owns the folder.
TEST_F(TransferPanels, AFailedItemIsAskedOnThePanelsFailurePage) {
  auto [context, window, browser] = open_browser();
  const fs::path from = folder_ / "from";
  const fs::path locked = folder_ / "locked";
  fs::create_directories(from);
  fs::create_directories(locked);
  std::ofstream(from / "a.txt") << "a";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  TwTransferPanel* panel = browser.built().transfer_panel;
  run_transfer_task(browser, {uri_of(from / "a.txt")}, uri_of(locked), TransferMode::Copy);
  ASSERT_TRUE(testing::wait_for([&] { return TransferPanel::failure_page(panel) != nullptr; }, 10000))
      << browser.last_toast();
  EXPECT_EQ(text_of(panel, "percent_label"), "Destination Folder Access Denied");
  // The page sits between the free-space question and the progress bar.
  GtkWidget* before_page = gtk_widget_get_prev_sibling(TransferPanel::failure_page(panel));
  ASSERT_NE(before_page, nullptr);
  EXPECT_TRUE(gtk_widget_has_css_class(before_page, "space-question"));
  std::vector<std::string> buttons;
  std::string texts;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (GTK_IS_BUTTON(w) && !GTK_IS_CHECK_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr)
      buttons.push_back(gtk_button_get_label(GTK_BUTTON(w)));
    if (GTK_IS_LABEL(w)) texts += std::string(gtk_label_get_text(GTK_LABEL(w))) + "\n";
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
  };
  walk(TransferPanel::failure_page(panel));
  EXPECT_EQ(buttons, (std::vector<std::string>{"Try Again", "Skip", "Cancel"}));
  EXPECT_NE(texts.find(own_read_only_folder_message()), std::string::npos) << texts;
  EXPECT_EQ(texts.find("administrator permission to copy"), std::string::npos) << texts;
  EXPECT_EQ(texts.find("Other users can change"), std::string::npos) << texts;
  // The details name the item and the folder whole: their values wrap, never cut short.
  GtkWidget* details = TransferPanel::failure_details(panel);
  ASSERT_NE(details, nullptr);
  std::vector<std::string> captions;
  bool caption = true;
  for (GtkWidget* c = gtk_widget_get_first_child(details); c != nullptr; c = gtk_widget_get_next_sibling(c), caption = !caption) {
    ASSERT_TRUE(GTK_IS_LABEL(c));
    if (caption) {
      captions.push_back(gtk_label_get_text(GTK_LABEL(c)));
      continue;
    }
    EXPECT_TRUE(gtk_label_get_wrap(GTK_LABEL(c))) << gtk_label_get_text(GTK_LABEL(c));
    EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(c)), PANGO_ELLIPSIZE_NONE) << gtk_label_get_text(GTK_LABEL(c));
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"Source", "Destination"}));
  TwProgressWindow* progress = ProgressWindow::existing(browser.context());
  ASSERT_NE(progress, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(progress)), "1 Interrupted Action");
  // Skip leaves the item; the copy ends and the page is gone.
  GtkWidget* skip = page_button(panel, "Skip");
  ASSERT_NE(skip, nullptr);
  // The worker waits for the answer: the page stays until it is given.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(text_of(panel, "percent_label"), "Destination Folder Access Denied");
  tw::testing::press(GTK_WIDGET(skip));
  // The answer was the item's end: no page with OK tells of it again, and the job ends with it.
  const auto ok_button = [&]() -> GtkWidget* {
    GtkWidget* found = nullptr;
    std::function<void(GtkWidget*)> look = [&](GtkWidget* w) {
      if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr &&
          std::string(gtk_button_get_label(GTK_BUTTON(w))) == "OK")
        found = w;
      for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) look(c);
    };
    if (GtkWidget* page = TransferPanel::failure_page(panel)) look(page);
    return found;
  };
  std::string told_again;
  ASSERT_TRUE(testing::wait_for([&] {
    if (GtkWidget* ok = ok_button()) {
      told_again = text_of(panel, "percent_label");
      tw::testing::press(GTK_WIDGET(ok));
    }
    return !browser.file_operations_running();
  }, 10000));
  EXPECT_EQ(told_again, "");
  EXPECT_EQ(TransferPanel::failure_page(panel), nullptr);
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(locked / "a.txt"));
}

// Made writable while the page waits, the folder takes the item on Try Again, pressed with the
// real pointer on the progress window.
TEST_F(TransferPanels, TryAgainCopiesOnceTheOwnFolderIsWritable) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  auto [context, window, browser] = open_browser();
  const fs::path from = folder_ / "from";
  const fs::path locked = folder_ / "locked";
  fs::create_directories(from);
  fs::create_directories(locked);
  std::ofstream(from / "a.txt") << "a";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  TwTransferPanel* panel = browser.built().transfer_panel;
  run_transfer_task(browser, {uri_of(from / "a.txt")}, uri_of(locked), TransferMode::Copy);
  ASSERT_TRUE(testing::wait_for([&] { return TransferPanel::failure_page(panel) != nullptr; }, 10000))
      << browser.last_toast();
  GtkWidget* again = page_button(panel, "Try Again");
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(again) && gtk_widget_get_width(again) > 0; }, 5000));
  testing::wait_for([] { return false; }, 300);
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_TRUE(testing::xdotool("mousemove " + testing::screen_centre(again) + " click 1"));
  ASSERT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 10000));
  EXPECT_TRUE(fs::exists(locked / "a.txt"));
}

// A new folder in the user's own read-only folder says why it could not be made, in the error's
// own words.
TEST_F(TransferPanels, ANewFolderInTheOwnReadOnlyFolderSaysSo) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path locked = folder_ / "locked";
  fs::create_directories(locked);
  std::ofstream(locked / "a.txt") << "a";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(locked));
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_set_title(GTK_WINDOW(window), "tw-own-read-only");
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-own-read-only windowfocus --sync"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 5000));
  ASSERT_TRUE(testing::wait_for([&] { return browser.current_location() == uri_of(locked); }, 5000));
  testing::wait_for([] { return false; }, 500);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+shift+n"));
  // The error's own text: the folder it could not make, and why.
  EXPECT_TRUE(testing::wait_for([&] { return browser.last_toast().ends_with("Access is denied."); }, 5000))
      << browser.last_toast();
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
}

// The taskbar hears of running actions through the launcher entry's "Update" signal on the
// session bus: shown at the start, the fraction as it grows, hidden at the end.
TEST_F(TransferPanels, TheTaskbarHearsTheCombinedProgress) {
  TwBrowserWindow* window = build([](Preferences& p) { p.copy_speed_limit_mib = 1; }).new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  std::vector<std::string> heard;
  const guint watch = g_dbus_connection_signal_subscribe(
      peer_, nullptr, "com.canonical.Unity.LauncherEntry", "Update", "/io/orvalend/Development/LauncherEntry", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
        GLibPtr<char> text{g_variant_print(parameters, FALSE)};
        static_cast<std::vector<std::string>*>(data)->push_back(text.get());
      },
      &heard, nullptr);
  // Taken back however the test ends: a signal heard later would write into a gone vector.
  struct Unsubscribe {
    GDBusConnection* connection;
    guint watch;
    ~Unsubscribe() { g_dbus_connection_signal_unsubscribe(connection, watch); }
  } unsubscribe{peer_, watch};
  // The bus takes the match rule before this call's answer: no signal sent after it is missed.
  GVariant* id = g_dbus_connection_call_sync(peer_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                             "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (id != nullptr) g_variant_unref(id);
  // A real copy held back by the speed limit, reporting block by block.
  const fs::path from = folder_ / "from", to = folder_ / "to";
  write_mib(from / "big.bin", 3);
  fs::create_directories(to);
  ASSERT_TRUE(copy_begins(browser, from / "big.bin", to));
  ASSERT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 20000));
  ASSERT_TRUE(fs::exists(to / "big.bin"));
  const std::string entry = "('application://io.orvalend.Development.desktop', ";
  const std::string hidden = entry + "{'progress-visible': <false>})";
  ASSERT_TRUE(testing::wait_for([&] { return !heard.empty() && heard.back() == hidden; }, 5000))
      << ::testing::PrintToString(heard);
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  ASSERT_GE(heard.size(), 4u) << ::testing::PrintToString(heard);
  EXPECT_EQ(heard.front(), entry + "{'progress-visible': <true>, 'progress': <0.0>})");
  EXPECT_EQ(heard.back(), hidden);
  // Between them the fraction grows, never told twice for one percent.
  long last = 0;
  for (std::size_t i = 1; i + 1 < heard.size(); ++i) {
    const std::string& line = heard[i];
    const std::string head = entry + "{'progress-visible': <true>, 'progress': <";
    ASSERT_TRUE(line.starts_with(head)) << line;
    const long percent = std::lround(std::stod(line.substr(head.size())) * 100);
    EXPECT_GT(percent, last) << line;
    last = percent;
  }
}

TEST(UndoJournal, NamesItsNextStepsAndKeepsAHundred) {
  Ref<GObject> owner = adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  FileOperations& journal = FileOperations::of(owner.get());
  using D = JournalDirection;
  EXPECT_FALSE(journal.next_step_caption(D::Undo));
  EXPECT_FALSE(journal.take(D::Redo));
  for (int i = 0; i < 101; ++i) journal.record(UndoStep{undo::Copies{{"file:///x/" + std::to_string(i)}}});
  journal.record(UndoStep{undo::Rename{"file:///x/a", "file:///x/b"}});
  EXPECT_EQ(journal.next_step_caption(D::Undo), "Undo Rename");
  auto taken = journal.take(D::Undo);
  ASSERT_TRUE(taken);
  // The reverse keeps the kind it reverses, with a time of its own.
  journal.record_inverse(D::Undo, taken->kind, UndoStep{undo::Trashed{{"/x/b"}, 7}});
  EXPECT_EQ(journal.next_step_caption(D::Redo), "Redo Rename");
  EXPECT_EQ(journal.next_step_caption(D::Undo), "Undo Copy");
  // One put back keeps its kind and time.
  auto copy = journal.take(D::Undo);
  ASSERT_TRUE(copy);
  const std::int64_t recorded = copy->recorded_at;
  journal.put_back(D::Undo, std::move(*copy));
  auto again = journal.take(D::Undo);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->recorded_at, recorded);
  EXPECT_EQ(again->kind, UndoKind::Copy);
  journal.put_back(D::Undo, std::move(*again));
  int left = 0;
  while (journal.take(D::Undo)) ++left;
  EXPECT_EQ(left, 99);  // 100 kept, the oldest two fell off, one is undone
  // A new step after an undo drops what could be redone.
  journal.record(UndoStep{undo::Moves{{{"file:///x/c", "file:///y/c"}}}});
  EXPECT_FALSE(journal.next_step_caption(D::Redo));
}

// The journal carries the cached thumbnails of the files a recorded step renamed or moved:
// a rename, the moves inside a batch, and the reverse step of an undo alike.
TEST_F(TransferPanels, TheJournalCarriesTheThumbnailsOfWhatItRecordsAsMoved) {
  const std::string cache = g_get_user_cache_dir();
  Ref<GObject> owner = adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  FileOperations& journal = FileOperations::of(owner.get());
  const struct {
    const char* name;
    std::function<void(const std::string&, const std::string&)> record;
  } cases[] = {
      {"renamed", [&](const std::string& a, const std::string& b) { journal.record(UndoStep{undo::Rename{a, b}}); }},
      {"batch",
       [&](const std::string& a, const std::string& b) {
         undo::Replace batch;
         batch.steps.push_back(UndoStep{undo::Moves{{{a, b}}}});
         batch.kind = UndoKind::Move;
         journal.record(UndoStep{std::move(batch)});
       }},
      {"reversed",
       [&](const std::string& a, const std::string& b) {
         journal.record_inverse(JournalDirection::Undo, UndoKind::Rename, UndoStep{undo::Renames{{{a, b}}}});
       }},
  };
  for (const auto& c : cases) {
    const fs::path before = folder_ / (std::string(c.name) + "-before.png");
    const fs::path after = folder_ / (std::string(c.name) + "-after.png");
    Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 20, 20));
    gdk_pixbuf_fill(pixbuf.get(), 0x3060d0ff);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), before.c_str(), "png", nullptr, nullptr));
    struct stat st {};
    ASSERT_EQ(stat(before.c_str(), &st), 0);
    const std::string old_uri = uri_of(before), new_uri = uri_of(after);
    const std::string old_thumb = cached_thumbnail_path(cache, old_uri, ThumbnailSizeClass::Normal);
    const std::string new_thumb = cached_thumbnail_path(cache, new_uri, ThumbnailSizeClass::Normal);
    fs::create_directories(fs::path(old_thumb).parent_path());
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), old_thumb.c_str(), "png", nullptr, "tEXt::Thumb::URI", old_uri.c_str(),
                                "tEXt::Thumb::MTime", std::to_string(st.st_mtime).c_str(), nullptr));
    fs::rename(before, after);
    c.record(old_uri, new_uri);
    EXPECT_TRUE(testing::wait_for([&] { return fs::exists(new_thumb) && !fs::exists(old_thumb); }, 10000)) << c.name;
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A previous version is read-only to every transfer of the window; copying out of one (to
// restore a copy) is what it is for.
TEST_F(TransferPanels, TransfersNeverWriteIntoAPreviousVersion) {
  auto [context, window, browser] = open_browser();
  const fs::path live = folder_ / "live";
  const fs::path version = folder_ / "@GMT-2024.05.01-10.00.00";
  fs::create_directories(live);
  fs::create_directories(version);
  std::ofstream(live / "new.txt") << "new";
  std::ofstream(version / "old.txt") << "old";
  struct Case {
    fs::path item;
    fs::path into;
    TransferMode mode;
    bool written;
  };
  const Case cases[] = {
      {live / "new.txt", version, TransferMode::Copy, false},
      {live / "new.txt", version, TransferMode::Move, false},
      {version / "old.txt", live, TransferMode::Move, false},  // a move would take it out of the version
      {version / "old.txt", live, TransferMode::Copy, true},
  };
  for (const Case& c : cases) {
    bool ended = false;
    run_transfer_task(browser, {uri_of(c.item)}, uri_of(c.into), c.mode, {}, [&](BrowserWindow*) { ended = true; });
    ASSERT_TRUE(testing::wait_for([&] { return ended && !browser.file_operations_running(); }, 15000));
    EXPECT_EQ(fs::exists(c.into / c.item.filename()), c.written) << c.item << " -> " << c.into;
    EXPECT_TRUE(fs::exists(c.item)) << c.item;
    if (c.written) continue;
    // The refused run says why in the dialog of a stopped operation.
    ASSERT_TRUE(testing::wait_for([&] { return shown_dialog() != nullptr; }, 10000)) << c.item;
    TwDialog* dialog = shown_dialog();
    EXPECT_STREQ(gtk_label_get_text(DialogFrame::of(Dialog::of(dialog).frame()).title_label()), "Operation stopped");
    EXPECT_NE(label_texts(GTK_WIDGET(dialog)).find("Previous-version locations are read-only"), std::string::npos)
        << label_texts(GTK_WIDGET(dialog));
    answer(dialog, "OK");
    ASSERT_TRUE(testing::wait_for([&] { return shown_dialog() == nullptr; }, 10000));
  }
}

// The names players are kept off during a transfer: the items of a move, then the address each
// takes in the destination, as GIO itself names the child. Local addresses go by their paths
// (escapes, "..", doubled and trailing slashes, other characters); the rest through GIO's files.
// An item that lies in the destination already is touched by neither a copy nor a move.
TEST(TransferReleaseAddresses, MovedItemsAndEachItemsNameInTheDestinationAsGioNamesIt) {
  const std::vector<std::string> items = {
      "file:///tmp/a/b.txt",
      "file:///tmp/a/with%20space.txt",
      "file:///tmp/a/caf%C3%A9",
      "file:///tmp/a/x/../y.txt",
      "file:///tmp//doubled//z",
      "file:///tmp/a/folder/",
      "file:///tmp/a/hash%23and%3Fquery",
      "file:///tmp/a/percent%2525",
      "file://elsewhere/tmp/remote.txt",
      "file:///tmp/a/escaped%2Fslash",
      "file:///tmp/a/tilde~dash-under_score.x",
      "file:///tmp/a/bang!plus+",
      "file:///tmp/a/bang%21",
      "smb://server/share/doc.odt",
      "trash:///item",
  };
  for (const TransferMode mode : {TransferMode::Copy, TransferMode::Move})
    for (const std::string destination : {"file:///tmp/dest", "file:///tmp/dest/", "file:///", "file:///tmp/de%20st",
                                          "file:///tmp/d%C3%A9", "smb://server/share/in", "file:///tmp/a",
                                          "file:///tmp/a/", "smb://server/share"}) {
      std::vector<std::string> expected, places;
      Ref<GFile> folder = adopt(g_file_new_for_uri(destination.c_str()));
      for (const std::string& item : items) {
        Ref<GFile> source = adopt(g_file_new_for_uri(item.c_str()));
        Ref<GFile> parent = adopt(g_file_get_parent(source.get()));
        if (parent && g_file_equal(parent.get(), folder.get())) continue;
        if (mode == TransferMode::Move) expected.push_back(item);
        GLibPtr<char> name{g_file_get_basename(source.get())};
        if (name == nullptr) continue;
        Ref<GFile> child = adopt(g_file_get_child(folder.get(), name.get()));
        places.emplace_back(GLibPtr<char>{g_file_get_uri(child.get())}.get());
      }
      expected.insert(expected.end(), places.begin(), places.end());
      EXPECT_EQ(transfer_release_addresses(mode, items, destination), expected)
          << destination << (mode == TransferMode::Move ? " move" : " copy");
    }
  EXPECT_EQ(transfer_release_addresses(TransferMode::Move, items, ""), items);
  EXPECT_TRUE(transfer_release_addresses(TransferMode::Copy, items, "").empty());
  // The root has no name to take in a folder: a move releases it as itself only.
  EXPECT_EQ(transfer_release_addresses(TransferMode::Move, {"file:///"}, "file:///tmp/dest"),
            std::vector<std::string>{"file:///"});
  EXPECT_TRUE(transfer_release_addresses(TransferMode::Copy, {"file:///"}, "file:///tmp/dest").empty());
}

}  // namespace
}  // namespace tw
