// How the window asks about a worker's failed item: the free-space question, the unavailable
// location box, the item card's facts and icon, and the permanent-delete page before an
// administrator deletion.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tw-app/dialog/window.hpp"
#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/file_ops/failure_dialog.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-app/tests/support/press.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
class FailureQuestions : public WindowFixture {
 protected:
  // A window on `folder` with its one item selected, after the real Delete key: the question
  // it asks, or none.
  TwDialog* press_delete(const fs::path& folder, bool confirm_trash, TwBrowserWindow*& window) {
    window = build([&](Preferences& p) { p.confirm_trash = confirm_trash; }).new_window(app_, uri_of(folder));
    BrowserWindow& browser = BrowserWindow::of(window);
    gtk_window_present(GTK_WINDOW(window));
    FolderPane& pane = FolderPane::of(browser.parts().folder_pane);
    if (!testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) && pane.item_count() == 1; }, 5000))
      return nullptr;
    pane.select_uris({uri_of(*fs::directory_iterator(folder))});
    pane.focus_items();
    if (!testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))) ||
        !testing::wait_for([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 5000) ||
        !testing::xdotool("key Delete"))
      return nullptr;
    TwDialog* confirm = nullptr;
    (void)testing::wait_for([&] { return (confirm = shown_dialog()) != nullptr; }, 5000);
    return confirm;
  }
};

std::string label_of(TwTransferPanel* panel, const char* child) {
  return gtk_label_get_text(GTK_LABEL(TransferPanel::child(panel, child)));
}

// Asks a failure from a thread of its own, as the engine's workers do.
class AskingWorker {
 public:
  AskingWorker(decltype(OperationContext::on_failure) on_failure, ItemFailure failure)
      : thread_([on_failure, failure, given = given_] { *given = (*on_failure)(failure); }) {}
  ~AskingWorker() {
    if (thread_.joinable()) thread_.detach();
  }
  int answer() const { return *given_; }
  // The answer, or -1 while the worker still waits.
  int wait() {
    if (!testing::wait_for([&] { return *given_ >= 0; }, 10000)) return -1;
    thread_.join();
    return *given_;
  }

 private:
  std::shared_ptr<std::atomic<int>> given_ = std::make_shared<std::atomic<int>>(-1);
  std::thread thread_;
};

TEST(FailureTexts, FreeSpaceTextsFollowTheActionAndWhatIsKnown) {
  const std::string advice = "Delete or move files so you have enough space.";
  struct Case {
    std::uint8_t action;
    std::optional<std::uint64_t> needed;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> space;
    std::string message;
    std::vector<std::string> facts;
  } cases[] = {
      {0, 2000000, std::pair{1000000ull, 8000000ull}, format_size(2000000) + " is needed to copy this item. " + advice,
       {"Space free: " + format_size(1000000), "Total size: " + format_size(8000000)}},
      {1, 5000, std::nullopt, format_size(5000) + " is needed to move this item. " + advice, {}},
      {2, 5000, std::nullopt, format_size(5000) + " is needed to copy this item. " + advice, {}},
      {0, std::nullopt, std::nullopt, advice, {}},
  };
  for (const Case& c : cases) {
    const SpaceTexts texts = free_space_texts(c.action, "Stick", c.needed, c.space);
    EXPECT_EQ(texts.title, "There is not enough space on Stick.");
    EXPECT_EQ(texts.message, c.message);
    EXPECT_EQ(texts.facts, c.facts);
  }
}

TEST(FailureTexts, TheCardTellsWhatIsKnownOfTheItem) {
  FailedItemFacts folder;
  folder.is_folder = true;
  folder.size = 10;
  folder.modified = 1700000000;
  FailedItemFacts dated_folder = folder;
  dated_folder.created = 1600000000;
  FailedItemFacts file;
  file.type_label = "Text Document";
  file.size = 1234;
  file.modified = 1700000000;
  FailedItemFacts picture;
  picture.size = 99;
  const auto dims = std::optional<std::pair<int, int>>(std::pair{640, 480});
  struct Case {
    const FailedItemFacts& item;
    std::optional<std::pair<int, int>> dimensions;
    std::vector<std::string> facts;
  } cases[] = {
      {folder, std::nullopt, {}},
      {dated_folder, dims, {"Date created: " + format_timestamp(1600000000)}},
      {file, std::nullopt,
       {"Type: Text Document", "Size: " + format_size(1234), "Date modified: " + format_timestamp(1700000000)}},
      {file, dims, {"Item type: Text Document", "Dimensions: 640 x 480", "Size: " + format_size(1234)}},
      {picture, dims, {"Dimensions: 640 x 480", "Size: " + format_size(99)}},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_item_facts(c.item, c.dimensions), c.facts);

  struct Icon {
    const char* name;
    const char* type;
    int code;
  } icons[] = {
      {"notes.txt", "text/plain", 74}, {"photo.png", "image/png", 92}, {"clip.mp4", "video/mp4", 150},
      {"song.ogg", "audio/ogg", 85},   {"paper.pdf", "application/pdf", 69},
  };
  for (const Icon& i : icons) EXPECT_EQ(failed_item_icon(i.name, std::string(i.type)), i.code) << i.name;
}

// The rows name only what the failure knows, with the window's drive names.
TEST(FailureTexts, TheLocationRowsNameWhatTheFailureKnows) {
  Environment window_titles;
  window_titles.drives.push_back({"mtp://Phone_123/", "Holiday Phone"});
  struct Case {
    const char* uri;
    std::optional<std::string> destination;
    std::vector<std::pair<std::string, std::string>> rows;
  } cases[] = {
      {"mtp://Phone_123/", std::nullopt, {{"Source", "Holiday Phone"}}},
      {"", std::string("mtp://Phone_123/"), {{"Destination", "Holiday Phone"}}},
      {"", std::nullopt, {}},
      {"file:///srv/a.txt", std::string("mtp://Phone_123/"),
       {{"Source", "/srv/a.txt"}, {"Destination", "Holiday Phone"}}},
  };
  for (const Case& c : cases) {
    ItemFailure failure;
    failure.uri = c.uri;
    failure.destination = c.destination;
    EXPECT_EQ(failure_location_rows(window_titles, failure), c.rows) << c.uri;
  }
}

// The card's picture is left out of what screen readers say: the name beside it says it all.
TEST(FailurePages, TheItemCardShowsTheNameThenEachFact) {
  GtkWidget* card = g_object_ref_sink(failed_item_card("report.txt", 74, {"Type: Text", "Size: 12 bytes"}));
  EXPECT_TRUE(gtk_widget_has_css_class(card, "failed-item"));
  GtkWidget* icon = gtk_widget_get_first_child(card);
  ASSERT_TRUE(GTK_IS_IMAGE(icon));
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(icon)), GTK_ACCESSIBLE_ROLE_PRESENTATION);
  EXPECT_EQ(gtk_widget_get_valign(icon), GTK_ALIGN_START);
  GtkWidget* text = gtk_widget_get_next_sibling(icon);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(gtk_widget_get_hexpand(text));
  std::vector<std::string> lines;
  for (GtkWidget* line = gtk_widget_get_first_child(text); line != nullptr; line = gtk_widget_get_next_sibling(line)) {
    lines.emplace_back(gtk_label_get_text(GTK_LABEL(line)));
    EXPECT_TRUE(gtk_label_get_wrap(GTK_LABEL(line)));
    EXPECT_EQ(gtk_label_get_xalign(GTK_LABEL(line)), 0.0F);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"report.txt", "Type: Text", "Size: 12 bytes"}));
  EXPECT_TRUE(gtk_widget_has_css_class(gtk_widget_get_first_child(text), "failed-item-name"));
  g_object_unref(card);
}

TEST(FailureTexts, AnUnavailableLocationEndsInItsSeparator) {
  struct Case {
    const char* title;
    const char* shown;
  } cases[] = {
      {"/media/stick", "/media/stick/"},
      {"/media/stick/", "/media/stick/"},
      {"\\\\server\\share", "\\\\server\\share\\"},
      {"C:\\", "C:\\"},
      {"\\", "\\"},
  };
  for (const Case& c : cases) {
    const std::string message = unavailable_location_message(c.title);
    EXPECT_TRUE(message.starts_with(std::string(c.shown) + " is unavailable. If the location is on this PC"))
        << message;
  }
}

// A copy that cannot fit (an item far larger than the drive, held as a sparse file) asks the
// free-space question on the job's panel: Try Again checks again, Cancel stops with nothing
// written.
TEST_F(FailureQuestions, ACopyThatCannotFitAsksForSpace) {
  auto [context, window, browser] = open_browser();
  const fs::path from = folder_ / "from";
  const fs::path to = folder_ / "to";
  fs::create_directories(from);
  fs::create_directories(to);
  // The largest sparse size the file system takes, from a petabyte down.
  std::uint64_t huge = 0;
  {
    const int fd = ::open((from / "huge.img").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    for (int bits = 50; bits >= 38 && huge == 0; --bits)
      if (::ftruncate(fd, static_cast<off_t>(1ull << bits)) == 0) huge = 1ull << bits;
    ::close(fd);
  }
  if (huge == 0 || fs::space(to).available >= huge) GTEST_SKIP() << "the test folder's drive is too large";
  TwTransferPanel* panel = browser.built().transfer_panel;
  run_transfer_task(browser, {uri_of(from / "huge.img")}, uri_of(to), TransferMode::Copy);
  const auto asking = [&] { return gtk_widget_get_visible(TransferPanel::child(panel, "space_question")); };
  ASSERT_TRUE(testing::wait_for(asking, 10000)) << browser.last_toast();
  EXPECT_TRUE(TransferPanel::is_asking(panel));
  EXPECT_TRUE(label_of(panel, "percent_label").starts_with("There is not enough space on ")) << label_of(panel, "percent_label");
  EXPECT_EQ(label_of(panel, "space_label"),
            format_size(huge) + " is needed to copy this item. Delete or move files so you have enough space.");
  EXPECT_TRUE(label_of(panel, "space_drive_label").starts_with("Space free: ")) << label_of(panel, "space_drive_label");
  EXPECT_TRUE(gtk_widget_get_visible(TransferPanel::child(panel, "space_drive_label")));
  TwProgressWindow* progress = ProgressWindow::existing(browser.context());
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(progress)));
  // "More details" shows the details under the question too; the bar stays away while it asks.
  for (const bool expanded : {true, false}) {
    tw::testing::press(GTK_WIDGET(ProgressWindow::details_button(progress)));
    ASSERT_EQ(ProgressWindow::details_expanded(progress), expanded);
    EXPECT_EQ(gtk_widget_get_visible(TransferPanel::child(panel, "details")), expanded) << expanded;
    EXPECT_FALSE(gtk_widget_get_visible(TransferPanel::child(panel, "progress_bar"))) << expanded;
    EXPECT_TRUE(asking());
  }

  // Try Again measures again and, still short, asks again.
  tw::testing::press(GTK_WIDGET(TransferPanel::child(panel, "space_retry_button")));
  EXPECT_FALSE(asking());
  ASSERT_TRUE(testing::wait_for(asking, 10000));
  tw::testing::press(GTK_WIDGET(TransferPanel::child(panel, "space_cancel_button")));
  ASSERT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 10000));
  EXPECT_FALSE(asking());
  EXPECT_FALSE(fs::exists(to / "huge.img"));
}

// A free-space question of a job that is already cancelled is answered Cancel at once.
TEST_F(FailureQuestions, ACancelledJobIsNotAskedForSpace) {
  auto [context, window, browser] = open_browser();
  auto job = begin_job(browser, "Copying");
  ASSERT_TRUE(job);
  TransferPanel::cancel(job->panel);
  ItemFailure failure;
  failure.label = "a.bin";
  failure.destination = uri_of(folder_);
  failure.failure_class = 1;
  AskingWorker worker(job->context.on_failure, failure);
  EXPECT_EQ(worker.wait(), kAnswerCancel);
  end_job(window, job);
}

// A copy of a named pipe fails, and the failed item is probed for picture dimensions; but the
// probe hangs on the pipe nobody writes to, and holds the question back no longer than a moment:
// the page is shown and answered.
TEST_F(FailureQuestions, AHangingPictureProbeDoesNotHoldTheQuestionBack) {
  const fs::path from = folder_ / "from", to = folder_ / "to";
  fs::create_directories(from);
  fs::create_directories(to);
  const fs::path pipe = from / "stuck.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto [context, window, browser] = open_browser();
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwTransferPanel* panel = browser.built().transfer_panel;
  run_transfer_task(browser, {uri_of(pipe)}, uri_of(to), TransferMode::Copy);
  ASSERT_TRUE(testing::wait_for([&] { return TransferPanel::failure_page(panel) != nullptr; }, 5000));
  GtkWidget* skip = testing::button_labelled(TransferPanel::failure_page(panel), "Skip");
  ASSERT_NE(skip, nullptr);
  ASSERT_TRUE(tw::testing::press(skip));
  EXPECT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 10000));
  EXPECT_TRUE(fs::is_empty(to));
  // The probe still waits on the pipe: a writer that comes and goes lets it end.
  const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) ::close(writer);
}

// A location that went away is told in a box over the progress window, answered OK, and the
// worker stops.
TEST_F(FailureQuestions, AnUnavailableLocationIsToldInABox) {
  auto [context, window, browser] = open_browser();
  auto job = begin_job(browser, "Copying");
  ASSERT_TRUE(job);
  ItemFailure failure;
  failure.label = "a.bin";
  failure.destination = uri_of(folder_ / "gone");
  failure.failure_class = 6;
  AskingWorker worker(job->context.on_failure, failure);
  TwDialog* box = nullptr;
  ASSERT_TRUE(testing::wait_for([&] { return (box = testing::shown_dialog()) != nullptr; }, 10000));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "Location is not available");
  TwProgressWindow* progress = ProgressWindow::existing(browser.context());
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(box)), GTK_WINDOW(progress));
  const std::string texts = testing::texts_under(GTK_WIDGET(box));
  EXPECT_NE(texts.find((folder_ / "gone").string() + "/ is unavailable."), std::string::npos) << texts;
  EXPECT_EQ(worker.answer(), -1);
  GtkWidget* ok = testing::button_labelled(GTK_WIDGET(box), "OK");
  ASSERT_NE(ok, nullptr);
  tw::testing::press(GTK_WIDGET(ok));
  EXPECT_EQ(worker.wait(), kAnswerCancel);
  end_job(window, job);
}

// Continue on a failure to recycle asks to delete permanently first; No goes back to the page,
// Yes answers Elevate (never for all). A deletion already meant for good is not asked again.
TEST(FailurePages, APermanentDeleteIsConfirmedBeforeElevating) {
  PreparedFailure deletion;
  deletion.kind = FailureKind::DeleteAccessDenied;
  deletion.delete_action = true;
  deletion.recycle_action = true;
  PreparedFailure permanent = deletion;
  permanent.recycle_action = false;
  PreparedFailure refused = deletion;
  refused.admin_refusal = "no";
  PreparedFailure copy;
  copy.kind = FailureKind::DestinationAccessDenied;
  using C = FailureChoice;
  struct Case {
    const PreparedFailure& p;
    FailurePageAnswer answer;
    bool confirms;
  } cases[] = {
      {deletion, {C::Primary, true}, true}, {deletion, {C::Second, false}, false},
      {refused, {C::Primary, false}, true}, {copy, {C::Primary, false}, false},
      {permanent, {C::Primary, false}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(confirms_permanent_delete(c.p, c.answer), c.confirms);
  PreparedFailure folder = deletion;
  folder.is_folder = true;
  const FailurePagePrompt prompt = permanent_delete_prompt(folder);
  EXPECT_EQ(prompt.question, "Are you sure you want to permanently delete this folder?");
  EXPECT_EQ(prompt.message, "This folder can't be moved to the Recycle Bin. Do you want to permanently delete it?");
  EXPECT_EQ(prompt.primary_label, "Yes");
  EXPECT_EQ(prompt.second_label, "No");
  EXPECT_FALSE(prompt.admin || prompt.offer_for_all || prompt.offer_cancel || prompt.stays_when_cancelled);
  g_object_ref_sink(prompt.item_widget);
  g_object_unref(prompt.item_widget);
}

// The shown buttons of the panel's failure page and their words (an administrator's button
// holds its label beside the shield), in order.
std::vector<std::pair<GtkWidget*, std::string>> page_buttons(TwTransferPanel* panel) {
  std::vector<std::pair<GtkWidget*, std::string>> found;
  std::function<void(GtkWidget*)> look = [&](GtkWidget* at) {
    if (GTK_IS_BUTTON(at) && !GTK_IS_CHECK_BUTTON(at)) {
      if (gtk_widget_is_visible(at)) {
        const char* own = gtk_button_get_label(GTK_BUTTON(at));
        std::string words = own != nullptr ? own : testing::texts_under(at);
        if (words.ends_with('\n')) words.pop_back();
        found.emplace_back(at, words);
      }
      return;
    }
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) look(c);
  };
  if (GtkWidget* page = TransferPanel::failure_page(panel)) look(page);
  return found;
}
std::vector<std::string> page_labels(TwTransferPanel* panel) {
  std::vector<std::string> labels;
  for (const auto& [button, words] : page_buttons(panel)) labels.push_back(words);
  return labels;
}
GtkWidget* page_button(TwTransferPanel* panel, std::string_view label) {
  for (const auto& [button, words] : page_buttons(panel))
    if (words == label) return button;
  return nullptr;
}

// Deleting an item of a folder that refuses it asks on the job's page. The deletion was
// confirmed as permanent before it started, so Continue there goes on as administrator without
// asking that again. Pressed with the real pointer on the progress window.
TEST_F(FailureQuestions, ContinueOnAPermanentDeletionsFailurePageDoesNotAskAgain) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path locked = folder_ / "locked";
  fs::create_directories(locked);
  std::ofstream(locked / "stuck.txt") << "s";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  TwBrowserWindow* window = nullptr;
  TwDialog* confirm = press_delete(locked, false, window);
  ASSERT_NE(confirm, nullptr);
  BrowserWindow& browser = BrowserWindow::of(window);
  // Nothing here can go to a Recycle Bin: the deletion is for good, once confirmed.
  EXPECT_NE(testing::texts_under(GTK_WIDGET(confirm)).find("Are you sure you want to permanently delete this file?"),
            std::string::npos);
  answer(confirm, "Yes");
  TwTransferPanel* panel = browser.built().transfer_panel;
  ASSERT_TRUE(testing::wait_for([&] { return TransferPanel::failure_page(panel) != nullptr; }, 10000))
      << browser.last_toast();
  EXPECT_EQ(label_of(panel, "percent_label"), "File Access Denied");
  const std::vector<std::string> choices{"Continue", "Skip", "Cancel"};
  ASSERT_TRUE(testing::wait_for([&] { return page_labels(panel) == choices; }, 5000));

  ASSERT_TRUE(tw::testing::press(page_button(panel, "Continue")));
  // The question came at once, when it was asked.
  const std::vector<std::string> asked{"Yes", "No"};
  EXPECT_FALSE(testing::wait_for([&] { return page_labels(panel) == asked; }, 2000))
      << label_of(panel, "percent_label");

  // However the administrator road ends here, No, Skip or OK ends the job.
  EXPECT_TRUE(testing::wait_for([&] {
    for (const char* end : {"No", "Skip", "OK"})
      if (GtkWidget* button = page_button(panel, end)) {
        (void)tw::testing::press(button);
        break;
      }
    return !browser.file_operations_running();
  }, 10000)) << label_of(panel, "percent_label");
  fs::permissions(locked, fs::perms::owner_all);
}

// Recycling an item that its folder refuses asks on the job's page. Continue there would delete
// it for good as administrator, so that is asked first; No shows the page again as it was, and
// the item stays. The folder turns read-only while the Recycle question is up.
TEST_F(FailureQuestions, NoOnThePermanentDeleteQuestionShowsTheFailurePageAgain) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path locked = folder_ / "locked";
  fs::create_directories(locked);
  std::ofstream(locked / "stuck.txt") << "s";
  TwBrowserWindow* window = nullptr;
  TwDialog* confirm = press_delete(locked, true, window);
  ASSERT_NE(confirm, nullptr);
  BrowserWindow& browser = BrowserWindow::of(window);
  EXPECT_NE(testing::texts_under(GTK_WIDGET(confirm)).find("Are you sure you want to move this file to the Recycle Bin?"),
            std::string::npos);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  answer(confirm, "Yes");
  TwTransferPanel* panel = browser.built().transfer_panel;
  ASSERT_TRUE(testing::wait_for([&] { return TransferPanel::failure_page(panel) != nullptr; }, 10000))
      << browser.last_toast();
  const std::string question = label_of(panel, "percent_label");
  EXPECT_EQ(question, "File Access Denied");
  const std::vector<std::string> choices{"Continue", "Skip", "Cancel"};
  ASSERT_TRUE(testing::wait_for([&] { return page_labels(panel) == choices; }, 5000)) << question;

  ASSERT_TRUE(tw::testing::press(page_button(panel, "Continue")));
  ASSERT_TRUE(testing::wait_for([&] { return page_labels(panel) == std::vector<std::string>{"Yes", "No"}; }, 5000));
  EXPECT_EQ(label_of(panel, "percent_label"), "Are you sure you want to permanently delete this file?");
  ASSERT_TRUE(tw::testing::press(page_button(panel, "No")));
  ASSERT_TRUE(testing::wait_for([&] { return page_labels(panel) == choices; }, 5000));
  EXPECT_EQ(label_of(panel, "percent_label"), question);
  EXPECT_TRUE(browser.file_operations_running()) << "the job still waits on its page";
  EXPECT_TRUE(fs::exists(locked / "stuck.txt"));

  // Skip ends it; the item stays where it was.
  ASSERT_TRUE(tw::testing::press(page_button(panel, "Skip")));
  ASSERT_TRUE(testing::wait_for([&] {
    if (GtkWidget* ok = page_button(panel, "OK")) (void)tw::testing::press(ok);
    return !browser.file_operations_running();
  }, 10000));
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(locked / "stuck.txt"));
}

// A failure that needs a look at what was left shows OK only and skips, even for a cancelled
// job's page.
TEST_F(FailureQuestions, ARecoveryNoticeShowsOkOnly) {
  auto [context, window, browser] = open_browser();
  std::ofstream(folder_ / "left.txt") << "x";
  ItemFailure failure;
  failure.label = "sub/left.txt";
  failure.uri = uri_of(folder_ / "left.txt");
  failure.failure_class = 7;
  failure.more_items = true;
  const PreparedFailure prepared = prepare_failure(failure);
  EXPECT_EQ(prepared.kind, FailureKind::Unexpected);
  EXPECT_EQ(prepared.name, "left.txt");
  EXPECT_EQ(prepared.icon, 74);
  const FailurePagePrompt prompt = failure_page_prompt(prepared);
  EXPECT_EQ(prompt.primary_label, "OK");
  EXPECT_FALSE(prompt.second_label);
  EXPECT_FALSE(prompt.offer_cancel || prompt.offer_for_all);
  EXPECT_TRUE(prompt.stays_when_cancelled);
  EXPECT_EQ(failure_response(prepared, {FailureChoice::Primary, false}), kAnswerSkip);
  g_object_ref_sink(prompt.item_widget);
  g_object_unref(prompt.item_widget);
}

// "More details" on the progress window opens the details of a lone failure page only when the
// page has some: a failure that names its item's places has them, a bare notice has none. The
// button's chevron is left out of what screen readers say.
TEST_F(FailureQuestions, MoreDetailsFollowsWhetherTheFailurePageHasDetails) {
  auto [context, window, browser] = open_browser();
  std::ofstream(folder_ / "a.bin") << "a";
  struct Case {
    const char* what;
    const char* uri;
    const char* destination;
    std::uint8_t failure_class;
    const char* answer;
    bool details;
  } cases[] = {
      {"a failure naming its places", "a.bin", "to", 5, "Skip", true},
      {"a notice naming nothing", "", "", 7, "OK", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto job = begin_job(browser, "Copying");
    ASSERT_TRUE(job);
    ItemFailure failure;
    failure.label = "a.bin";
    if (*c.uri != '\0') failure.uri = uri_of(folder_ / c.uri);
    if (*c.destination != '\0') failure.destination = uri_of(folder_ / c.destination);
    failure.failure_class = c.failure_class;
    AskingWorker worker(job->context.on_failure, failure);
    ASSERT_TRUE(testing::wait_for([&] { return TransferPanel::failure_page(job->panel) != nullptr; }, 10000));
    TwProgressWindow* progress = ProgressWindow::existing(browser.context());
    ASSERT_NE(progress, nullptr);
    ASSERT_EQ(ProgressWindow::panels(progress).size(), 1u);
    GtkWidget* button = GTK_WIDGET(ProgressWindow::details_button(progress));
    EXPECT_EQ(gtk_widget_get_sensitive(button), c.details);
    GtkWidget* icon = gtk_widget_get_first_child(gtk_button_get_child(GTK_BUTTON(button)));
    ASSERT_TRUE(GTK_IS_IMAGE(icon));
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(icon)), GTK_ACCESSIBLE_ROLE_PRESENTATION);
    GtkWidget* answer = page_button(job->panel, c.answer);
    ASSERT_NE(answer, nullptr) << ::testing::PrintToString(page_labels(job->panel));
    ASSERT_TRUE(tw::testing::press(answer));
    EXPECT_EQ(worker.wait(), kAnswerSkip);
    EXPECT_TRUE(gtk_widget_get_sensitive(button)) << "the page is gone";
    end_job(window, job);
  }
}

}  // namespace
}  // namespace tw
