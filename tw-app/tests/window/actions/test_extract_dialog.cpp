// The Extract dialog: its proposed destination, the archive check, the choices it refuses, and
// extractions through it into a new folder, an existing one and a place that is a file.
#include <gtest/gtest.h>

#include <algorithm>

#include "tw-app/folder_view/model.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/tests/window/held_copy.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/archive_edit.hpp"
#include "tw-app/window/file_ops/archive_extract_dialog.hpp"
#include "tw-app/window/file_ops/archive_tasks.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-app/window/unavailable/unavailable_reason.hpp"
#include "tw-core/versions/sources.hpp"
#include "tw-core/archive/edit/edit.hpp"
#include "tw-core/format/number_text.hpp"

namespace tw {
namespace {

TEST(ExtractDialogTexts, TheProposedFolderFollowsTheDestinationsOwnForm) {
  const struct {
    const char* title;
    const char* name;
    const char* text;
  } cases[] = {
      {"/home/ann/Downloads", "photos", "/home/ann/Downloads/photos"},
      {"/home/ann/Downloads/", "photos", "/home/ann/Downloads/photos"},
      {"/", "photos", "/photos"},
      {"", "photos", "/photos"},
      {"\\\\server\\share\\", "photos", "\\\\server\\share\\photos"},
      {"/tmp", "", "/tmp/"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_entry_text(c.title, c.name), c.text) << c.title;

  EXPECT_EQ(extract_summary_text({.files = 1, .folders = 0, .total_bytes = 5}),
            "1 file · 0 folders · " + format_size(5) + " unpacked");
  EXPECT_EQ(extract_summary_text({.files = 1234, .folders = 1, .total_bytes = 4'200'000}),
            "1234 files · 1 folder · " + format_size(4'200'000) + " unpacked");
}

TEST(ExtractDialogTexts, TheChoiceIsRefusedUntilTheCheckHasPassedAndTheFolderIsGood) {
  ExtractCheckState running;
  ExtractCheckState failed;
  failed.failure = "";  // an empty failure text still refuses
  ExtractCheckState damaged;
  damaged.failure = "This archive is damaged.";
  damaged.finished = true;
  ExtractCheckState passed;
  passed.finished = true;
  const auto no_snapshots = [](std::string_view address) { return address.find("/.snapshots") == std::string::npos; };
  const struct {
    const ExtractCheckState* check;
    const char* typed;
    std::string expected;  // the folder address, or the refusal
    bool ok;
  } cases[] = {
      {&running, "/tmp/x", "Still checking the archive. Try again in a moment.", false},
      {&failed, "/tmp/x", "", false},
      {&damaged, "/tmp/x", "This archive is damaged.", false},
      {&passed, "  \t ", "Enter the folder to extract to.", false},
      {&passed, "/srv/.snapshots/1/x", "Choose a writable folder outside Previous versions, not a server listing.",
       false},
      {&passed, " photos-out ", "file:///home/ann/Downloads/photos-out", true},
      {&passed, "~/Music", "file:///home/ann/Music", true},
      {&passed, "/tmp/new folder", "file:///tmp/new%20folder", true},
  };
  for (const auto& c : cases) {
    auto choice = read_extract_choice(
        *c.check, {c.typed, "file:///home/ann/Downloads", "/home/ann", false, no_snapshots});
    ASSERT_EQ(choice.has_value(), c.ok) << c.typed;
    EXPECT_EQ(c.ok ? choice->folder_uri : choice.error(), c.expected) << c.typed;
    if (c.ok) {
      EXPECT_FALSE(choice->show_when_complete);
    }
  }
}

// The first widget below `root` of the type that passes `wanted`.
GtkWidget* find_below(GtkWidget* root, const std::function<bool(GtkWidget*)>& wanted) {
  if (wanted(root)) return root;
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = find_below(child, wanted)) return found;
  return nullptr;
}

class ExtractDialog : public ActionHandlers {
 protected:
  void SetUp() override {
    ActionHandlers::SetUp();
    here_ = folder_ / "here";
    fs::create_directories(here_ / "src" / "pack" / "deep");
    std::ofstream(here_ / "src" / "pack" / "deep" / "a.txt") << "alpha";
    std::ofstream(here_ / "src" / "pack" / "b.txt") << "beta";
    ASSERT_TRUE(tool_output({"tar", "-czf", (here_ / "pack.tar.gz").string(), "-C", (here_ / "src").string(), "pack"}));
    fs::remove_all(here_ / "src");
    window_ = open([](Preferences& p) { p.confirm_finished_actions = false; });
    BrowserWindow& w = BrowserWindow::of(window_);
    ASSERT_EQ(w.navigate_to(uri_of(here_)), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(here_); }));
    // Shown, so that its dialog's buttons and fields can be pressed and typed into.
    ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window_)));
  }
  static std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::ranges::sort(out);
    return out;
  }
  TwDialogFrame* frame() const { return DialogLayer::of(DialogLayer::of_window(GTK_WINDOW(window_))).frame(); }
  // Opens the dialog for the archive and waits for the check's status to leave "Checking…".
  TwDialogFrame* open_dialog(const fs::path& archive) {
    show_extract_dialog(BrowserWindow::of(window_), ArchiveTarget{uri_of(archive), archive.filename().string()});
    TwDialogFrame* shown = frame();
    EXPECT_NE(shown, nullptr);
    if (shown == nullptr) return nullptr;
    EXPECT_TRUE(wait_until([&] { return status() != "Checking archive contents…"; }));
    return shown;
  }
  GtkEntry* entry() const {
    return GTK_ENTRY(find_below(GTK_WIDGET(DialogFrame::of(frame()).body()), [](GtkWidget* w) { return GTK_IS_ENTRY(w); }));
  }
  // A button of the frame's action row (not the one inside the info popover).
  GtkButton* button(const char* label) const {
    for (GtkWidget* w = gtk_widget_get_first_child(GTK_WIDGET(DialogFrame::of(frame()).actions())); w != nullptr;
         w = gtk_widget_get_next_sibling(w))
      if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr &&
          std::string_view(gtk_button_get_label(GTK_BUTTON(w))) == label)
        return GTK_BUTTON(w);
    return nullptr;
  }
  std::string status() const {
    GtkWidget* info = find_below(GTK_WIDGET(DialogFrame::of(frame()).actions()),
                                 [](GtkWidget* w) { return GTK_IS_MENU_BUTTON(w); });
    GtkPopover* popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(info));
    GtkWidget* label = find_below(GTK_WIDGET(popover), [](GtkWidget* w) { return GTK_IS_LABEL(w); });
    return gtk_label_get_text(GTK_LABEL(label));
  }
  std::string error_line() const {
    GtkLabel* error = DialogFrame::of(frame()).error_label();
    return gtk_widget_get_visible(GTK_WIDGET(error)) ? gtk_label_get_text(error) : "";
  }
  void extract_to(const fs::path& destination, bool reveal) {
    ASSERT_TRUE(testing::type_into(GTK_WIDGET(entry()), destination.string()));
    GtkWidget* show = find_below(GTK_WIDGET(DialogFrame::of(frame()).body()),
                                 [](GtkWidget* w) { return GTK_IS_CHECK_BUTTON(w); });
    ASSERT_TRUE(testing::set_ticked(show, reveal));
    ASSERT_TRUE(testing::press(GTK_WIDGET(button("Extract"))));
  }
  bool idle() {
    return wait_until([&] { return !BrowserWindow::of(window_).file_operations_running(); });
  }
  static bool no_private_folder(const fs::path& folder) {
    return std::ranges::none_of(names(folder), [](const std::string& n) { return n.starts_with(".tidewell-"); });
  }
  fs::path here_;
  TwBrowserWindow* window_ = nullptr;
};

// For an archive whose file name is not valid UTF-8 the Extract dialog proposes a folder named
// as the archive is shown, never one of the raw bytes.
TEST_F(ExtractDialog, AnArchiveNamedInAnotherEncodingIsProposedItsShownName) {
  const fs::path raw = here_ / "caf\xe9.zip";
  ASSERT_TRUE(tool_output({"python3", "-c",
                           "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('a.txt','a')\nz.close()",
                           raw.string()}));
  BrowserWindow& w = BrowserWindow::of(window_);
  FolderPane& pane = FolderPane::of(w.panes().front());
  // Listed under its shown name; selected as a person selects it, in the pane's own list.
  ASSERT_TRUE(wait_until([&] {
    for (guint i = 0; i < pane.item_count(); ++i)
      if (const auto entry = pane.entry_at(i); entry && entry->name == "caf\uFFFD.zip")
        gtk_selection_model_select_item(pane.model().selection(), i, TRUE);
    const std::vector<Entry> chosen = selected_entries(w);
    return chosen.size() == 1 && chosen.front().name == "caf\uFFFD.zip";
  }));
  activate(window_, "extract-all");
  ASSERT_TRUE(wait_until([&] { return frame() != nullptr; }));
  EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(entry()))), (here_ / "caf\uFFFD").string())
      << "the proposed folder";
  close_enclosing_dialog(frame());
}

// The info button is drawn as a framed button of the action row, as tall as Extract beside it,
// not as a bare glyph.
TEST_F(ExtractDialog, TheInfoButtonIsAFramedButtonOfTheRow) {
  gtk_window_set_default_size(GTK_WINDOW(window_), 1100, 800);
  gtk_window_present(GTK_WINDOW(window_));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); }));
  ASSERT_NE(open_dialog(here_ / "pack.tar.gz"), nullptr);
  GtkWidget* info = find_below(GTK_WIDGET(DialogFrame::of(frame()).actions()),
                               [](GtkWidget* w) { return GTK_IS_MENU_BUTTON(w); });
  ASSERT_NE(info, nullptr);
  GtkWidget* face = gtk_widget_get_first_child(info);
  ASSERT_TRUE(GTK_IS_BUTTON(face));
  GtkWidget* extract = GTK_WIDGET(button("Extract"));
  ASSERT_NE(extract, nullptr);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(face) && gtk_widget_get_mapped(extract); }));
  wait_until([] { return false; }, 200);
  EXPECT_EQ(gtk_widget_get_height(face), gtk_widget_get_height(extract));
  // How far a button's edge is drawn apart from its inside: its frame.
  auto frame_contrast = [](GtkWidget* widget) {
    const std::vector<guchar> pixels = test::widget_pixels(widget);
    if (pixels.empty()) return -1;
    const int width = gtk_widget_get_width(widget), middle = gtk_widget_get_height(widget) / 2;
    const auto edge = test::pixel_at(pixels, width, 0, middle), inside = test::pixel_at(pixels, width, 3, middle);
    int apart = 0;
    for (int i = 0; i < 4; ++i) apart = std::max(apart, std::abs(edge[i] - inside[i]));
    return apart;
  };
  GtkWidget* cancel = GTK_WIDGET(button("Cancel"));
  ASSERT_NE(cancel, nullptr);
  const int framed = frame_contrast(cancel);
  ASSERT_GT(framed, 0) << "Cancel draws a frame";
  EXPECT_GE(frame_contrast(face), framed) << "the info button is framed as Cancel is";
  // Its texts are the program's quiet labels, not GTK's dimmed ones.
  GtkPopover* popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(info));
  int labels = 0;
  find_below(GTK_WIDGET(popover), [&](GtkWidget* w) {
    if (!GTK_IS_LABEL(w) || GTK_IS_BUTTON(gtk_widget_get_parent(w))) return false;
    ++labels;
    EXPECT_TRUE(gtk_widget_has_css_class(w, "quiet")) << gtk_label_get_text(GTK_LABEL(w));
    EXPECT_FALSE(gtk_widget_has_css_class(w, "dim-label")) << gtk_label_get_text(GTK_LABEL(w));
    return false;
  });
  EXPECT_EQ(labels, 3);
}

TEST_F(ExtractDialog, AMissingFolderIsMadeWithItsParentsAndTakesTheArchivesOneFolder) {
  ASSERT_NE(open_dialog(here_ / "pack.tar.gz"), nullptr);
  EXPECT_EQ(gtk_label_get_text(DialogFrame::of(frame()).title_label()), std::string("Extract pack.tar.gz"));
  EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(entry())), (here_ / "pack").string());
  EXPECT_EQ(status(), "2 files · 2 folders · " + format_size(9) + " unpacked");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(button("Open in archive manager"))));

  extract_to(here_ / "new" / "deeper" / "pack", false);
  EXPECT_EQ(frame(), nullptr) << "the dialog closes as the extraction starts";
  ASSERT_TRUE(wait_until([&] { return fs::exists(here_ / "new" / "deeper" / "pack" / "b.txt"); }));
  ASSERT_TRUE(idle());
  // The archive's own folder "pack" is not doubled inside the new folder of that name.
  EXPECT_EQ(names(here_ / "new" / "deeper" / "pack"), (std::vector<std::string>{"b.txt", "deep"}));
  EXPECT_TRUE(no_private_folder(here_ / "new" / "deeper"));
  EXPECT_EQ(BrowserWindow::of(window_).current_location(), uri_of(here_)) << "not revealed when unticked";

  // A folder of another name keeps the archive's folder inside it; with reveal it is opened.
  ASSERT_NE(open_dialog(here_ / "pack.tar.gz"), nullptr);
  extract_to(here_ / "other", true);
  ASSERT_TRUE(wait_until([&] { return fs::exists(here_ / "other" / "pack" / "deep" / "a.txt"); }));
  ASSERT_TRUE(idle());
  EXPECT_TRUE(wait_until([&] { return BrowserWindow::of(window_).current_location() == uri_of(here_ / "other"); }));
}

TEST_F(ExtractDialog, AnExistingFolderTakesTheItemsBesideItsOwnAndKeepsNoPrivateFolder) {
  fs::create_directories(here_ / "existing");
  std::ofstream(here_ / "existing" / "old.txt") << "old";
  ASSERT_NE(open_dialog(here_ / "pack.tar.gz"), nullptr);
  extract_to(here_ / "existing", false);
  ASSERT_TRUE(wait_until([&] { return fs::exists(here_ / "existing" / "pack" / "b.txt"); }));
  ASSERT_TRUE(idle());
  ASSERT_TRUE(wait_until([&] { return no_private_folder(here_ / "existing"); }));
  EXPECT_EQ(names(here_ / "existing"), (std::vector<std::string>{"old.txt", "pack"}));
  EXPECT_EQ(names(here_ / "existing" / "pack"), (std::vector<std::string>{"b.txt", "deep"}));
  std::ifstream old(here_ / "existing" / "old.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
}

TEST_F(ExtractDialog, RefusalsStayInTheDialogOrStopTheExtraction) {
  // A damaged archive: the check's failure is shown, stored and offered to an archive manager.
  std::ofstream(here_ / "bad.zip") << "PK\x03\x04 this is not a whole archive";
  ASSERT_NE(open_dialog(here_ / "bad.zip"), nullptr);
  const std::string failure = status();
  EXPECT_FALSE(failure.empty());
  EXPECT_EQ(error_line(), failure);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(button("Open in archive manager"))));
  extract_to(here_ / "elsewhere", false);
  EXPECT_NE(frame(), nullptr) << "the dialog stays";
  EXPECT_EQ(error_line(), failure);
  close_enclosing_dialog(frame());
  EXPECT_FALSE(fs::exists(here_ / "elsewhere"));
  // No archive manager here: the launch's failure comes back to the window, which stays usable.
  ASSERT_NE(open_dialog(here_ / "bad.zip"), nullptr);
  ASSERT_TRUE(testing::press(GTK_WIDGET(button("Open in archive manager"))));
  ASSERT_TRUE(wait_until([&] { return !BrowserWindow::of(window_).last_toast().empty(); }));
  EXPECT_EQ(BrowserWindow::of(window_).last_toast(),
            "No application is installed for this file type. Use Open with… to choose one.")
      << "said in the program's words";
  EXPECT_EQ(frame(), nullptr) << "the dialog closed";

  // A file where the folder should be.
  std::ofstream(here_ / "taken") << "x";
  ASSERT_NE(open_dialog(here_ / "pack.tar.gz"), nullptr);
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(entry()), "   "));
  ASSERT_TRUE(testing::press(GTK_WIDGET(button("Extract"))));
  EXPECT_EQ(error_line(), "Enter the folder to extract to.");
  extract_to(here_ / "taken", false);
  ASSERT_TRUE(wait_until([&] { return frame() != nullptr; }));
  ASSERT_TRUE(idle());
  EXPECT_EQ(gtk_label_get_text(DialogFrame::of(frame()).title_label()), std::string("Extraction stopped"));
  EXPECT_EQ(names(here_), (std::vector<std::string>{"bad.zip", "pack.tar.gz", "taken"}));
}

// The task holds a share of the application's running operations from its start to its end, and
// a move into an existing folder that the user cancels at its question does not open the folder.
TEST_F(ExtractDialog, AnExtractionHoldsItsShareToTheEndAndACancelledMoveRevealsNothing) {
  BrowserWindow& w = BrowserWindow::of(window_);
  const auto& operations = AppContext::of(w.context()).file_operations;
  fs::create_directories(here_ / "existing");
  std::ofstream(here_ / "existing" / "pack") << "a file where the archive's folder goes";
  start_extract_into(w, uri_of(here_ / "pack.tar.gz"), ExtractDialogChoice{uri_of(here_ / "existing"), true},
                     w.tabs().active());
  EXPECT_EQ(operations->load(), 1);
  TwTransferPanel* panel = w.built().transfer_panel;
  ASSERT_TRUE(wait_until([&] { return TransferPanel::is_asking(panel); }));
  EXPECT_EQ(operations->load(), 1) << "held while the move asks";
  TransferPanel::close_questions(panel);
  ASSERT_TRUE(idle());
  ASSERT_TRUE(wait_until([&] { return operations->load() == 0 && no_private_folder(here_ / "existing"); }));
  EXPECT_EQ(names(here_ / "existing"), (std::vector<std::string>{"pack"}));
  EXPECT_TRUE(fs::is_regular_file(here_ / "existing" / "pack"));
  EXPECT_EQ(w.current_location(), uri_of(here_)) << "a cancelled move opens nothing";

  // Done, the folder opens in the tab the dialog came from.
  fs::remove(here_ / "existing" / "pack");
  start_extract_into(w, uri_of(here_ / "pack.tar.gz"), ExtractDialogChoice{uri_of(here_ / "existing"), true},
                     w.tabs().active());
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(here_ / "existing"); }));
  EXPECT_TRUE(fs::exists(here_ / "existing" / "pack" / "b.txt"));
  ASSERT_TRUE(wait_until([&] { return operations->load() == 0; }));
}

// Into an existing folder the extracted items are moved out of a private folder that goes
// afterwards: undo removes them as the copies they are instead of moving them back there.
TEST_F(ExtractDialog, AnExtractionIntoAnExistingFolderIsUndoneAsACopy) {
  BrowserWindow& w = BrowserWindow::of(window_);
  const auto& operations = AppContext::of(w.context()).file_operations;
  fs::create_directories(here_ / "existing");
  std::ofstream(here_ / "existing" / "old.txt") << "old";
  start_extract_into(w, uri_of(here_ / "pack.tar.gz"), ExtractDialogChoice{uri_of(here_ / "existing"), false},
                     w.tabs().active());
  ASSERT_TRUE(wait_until([&] { return operations->load() == 0 && fs::exists(here_ / "existing" / "pack" / "b.txt"); }));
  ASSERT_TRUE(wait_until([&] { return no_private_folder(here_ / "existing"); }));
  FileOperations& journal = window_journal(w);
  EXPECT_EQ(journal.next_step_caption(JournalDirection::Undo), std::optional<std::string>("Undo Copy"));
  const auto entry = journal.take(JournalDirection::Undo);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->step.value, UndoStep{undo::Copies{{uri_of(here_ / "existing" / "pack")}}}.value);
  // Recorded as it arrived, so that Undo tells the user's later work inside it from it.
  ASSERT_EQ(entry->step.made.size(), 1u);
  EXPECT_EQ(entry->step.made.front().uri, uri_of(here_ / "existing" / "pack"));
}

// A folder of the window's snapshot sources takes no new files: the actions say so, the dialog
// proposes another folder and refuses one typed there; the command bar offers "Extract all"
// exactly while there is one archive to extract.
TEST_F(ExtractDialog, ASnapshotSourceTakesNoFilesAndExtractAllShowsOnlyWithAnArchive) {
  BrowserWindow& w = BrowserWindow::of(window_);
  const fs::path shots = here_ / "shots";
  fs::create_directories(shots / "1");
  fs::copy_file(here_ / "pack.tar.gz", shots / "1" / "pack.tar.gz");
  AppContext::of(w.context()).versions->remember_root(uri_of(shots));
  ASSERT_EQ(w.navigate_to(uri_of(shots / "1")), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(shots / "1"); }));
  GtkWidget* extract_command = CommandBar::command(w.parts().command_bar, "extract-command");
  ASSERT_NE(extract_command, nullptr);

  GtkStack* views = FolderPaneWidget::views(w.panes().front());
  GtkWidget* own_view = gtk_stack_get_visible_child(views);
  GtkMultiSelection* selection = show_files(window_, {shots / "1" / "pack.tar.gz", here_ / "pack.tar.gz"});
  // The test's list stands in for a landing page: one selected item is a folder to compress beside.
  // Archives selected there are none to extract: only the pane's own items are.
  const struct {
    std::vector<guint> selected;
    bool archive;
    std::optional<std::string> compress;
  } cases[] = {{{1}, false, std::nullopt},
               {{}, false, "Select the items to compress."},
               {{0, 1}, false, "Select the items to compress."},
               {{0}, false, "This folder is read-only."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.selected));
    gtk_selection_model_unselect_all(GTK_SELECTION_MODEL(selection));
    for (guint p : c.selected) gtk_selection_model_select_item(GTK_SELECTION_MODEL(selection), p, FALSE);
    w.update_action_states();
    EXPECT_EQ(gtk_widget_get_visible(extract_command), c.archive);
    EXPECT_EQ(unavailable_reason(w, WindowAction::ExtractAll),
              c.archive ? std::nullopt : std::optional<std::string>("Select one ZIP archive."));
    EXPECT_EQ(unavailable_reason(w, WindowAction::CompressToZip), c.compress);
  }
  // The archive in the snapshot, selected in the pane, shows "Extract all" and is not
  // extracted beside itself.
  gtk_stack_set_visible_child(views, own_view);
  gtk_stack_remove(views, gtk_stack_get_child_by_name(views, "test-files"));
  FolderPane& shown = FolderPane::of(active_pane(w));
  ASSERT_TRUE(wait_until([&] {
    for (guint i = 0; i < shown.item_count(); ++i)
      if (const auto entry = shown.entry_at(i); entry && entry->name == "pack.tar.gz") {
        gtk_selection_model_select_item(shown.model().selection(), i, TRUE);
        return true;
      }
    return false;
  }));
  w.update_action_states();
  EXPECT_TRUE(gtk_widget_get_visible(extract_command));
  EXPECT_EQ(unavailable_reason(w, WindowAction::ExtractHere), std::optional<std::string>("This folder is read-only."));

  ASSERT_NE(open_dialog(shots / "1" / "pack.tar.gz"), nullptr);
  const std::string proposed = gtk_editable_get_text(GTK_EDITABLE(entry()));
  EXPECT_FALSE(proposed.starts_with(shots.string())) << proposed;
  EXPECT_TRUE(proposed.ends_with("/pack")) << proposed;
  extract_to(shots / "out", false);
  EXPECT_EQ(error_line(), "Choose a writable folder outside Previous versions, not a server listing.");
  EXPECT_NE(frame(), nullptr) << "the dialog stays";
  close_enclosing_dialog(frame());
  EXPECT_FALSE(fs::exists(shots / "out"));
}

// Every archive job of the window passes the start check: while the window is busy, each start
// says why in the toast and nothing is started or written.
TEST_F(ExtractDialog, EveryArchiveJobWaitsForTheRunningOperation) {
  BrowserWindow& w = BrowserWindow::of(window_);
  const std::string pack = uri_of(here_ / "pack.tar.gz");
  std::ofstream(here_ / "note.txt") << "n";
  const struct {
    const char* what;
    std::function<void()> start;
  } cases[] = {
      {"the Extract dialog", [&] { show_extract_dialog(w, ArchiveTarget{pack, "pack.tar.gz"}); }},
      {"an extraction the dialog chose",
       [&] { start_extract_into(w, pack, ExtractDialogChoice{uri_of(here_ / "out"), false}, std::nullopt); }},
      {"compression",
       [&] { start_compression(w, {uri_of(here_ / "note.txt")}, uri_of(here_), "note", ".zip"); }},
      {"an edit of the archive",
       [&] {
         edit_archive_and_report(w, pack, archive_edit::NewFolder{"", "made"},
                                 [](BrowserWindow&, const ArchiveEditOutcome&) {});
       }},
  };
  const auto contents = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = contents(here_ / "pack.tar.gz");
  // A real copy waits on its question meanwhile.
  ASSERT_TRUE(testing::start_held_copy(w, folder_ / "held"));
  const std::size_t jobs = running_job_count(w);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    w.show_toast("-");
    c.start();
    EXPECT_EQ(w.last_toast(), "Finish the current file operation before extracting.");
    EXPECT_EQ(frame(), nullptr) << "no dialog opens";
    EXPECT_EQ(running_job_count(w), jobs) << "no job starts";
  }
  ASSERT_TRUE(testing::release_held_copy(w));
  EXPECT_EQ(names(here_), (std::vector<std::string>{"note.txt", "pack.tar.gz"}));
  EXPECT_EQ(contents(here_ / "pack.tar.gz"), before);

  // The chosen folder is looked at first; a copy started meanwhile still holds the extraction
  // back, which then says why in its own dialog.
  start_extract_into(w, pack, ExtractDialogChoice{uri_of(here_ / "out"), false}, std::nullopt);
  ASSERT_TRUE(testing::start_held_copy(w, folder_ / "held-again"));
  ASSERT_TRUE(wait_until([&] { return frame() != nullptr; }));
  EXPECT_EQ(gtk_label_get_text(DialogFrame::of(frame()).title_label()), std::string("Extraction stopped"));
  EXPECT_EQ(running_job_count(w), jobs) << "only the copy runs";
  close_enclosing_dialog(frame());
  ASSERT_TRUE(testing::release_held_copy(w));
  EXPECT_EQ(names(here_), (std::vector<std::string>{"note.txt", "pack.tar.gz"})) << "nothing was extracted";
}

}  // namespace
}  // namespace tw
