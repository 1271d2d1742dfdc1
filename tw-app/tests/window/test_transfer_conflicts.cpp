// The name conflicts of a transfer: the question the job's panel asks in place of its bar, and
// the conflict window that compares both sides file by file.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "tw-app/tests/window/transfer_panel_probe.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/app_context/file_operations.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/transfer_panel/conflict_question.hpp"
#include "tw-app/window/transfer_panel/conflict_window.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-core/progress/running_job.hpp"
#include "tw-core/thumbnail_cache/cache_files.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using TransferPanels = WindowFixture;
using testing::click;
using testing::shown;
using testing::text_of;

// Follows name conflicts from the wording of the question to their effect on real files. Some
// tests run a transfer in a browser window, wait until the panel shows its question, answer or
// close it, and then read the folders. Others build the conflict window directly from a hand-made
// TransferPlan and catch its answer in a callback. Both ways meet in the last test, where the
// panel's question opens the conflict window during a copy. Transfers go on while the test waits,
// so results are polled for with a time limit.
TEST(ConflictQuestion, WordsOneFileOneFolderAndMany) {
  NameConflict file;
  // The name is escaped in the URI and must be shown decoded: %26 is "&", %20 a space, %3C and %3E
  // the angle brackets.
  file.existing_uri = "file:///d/R%26D%20%3Cnotes%3E.txt";
  NameConflict folder;
  folder.existing_uri = "file:///d/Photos";
  folder.existing.is_folder = true;
  struct Case {
    std::vector<NameConflict> conflicts;
    const char* question;
    const char* replace;
    const char* decide;
  } cases[] = {
      {{file}, "The destination already has a file named \"R&D <notes>.txt\"", "Replace the file in the destination",
       "Compare info for both files"},
      {{folder}, "The destination already has a folder named \"Photos\"", "Replace the file in the destination",
       "Compare info for both files"},
      {std::vector<NameConflict>(1718, file), "The destination has 1,718 files with the same names",
       "Replace the files in the destination", "Let me decide for each file"},
      {{}, "The destination has 0 files with the same names", "Replace the files in the destination",
       "Let me decide for each file"},
  };
  for (const Case& c : cases) {
    const ConflictQuestionText text = conflict_question_text(c.conflicts);
    EXPECT_EQ(text.question, c.question);
    EXPECT_EQ(text.replace, c.replace);
    EXPECT_EQ(text.decide, c.decide);
    // Only a count of exactly one takes the singular, so the empty list is worded like many: "0
    // files", "Skip these files".
    EXPECT_EQ(text.skip, c.conflicts.size() == 1 ? "Skip this file" : "Skip these files");
  }
}

// A copy with name conflicts: the plain items go first, then the panel asks in place of its
// bar; Replace answers every conflict, a cancel during the question writes nothing more.
TEST_F(TransferPanels, NameConflictsAreAskedInTheJobsPanel) {
  auto [context, window, browser] = open_browser();
  const fs::path from = folder_ / "from";
  const fs::path to = folder_ / "to";
  fs::create_directories(from);
  fs::create_directories(to);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(from / name) << "new";
  // a.txt and b.txt exist on both sides and c.txt only in the source, so c.txt can be copied
  // without asking and the question counts 2 files.
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(to / name) << "old";
  const auto read = [](const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::vector<std::string> items{uri_of(from / "a.txt"), uri_of(from / "b.txt"), uri_of(from / "c.txt")};
  TwTransferPanel* panel = browser.built().transfer_panel;
  const auto asking = [&] { return gtk_widget_get_visible(TransferPanel::child(panel, "question")); };

  run_transfer_task(browser, items, uri_of(to), TransferMode::Copy);
  ASSERT_TRUE(testing::wait_for(asking, 10000));
  // Read while the question is still open: the item without a conflict is already written and does
  // not wait for the answer.
  EXPECT_EQ(read(to / "c.txt"), "new");
  EXPECT_EQ(text_of(panel, "percent_label"), "The destination has 2 files with the same names");
  EXPECT_FALSE(shown(panel, "progress_bar"));
  EXPECT_FALSE(shown(panel, "pause_button"));
  TwProgressWindow* progress = ProgressWindow::existing(browser.context());
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(progress)));  // at once, not after a second
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(progress)), "Replace or Skip Files");
  click(panel, "replace_button");
  // A second click already on its way finds the question answered (no person can reach it now).
  g_signal_emit_by_name(TransferPanel::child(panel, "skip_button"), "clicked");
  ASSERT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 10000));
  // Both files hold the new text, so Replace covered every conflict and the late Skip changed
  // nothing.
  EXPECT_EQ(read(to / "a.txt"), "new");
  EXPECT_EQ(read(to / "b.txt"), "new");
  EXPECT_FALSE(asking());

  // Puts the destination back as it was before the first run, with two old files and no c.txt, so
  // that the second copy meets the same two conflicts.
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(to / name) << "old";
  fs::remove(to / "c.txt");
  run_transfer_task(browser, items, uri_of(to), TransferMode::Copy);
  ASSERT_TRUE(testing::wait_for(asking, 10000));
  // The panel puts its Cancel away while it asks: closing the window is the way out.
  EXPECT_FALSE(shown(panel, "cancel_button"));
  gtk_window_close(GTK_WINDOW(progress));
  ASSERT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 10000));
  // Closing the window answers nothing for a.txt and b.txt, so both keep their old text.
  EXPECT_EQ(read(to / "a.txt"), "old");
  EXPECT_EQ(read(to / "b.txt"), "old");
  EXPECT_FALSE(TransferPanel::shows_action(panel));
}

// Cancelling the question of a move still finishes the part already done: the source folder it
// emptied into a same-named folder is removed, and the moves made are a step Undo can take back.
TEST_F(TransferPanels, ACancelledQuestionKeepsTheDonePartWithItsUndo) {
  auto [context, window, browser] = open_browser();
  const fs::path from = folder_ / "from";
  const fs::path to = folder_ / "to";
  fs::create_directories(from / "box");
  // "box" exists on both sides but holds no file there, so the folders merge without a question;
  // only x.txt is a conflict.
  fs::create_directories(to / "box");
  std::ofstream(from / "box" / "inner.txt") << "inner";
  std::ofstream(from / "x.txt") << "new";
  std::ofstream(to / "x.txt") << "old";
  TwTransferPanel* panel = browser.built().transfer_panel;
  const auto asking = [&] { return gtk_widget_get_visible(TransferPanel::child(panel, "question")); };
  // The journal starts without an Undo step, so the one found at the end can only come from this
  // move.
  ASSERT_FALSE(window_journal(browser).next_step_caption(JournalDirection::Undo).has_value());

  run_transfer_task(browser, {uri_of(from / "box"), uri_of(from / "x.txt")}, uri_of(to), TransferMode::Move);
  ASSERT_TRUE(testing::wait_for(asking, 10000));
  // inner.txt has already moved when the question appears; this is the done part that the cancel
  // must leave in place.
  EXPECT_TRUE(fs::exists(to / "box" / "inner.txt"));
  // The panel puts its Cancel away while it asks: closing the progress window is the way out.
  TwProgressWindow* progress = ProgressWindow::existing(browser.context());
  ASSERT_NE(progress, nullptr);
  gtk_window_close(GTK_WINDOW(progress));
  ASSERT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 10000));
  // The emptied source folder is removed although the job was cancelled, while x.txt, whose
  // conflict got no answer, stays in the source.
  EXPECT_FALSE(fs::exists(from / "box"));
  EXPECT_TRUE(fs::exists(from / "x.txt"));
  std::ifstream kept(to / "x.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
  EXPECT_TRUE(window_journal(browser).next_step_caption(JournalDirection::Undo).has_value());
}

TEST(FileConflictChoices, SameFilesNeedBothSizesAndTimes) {
  const auto side = [](std::optional<std::uint64_t> size, std::optional<std::int64_t> time, bool folder = false) {
    return SideFacts{size, time, folder};
  };
  // Equal means known and equal: two missing times or two missing sizes give false, although
  // comparing two empty optionals would give true. Folders never count as the same, even with
  // equal numbers.
  struct Case {
    SideFacts a, b;
    bool same;
  } cases[] = {
      {side(5, 100), side(5, 100), true},
      {side(5, 100), side(6, 100), false},
      {side(5, 100), side(5, 101), false},
      {side(5, std::nullopt), side(5, std::nullopt), false},
      {side(std::nullopt, 100), side(std::nullopt, 100), false},
      {side(5, 100, true), side(5, 100, true), false},
      {side(5, 100), side(5, 100, true), false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_date_and_size(c.a, c.b), c.same);
}

TEST_F(TransferPanels, TheConflictWindowAnswersFromItsChecksOnce) {
  TransferPlan plan;
  plan.destination = "file:///d/into";
  const auto conflict = [](const char* name, SideFacts in, SideFacts there) {
    NameConflict c;
    c.incoming = in;
    c.existing = there;
    c.incoming_uri = std::string("file:///d/from/") + name;
    c.existing_uri = std::string("file:///d/into/") + name;
    return c;
  };
  // One row of each kind: row 0 matches in size and time, row 1 differs in both, row 2 is a folder
  // with equal numbers. The skip box below therefore speaks of 1 file, not 2.
  plan.conflicts = {conflict("same.txt", {5, 100, false}, {5, 100, false}),
                    conflict("other.txt", {5, 100, false}, {9, 200, false}),
                    conflict("dir", {5, 100, true}, {5, 100, true})};
  std::vector<ConflictDecisions> answers;
  TwFileConflictWindow* window = FileConflictWindow::build(nullptr, nullptr, plan, "file:///d/from",
                                                           [&](ConflictDecisions d) { answers.push_back(d); });
  // Holds no reference, so it can tell after the press on Continue whether the window is really
  // gone.
  WeakObject<TwFileConflictWindow> weak(window);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "3 File Conflicts");
  GtkCheckButton* skip_same = FileConflictWindow::skip_same_check(window);
  ASSERT_NE(skip_same, nullptr);
  EXPECT_STREQ(gtk_check_button_get_label(skip_same), "Skip 1 file with the same date and size");
  GtkWidget* next = FileConflictWindow::continue_button(window);
  // Nothing is ticked yet, so no row has an answer and Continue stays off.
  EXPECT_FALSE(gtk_widget_get_sensitive(next));
  // The flag picks the side: false is the incoming version, true the one already in the
  // destination. column_check uses it the same way.
  const auto check = [&](std::size_t row, bool destination) { return FileConflictWindow::side_check(window, row, destination); };

  // The column's box ticks the incoming side of every row, and an incoming side ticked alone means
  // Replace.
  gtk_check_button_set_active(FileConflictWindow::column_check(window, false), TRUE);
  EXPECT_TRUE(gtk_widget_get_sensitive(next));
  using A = ConflictAnswer;
  EXPECT_EQ(FileConflictWindow::collect_answers(window), (std::vector<A>{A::Replace, A::Replace, A::Replace}));
  // Row 1 now has both sides ticked, which means KeepBoth. Row 2 then loses its only tick, so the
  // incoming column is ticked in two rows of three and its box turns inconsistent.
  gtk_check_button_set_active(check(1, true), TRUE);
  gtk_check_button_set_active(check(2, false), FALSE);
  EXPECT_TRUE(gtk_check_button_get_inconsistent(FileConflictWindow::column_check(window, false)));
  EXPECT_FALSE(gtk_widget_get_sensitive(next));  // the folder row has no version chosen
  // A destination side ticked alone means Skip, so row 2 has an answer again and all three can be
  // collected.
  gtk_check_button_set_active(check(2, true), TRUE);
  EXPECT_EQ(FileConflictWindow::collect_answers(window), (std::vector<A>{A::Replace, A::KeepBoth, A::Skip}));
  // The box overrides row 0 without asking for its ticks: its answer goes from Replace to Skip and
  // its check is locked. Rows 1 and 2 keep their answers.
  gtk_check_button_set_active(skip_same, TRUE);
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(check(0, false))));
  EXPECT_EQ(FileConflictWindow::collect_answers(window), (std::vector<A>{A::Skip, A::KeepBoth, A::Skip}));

  ASSERT_TRUE(testing::press(next));
  EXPECT_FALSE(weak.lock());
  // The press closes the window as well, and that closing must not add a second answer to the one
  // from Continue.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers.front(), (std::vector<A>{A::Skip, A::KeepBoth, A::Skip}));

  // Cancel, then the close that follows: one answer, none.
  answers.clear();
  window = FileConflictWindow::build(nullptr, nullptr, plan, "file:///d/from", [&](ConflictDecisions d) { answers.push_back(d); });
  EXPECT_TRUE(FileConflictWindow::finish(window, std::nullopt));
  // The first finish settles the answer. This one returns false and its three Replace answers are
  // dropped, so the list keeps its single empty entry.
  EXPECT_FALSE(FileConflictWindow::finish(window, std::vector<A>(3, A::Replace)));
  gtk_window_destroy(GTK_WINDOW(window));
  EXPECT_EQ(answers, std::vector<ConflictDecisions>{std::nullopt});
}

// The window's parts keep a margin from its edges: the heading starts inside, and "Cancel"
// shows whole, clear of the right and bottom edges.
TEST_F(TransferPanels, TheConflictWindowKeepsItsPartsOffItsEdges) {
  build();
  TransferPlan plan;
  plan.destination = "file:///d/into";
  NameConflict c;
  c.incoming = {5, 100, false};
  c.existing = {9, 200, false};
  c.incoming_uri = "file:///d/from/data.csv";
  c.existing_uri = "file:///d/into/data.csv";
  plan.conflicts = {c};
  TwFileConflictWindow* window = FileConflictWindow::build(nullptr, nullptr, plan, "file:///d/from", [](ConflictDecisions) {});
  // Bounds mean nothing until the window is mapped and has been given a size, so both are awaited
  // before measuring.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) && gtk_widget_get_width(GTK_WIDGET(window)) > 0; }, 5000));
  GtkWidget* content = gtk_window_get_child(GTK_WINDOW(window));
  struct Part {
    const char* text;
    bool is_button;
  };
  // Searches depth first and keeps the first match. The kind matters because a text button has a
  // GtkLabel inside it: looking for "Cancel" as a label would find that inner label and measure it
  // instead of the button.
  const auto find = [&](const Part& part) {
    GtkWidget* found = nullptr;
    // A std::function, because the walk has to call itself by name.
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
      if (found != nullptr) return;
      if (part.is_button ? GTK_IS_BUTTON(w) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)), part.text) == 0
                         : GTK_IS_LABEL(w) && g_strcmp0(gtk_label_get_text(GTK_LABEL(w)), part.text) == 0)
        found = w;
      for (GtkWidget* k = gtk_widget_get_first_child(w); k != nullptr; k = gtk_widget_get_next_sibling(k)) walk(k);
    };
    walk(content);
    return found;
  };
  const int width = gtk_widget_get_width(content), height = gtk_widget_get_height(content);
  for (const Part& part : {Part{"Which files do you want to keep?", false}, Part{"Cancel", true}, Part{"Continue", true}}) {
    SCOPED_TRACE(part.text);
    GtkWidget* widget = find(part);
    ASSERT_NE(widget, nullptr);
    graphene_rect_t box;
    // The box is relative to the content widget, so 0 is its left or top edge and width or height
    // the opposite one.
    ASSERT_TRUE(gtk_widget_compute_bounds(widget, content, &box));
    EXPECT_GE(box.origin.x, 12);
    EXPECT_GE(box.origin.y, 12);
    EXPECT_LE(box.origin.x + box.size.width, width - 12);
    EXPECT_LE(box.origin.y + box.size.height, height - 12);
    int natural = 0;
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    // A part must get its natural width, but no more than the room between the two 12 pixel
    // margins: in a content 400 wide, a label that would like 500 has to get at least 376.
    EXPECT_GE(int(box.size.width), std::min(natural, width - 24)) << "shown whole";
  }
  FileConflictWindow::finish(window, std::nullopt);
  gtk_window_destroy(GTK_WINDOW(window));
}

// Each side shows the type icon of its name (a folder its own), and a local picture its
// thumbnail once it comes; an item outside the local file system keeps its icon.
TEST_F(TransferPanels, TheConflictWindowShowsTypeIconsAndLocalThumbnails) {
  build();
  const fs::path from = folder_ / "from";
  const fs::path into = folder_ / "into";
  fs::create_directories(from);
  fs::create_directories(into);
  // 8 bits per channel, 96 by 64 pixels and no alpha, so the last byte of the fill colour below
  // has no effect.
  Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 96, 64));
  gdk_pixbuf_fill(pixbuf.get(), 0x3366ccff);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), (into / "photo.png").c_str(), "png", nullptr, nullptr));
  fs::copy_file(into / "photo.png", from / "photo.png");
  TransferPlan plan;
  plan.destination = uri_of(into);
  const auto conflict = [](std::string from_uri, std::string into_uri, bool folder) {
    NameConflict c;
    c.incoming = {5, 100, folder};
    c.existing = {5, 100, folder};
    c.incoming_uri = std::move(from_uri);
    c.existing_uri = std::move(into_uri);
    return c;
  };
  // Only photo.png is written to disk. The other eight names have no file behind them, so their
  // icons have to come from the name and the folder flag alone.
  const struct {
    const char* name;
    bool folder;
    const char* icon;
  } sides[] = {
      {"notes.txt", false, "tw-document-text-48-color"}, {"sums.ods", false, "tw-table-48-color"},
      {"clip.mp4", false, "tw-video-48-color"},          {"song.mp3", false, "tw-headphones-48-color"},
      {"main.cpp", false, "tw-code-24-color"},           {"run.sh", false, "tw-code-24-color"},
      {"paper.pdf", false, "tw-document-48-color"},      {"photos", true, "tw-file-folder-flat"},
      {"photo.png", false, "tw-image-48-color"},
  };
  for (const auto& side : sides)
    plan.conflicts.push_back(conflict(uri_of(from / side.name), uri_of(into / side.name), side.folder));
  // The picture's own time: a thumbnail is made for the file as it is.
  struct stat st {};
  ASSERT_EQ(stat((into / "photo.png").c_str(), &st), 0);
  // Has to run before the remote picture is added: photo.png is last in the table, so back() is
  // still its row here.
  plan.conflicts.back().existing.modified = st.st_mtime;
  // The same picture away from the local file system.
  plan.conflicts.push_back(conflict("sftp://host/photo.png", "sftp://host/in/photo.png", false));
  TwFileConflictWindow* window =
      FileConflictWindow::build(nullptr, nullptr, plan, uri_of(from), [](ConflictDecisions) {});
  for (std::size_t i = 0; i < std::size(sides); ++i)
    for (bool destination : {false, true}) {
      // Both sides of a row carry the same name and folder flag, so both must show the same icon.
      GtkImage* picture = FileConflictWindow::side_picture(window, i, destination);
      EXPECT_EQ(glyph_image_id(GTK_WIDGET(picture)), sides[i].icon) << sides[i].name;
      // Drawn as that icon, not as the toolkit's broken-picture placeholder.
      if (themed_image_icon_name(picture) != nullptr) {
        EXPECT_STREQ(themed_image_icon_name(picture), sides[i].icon) << sides[i].name;
      }
    }
  // The table has nine rows, so the local picture is row 8 and the remote one, added after them,
  // row 9.
  GtkImage* local = FileConflictWindow::side_picture(window, std::size(sides) - 1, true);
  GtkImage* remote = FileConflictWindow::side_picture(window, std::size(sides), true);
  // Both paintables are noted before the wait below, as the state to compare with. The comparison
  // is by pointer: a different paintable on the local side counts as its thumbnail.
  GdkPaintable* icon = gtk_image_get_paintable(local);
  GdkPaintable* remote_icon = gtk_image_get_paintable(remote);
  EXPECT_EQ(glyph_image_id(GTK_WIDGET(remote)), "tw-image-48-color");
  EXPECT_TRUE(testing::wait_for([&] { return gtk_image_get_paintable(local) != icon; }, 15000)) << "no thumbnail came";
  // Checked after the local thumbnail has had its time to come, so the remote side had the same
  // chance to change and did not.
  EXPECT_EQ(gtk_image_get_paintable(remote), remote_icon);
  FileConflictWindow::finish(window, std::nullopt);
  gtk_window_destroy(GTK_WINDOW(window));
}

// How a click on a link comes: a quick tap, its press and release together as a touchpad's tap
// or a plain xdotool click gives them, or a press held a moment as a hand does.
enum class Tap { Quick, Held };

// Clicks a column header's link to `folder`, on the link's first letter; true when the click
// became the link's and the program's own handler took it (nothing after it ran).
bool press_folder_link(GtkWidget* header, const std::string& folder, Tap tap) {
  // gtest's ASSERT macros need a function returning void, so each check here is an EXPECT followed
  // by its own return false.
  const std::string why = testing::why_not_pressable(header);
  EXPECT_EQ(why, "");
  if (!why.empty()) return false;
  PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(header));
  const std::string text = pango_layout_get_text(layout);
  // Takes the last place where the folder's label occurs in the header. The result is a byte
  // offset, which is also what Pango expects as an index.
  const std::size_t start = text.rfind(report_location_label(folder));
  EXPECT_NE(start, std::string::npos) << "the header \"" << text << "\" does not name " << folder;
  if (start == std::string::npos) return false;
  PangoRectangle letter{};
  pango_layout_index_to_pos(layout, int(start), &letter);
  // Across, the layout starts where the label says; down, its one line sits in the middle.
  int dx = 0;
  gtk_label_get_layout_offsets(GTK_LABEL(header), &dx, nullptr);
  // Pango measures in units of 1/1024 pixel. A letter at 20480 that is 10240 wide has its middle
  // at 25600, which is 25 pixels, and dx is added to that.
  const graphene_point_t spot = GRAPHENE_POINT_INIT(float(dx) + float(letter.x + letter.width / 2) / PANGO_SCALE,
                                                    gtk_widget_get_height(header) / 2.0F);
  GtkNative* native = gtk_widget_get_native(header);
  graphene_point_t at{};
  if (!gtk_widget_compute_point(header, GTK_WIDGET(native), &spot, &at)) return false;
  double sx = 0, sy = 0;
  // The point is in the native widget's coordinates, but xdotool counts from the corner of the X
  // window. The transform is the offset between them, such as the room for a client-side shadow.
  gtk_native_get_surface_transform(native, &sx, &sy);
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(native)));
  struct Seen {
    GtkWidget* header;
    int links = 0;
    bool passed_on = false;
  } seen{header};
  // An emission hook sees this signal on every label, whatever the handlers return. That is why it
  // compares the instance with the header; returning TRUE keeps the hook installed for further
  // emissions.
  const guint signal = g_signal_lookup("activate-link", GTK_TYPE_LABEL);
  const gulong hook = g_signal_add_emission_hook(
      signal, 0,
      +[](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
        auto* s = static_cast<Seen*>(data);
        if (g_value_get_object(&values[0]) == G_OBJECT(s->header)) ++s->links;
        return TRUE;
      },
      &seen, nullptr);
  // Reached only when the program's handler left the link to others; kept from the desktop.
  const gulong after = g_signal_connect(header, "activate-link", G_CALLBACK(+[](GtkLabel*, const char*, gpointer data) {
    static_cast<Seen*>(data)->passed_on = true;
    return TRUE;
  }), &seen);
  // The pointer goes one pixel to the right and then onto the letter, so it really moves even if
  // an earlier click left it on this very spot. A quick tap ends in the same command; a held one
  // only presses here.
  const bool down = testing::xdotool("mousemove --sync --window " + xid + " " + std::to_string(int(at.x + sx) + 1) + " " +
                                     std::to_string(int(at.y + sy)) + " mousemove --sync --window " + xid + " " +
                                     std::to_string(int(at.x + sx)) + " " + std::to_string(int(at.y + sy)) +
                                     (tap == Tap::Quick ? " click 1" : " mousedown 1"));
  bool up = true;
  if (tap == Tap::Held) {
    // A condition that never holds turns the wait into a pause of 100 ms between press and
    // release.
    testing::wait_for([] { return false; }, 100);
    up = testing::xdotool("mouseup 1");
  }
  testing::wait_for([&] { return seen.links > 0; }, 3000);
  // The hook and the handler both point to the local variable seen, so they must be removed before
  // the function returns; an early return added between connecting and here would leave them with
  // a dangling pointer.
  g_signal_remove_emission_hook(signal, hook);
  g_signal_handler_disconnect(header, after);
  EXPECT_TRUE(down && up) << "xdotool could not click";
  EXPECT_EQ(seen.links, 1) << "the click did not open the link";
  EXPECT_FALSE(seen.passed_on) << "the window left its link to the desktop";
  // Exactly one activation is required, so a click that opens the link twice fails like one that
  // opens nothing.
  return down && up && seen.links == 1 && !seen.passed_on;
}

// A column's folder link opens that folder in a new browser window, from a quick tap as from a
// held click; with the panel gone it opens nothing.
TEST_F(TransferPanels, TheConflictWindowsFolderLinksOpenInANewWindow) {
  auto [context, browser_window, browser] = open_browser();
  const fs::path into = folder_ / "into";
  fs::create_directories(into);
  TransferPlan plan;
  plan.destination = uri_of(into);
  NameConflict c;
  c.incoming_uri = uri_of(folder_ / "a.txt");
  c.existing_uri = uri_of(into / "a.txt");
  plan.conflicts = {c};
  // The application's list can hold other kinds of window; from() gives null for those and they
  // are left out.
  const auto browser_windows = [&] {
    std::vector<TwBrowserWindow*> out;
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next)
      if (TwBrowserWindow* each = BrowserWindow::from(GTK_WINDOW(l->data))) out.push_back(each);
    return out;
  };
  TwTransferPanel* panel = browser.built().transfer_panel;
  TwFileConflictWindow* window =
      FileConflictWindow::build(nullptr, panel, plan, uri_of(folder_), [](ConflictDecisions) {});
  // The link is found by its place, directly after the column's check box, so a widget put between
  // them would break this lookup. The next line at least makes sure that it is a label.
  GtkWidget* link = gtk_widget_get_next_sibling(GTK_WIDGET(FileConflictWindow::column_check(window, true)));
  ASSERT_TRUE(GTK_IS_LABEL(link));
  ASSERT_TRUE(press_folder_link(link, plan.destination, Tap::Quick));
  ASSERT_TRUE(testing::wait_for([&] { return browser_windows().size() == 2u; }, 5000));
  const auto windows = browser_windows();
  ASSERT_EQ(windows.size(), 2u);
  // The order of the list is not relied on: whichever of the two is not the first browser window
  // is the new one.
  TwBrowserWindow* opened = windows.front() == browser_window ? windows.back() : windows.front();
  // A new window may need time to reach its folder, so its location is polled.
  EXPECT_TRUE(testing::wait_for([&] { return BrowserWindow::of(opened).current_location() == plan.destination; }, 10000))
      << BrowserWindow::of(opened).current_location();
  FileConflictWindow::finish(window, std::nullopt);
  gtk_window_destroy(GTK_WINDOW(window));

  // Without a panel the link is handled and opens nothing, however it is clicked.
  window = FileConflictWindow::build(nullptr, nullptr, plan, uri_of(folder_), [](ConflictDecisions) {});
  // This is the incoming column, so its header names the source folder given to build(), not the
  // plan's destination.
  link = gtk_widget_get_next_sibling(GTK_WIDGET(FileConflictWindow::column_check(window, false)));
  // The 400 stands only until the desktop's setting is read over it. With 400 the pause before
  // each click is 500 ms.
  int double_click_ms = 400;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &double_click_ms, nullptr);
  for (Tap tap : {Tap::Quick, Tap::Held}) {
    // Apart as two single clicks: within the double-click time the second would be a double click.
    testing::wait_for([] { return false; }, double_click_ms + 100);
    EXPECT_TRUE(press_folder_link(link, uri_of(folder_), tap)) << (tap == Tap::Quick ? "quick tap" : "held click");
  }
  // A window could also open late, so half a second passes before counting. The 2 are the windows
  // left from the first half of the test.
  testing::wait_for([] { return false; }, 500);
  EXPECT_EQ(browser_windows().size(), 2u);
  FileConflictWindow::finish(window, std::nullopt);
  gtk_window_destroy(GTK_WINDOW(window));
}

// "Let me decide" in a real copy: keeping both versions writes the copy under a new name;
// closing the conflict window asks the question again.
TEST_F(TransferPanels, DecidingEachFileKeepsBothVersions) {
  auto [context, window, browser] = open_browser();
  const fs::path from = folder_ / "from";
  const fs::path to = folder_ / "to";
  fs::create_directories(from);
  fs::create_directories(to);
  std::ofstream(from / "a.txt") << "new";
  std::ofstream(to / "a.txt") << "old";
  TwTransferPanel* panel = browser.built().transfer_panel;
  const auto asking = [&] { return gtk_widget_get_visible(TransferPanel::child(panel, "question")); };
  // Each item comes with a reference that is dropped in the same round, so the pointer returned is
  // only borrowed and good as long as the window is open.
  const auto conflict_window = [] {
    TwFileConflictWindow* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
      if (TW_IS_FILE_CONFLICT_WINDOW(w)) found = TW_FILE_CONFLICT_WINDOW(w);
      g_object_unref(w);
    }
    return found;
  };
  run_transfer_task(browser, {uri_of(from / "a.txt")}, uri_of(to), TransferMode::Copy);
  ASSERT_TRUE(testing::wait_for(asking, 10000));
  click(panel, "decide_button");
  TwFileConflictWindow* choose = conflict_window();
  ASSERT_NE(choose, nullptr);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(choose)), GTK_WINDOW(ProgressWindow::existing(browser.context())));
  gtk_window_close(GTK_WINDOW(choose));
  // Closing gives no answer for the file, so the copy is still waiting and the same question is
  // back for a second try.
  ASSERT_TRUE(testing::wait_for([&] { return asking() && conflict_window() == nullptr; }, 5000));
  click(panel, "decide_button");
  choose = conflict_window();
  ASSERT_NE(choose, nullptr);
  // Ticking both sides of the only row makes its answer KeepBoth and lets Continue be pressed.
  ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(FileConflictWindow::side_check(choose, 0, false)), true));
  ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(FileConflictWindow::side_check(choose, 0, true)), true));
  ASSERT_TRUE(testing::press(GTK_WIDGET(FileConflictWindow::continue_button(choose))));
  ASSERT_TRUE(testing::wait_for([&] { return !browser.file_operations_running(); }, 10000));
  std::size_t names = 0;
  // Adds 1 for each regular file. Two files mean that the copy went in beside the old one; the
  // name it was given is not checked.
  for (const auto& entry : fs::directory_iterator(to)) names += entry.is_regular_file();
  EXPECT_EQ(names, 2u);
  std::ifstream old(to / "a.txt");
  // a.txt still has its old text, so the incoming copy is the one that got the new name.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
}

}  // namespace
}  // namespace tw
