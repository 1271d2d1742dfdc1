// Commands on the selected items: terminals per folder, turning pictures, and redrawing the art of
// one address.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/window/actions/apps.hpp"
#include "tw-app/window/actions/properties.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/pane_content/item_art.hpp"
#include "tw-core/versions/sources.hpp"
#include "tw-app/app_context/app_context.hpp"

namespace tw {
namespace {

class ItemCommands : public PaneWindowTest {
 protected:
  // Keeps the main loop turning for a fixed time, so that late work gets its chance to show up.
  // The clock counts microseconds: settle(300) runs for 300000 of them. Iterations do not block,
  // so the loop ends on time even when no event arrives.
  void settle(int ms) {
    const gint64 end = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }
  // Every label text below a widget, joined.
  static std::string texts_below(GtkWidget* widget) {
    // Texts come out in tree order, one per line. A label's own text precedes that of its
    // children, so a search with find works wherever the label sits in the dialog.
    std::string out;
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      if (GTK_IS_LABEL(c)) out += std::string(gtk_label_get_text(GTK_LABEL(c))) + "\n";
      out += texts_below(c);
    }
    return out;
  }
  // Writes a one-coloured picture of the given size. The tests depend only on its dimensions and
  // on its being a valid PNG. The return type is void because ASSERT_TRUE leaves the function with
  // a plain return.
  static void write_png(const fs::path& path, int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x336699ff);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
  }
  // Reads the size from the file on disk, not from anything the window holds, so it shows whether
  // a rotation was really saved.
  static std::pair<int, int> png_size(const fs::path& path) {
    int width = 0;
    int height = 0;
    gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
    return {width, height};
  }
};

// No terminal is installed here, so every terminal the command opens ends in one toast.
TEST_F(ItemCommands, TerminalsOpenOncePerFolderAndSixOrMoreAskFirst) {
  for (int i = 0; i < 6; ++i) fs::create_directories(folder_ / ("d" + std::to_string(i)));
  std::ofstream(folder_ / "one.txt") << "1";
  std::ofstream(folder_ / "two.txt") << "2";
  // The folder holds eight entries at this point: d0 to d5 and the two text files.
  TwBrowserWindow* window = open_at(folder_, 8);
  BrowserWindow& w = BrowserWindow::of(window);
  auto uri = [&](const std::string& name) { return uri_of(folder_ / name); };
  auto folders = [&](int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(uri("d" + std::to_string(i)));
    return out;
  };
  // The field terminals is the number of toasts a case must add, since each attempt to open one
  // ends in a toast.
  struct Case {
    const char* what;
    std::vector<std::string> selected;
    std::size_t terminals;
  };
  const Case cases[] = {
      {"five folders open at once", folders(5), 5},
      {"two files of one folder give that folder once", {uri("one.txt"), uri("two.txt")}, 1},
      {"nothing selected gives the shown folder", {}, 1},
  };
  for (const Case& c : cases) {
    pane(window).select_uris(c.selected);
    // Toasts of earlier cases may still be listed, so each case counts from its own starting
    // point.
    const std::size_t before = w.toasts().size();
    activate(window, "open-terminal-here");
    EXPECT_TRUE(wait_until([&] { return w.toasts().size() >= before + c.terminals; })) << c.what;
    // The wait above ends as soon as enough toasts exist, so this pause lets surplus ones appear
    // before the exact comparison. For the two files of one folder the wait ends at before + 1; a
    // second terminal for the same folder would make it before + 2 and fail.
    settle(300);
    EXPECT_EQ(w.toasts().size(), before + c.terminals) << c.what;
    // Five folders is the largest count tried without a question; the block after the loop tries
    // six, which pins the limit from both sides.
    EXPECT_EQ(shown_dialog(), nullptr) << c.what;
  }

  pane(window).select_uris(folders(6));
  const std::size_t before = w.toasts().size();
  activate(window, "open-terminal-here");
  TwDialog* dialog = nullptr;
  // The condition also stores the dialog for the lines below. It is an ASSERT because the title,
  // the text and the answer all need a dialog that is not null.
  ASSERT_TRUE(wait_until([&] { return (dialog = shown_dialog()) != nullptr; }));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "Open Terminal Here");
  EXPECT_NE(texts_below(GTK_WIDGET(dialog)).find("Are you sure you want to open 6 terminals?"), std::string::npos);
  EXPECT_EQ(w.toasts().size(), before) << "nothing opens before the answer";
  answer(dialog, "Open terminals");
  // As in the cases above, reaching the count is not enough: the pause and the exact comparison
  // rule out a seventh terminal.
  EXPECT_TRUE(wait_until([&] { return w.toasts().size() >= before + 6; }));
  settle(300);
  EXPECT_EQ(w.toasts().size(), before + 6);
}

// A folder kept in a snapshot collection is history: the terminal is refused with the
// read-only sentence, the sources read by the job itself.
TEST_F(ItemCommands, NoTerminalOpensInAFolderOfASnapshotCollection) {
  fs::create_directories(folder_ / "live");
  fs::create_directories(folder_ / "keep" / "daily");
  std::ofstream(folder_ / "keep" / "daily" / "a.txt") << "a";
  TwBrowserWindow* window = open_at(folder_ / "keep" / "daily", 1);
  BrowserWindow& w = BrowserWindow::of(window);
  const auto& versions = AppContext::of(w.context()).versions;
  ASSERT_TRUE(versions);
  auto source = SnapshotSource::from_texts((folder_ / "live").string(), (folder_ / "keep").string(),
                                           SnapshotLayout::Direct);
  ASSERT_TRUE(source);
  // The collection is registered before the command is activated, so the job finds it when it
  // reads the sources. The shown folder, keep/daily, lies inside the collection folder keep, while
  // live is the folder it belongs to.
  ASSERT_TRUE(SnapshotSources::add(*versions, *source));
  const std::size_t before = w.toasts().size();
  activate(window, "open-terminal");
  ASSERT_TRUE(wait_until([&] { return w.toasts().size() > before; }));
  // The expected text comes from the error itself, so the test holds when the wording changes, and
  // a toast about a missing terminal would not pass.
  EXPECT_EQ(w.toasts().back(), VersionsError::read_only().message());
}

TEST_F(ItemCommands, OnlyASelectionOfPicturesTurns) {
  write_png(folder_ / "wide.png", 4, 2);
  std::ofstream(folder_ / "note.txt") << "text";
  fs::create_directories(folder_ / "album.png");
  // The explicit length of 14 keeps the zero bytes: six for the signature, seven for the escapes
  // and one for the semicolon. Without it the string would end at the first zero.
  std::ofstream(folder_ / "moving.gif", std::ios::binary) << std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
  TwBrowserWindow* window = open_at(folder_, 4);
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string png = uri_of(folder_ / "wide.png");
  struct Case {
    const char* what;
    std::vector<std::string> selected;
    bool turns;
  };
  // The picture alone comes last because it really changes wide.png; any refusing case after it
  // would no longer find the size 4 by 2.
  const Case cases[] = {
      {"a picture with a text file", {png, uri_of(folder_ / "note.txt")}, false},
      {"a folder named like a picture", {uri_of(folder_ / "album.png")}, false},
      {"a picture with a GIF", {png, uri_of(folder_ / "moving.gif")}, false},
      {"nothing", {}, false},
      {"the picture alone", {png}, true},
  };
  for (const Case& c : cases) {
    pane(window).select_uris(c.selected);
    const auto paths = selected_rotatable_pictures(w);
    // Items are selected by URI but the result holds local paths. One unsuitable item empties the
    // whole list: the picture with the text file gives no paths, not just the picture's.
    EXPECT_EQ(paths, c.turns ? std::vector<std::string>{(folder_ / "wide.png").string()} : std::vector<std::string>{})
        << c.what;
    activate(window, "rotate-left");
    // The command is activated in the refusing cases too, and the pause gives an unwanted rotation
    // time to reach the disk before the size is read.
    settle(200);
    if (!c.turns) {
      EXPECT_EQ(png_size(folder_ / "wide.png"), (std::pair{4, 2})) << c.what;
    }
  }
  // A quarter turn swaps the sides, 4 by 2 to 2 by 4. Turning left or right gives the same size,
  // so this proves the turn but not its direction.
  EXPECT_TRUE(wait_until([&] { return png_size(folder_ / "wide.png") == std::pair{2, 4}; }));
  EXPECT_TRUE(w.toasts().empty() || w.toasts().back().find("Could not rotate") == std::string::npos);
}

TEST_F(ItemCommands, AChangedCustomIconRedrawsTheCellsAndTheDetailsOfThatItem) {
  std::ofstream(folder_ / "plain.txt") << "text";
  std::ofstream(folder_ / "other.txt") << "text";
  write_png(folder_ / "icon.png", 16, 16);
  TwBrowserWindow* window = open_at(folder_, 3);
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  const std::string plain = uri_of(folder_ / "plain.txt");
  // Finds the position of the address in the pane, then asks for the cell at that position. It
  // gives null while the item is not listed or has no file cell, and callers look it up anew each
  // time instead of keeping the pointer.
  auto cell_of = [&](const std::string& uri) -> TwFileCell* {
    FolderPane& p = pane(window);
    for (guint i = 0; i < p.item_count(); ++i)
      if (p.entry_at(i)->uri == uri)
        if (GtkWidget* cell = FolderPaneWidget::cell_owners(w.parts().folder_pane)->cell_at_position(i);
            cell != nullptr && TW_IS_FILE_CELL(cell))
          return TW_FILE_CELL(cell);
    return nullptr;
  };
  ASSERT_TRUE(wait_until([&] { return cell_of(plain) != nullptr && cell_of(uri_of(folder_ / "other.txt")) != nullptr; }));
  auto picture_shown = [&](const std::string& uri) {
    TwFileCell* cell = cell_of(uri);
    return cell != nullptr && gtk_widget_get_visible(GTK_WIDGET(file_cell::picture(cell)));
  };
  // The picture must be hidden at first, or its appearance after the refresh would prove nothing.
  ASSERT_FALSE(picture_shown(plain));
  GFile* file = g_file_new_for_path((folder_ / "plain.txt").c_str());
  GError* error = nullptr;
  const bool stored = g_file_set_attribute_string(file, "metadata::custom-icon", uri_of(folder_ / "icon.png").c_str(),
                                                  G_FILE_QUERY_INFO_NONE, nullptr, &error);
  g_object_unref(file);
  // Storing metadata:: attributes depends on a service of the desktop that may not be running, so
  // a refusal skips the test instead of failing it. The message is copied before the error that
  // owns it is freed.
  if (!stored) {
    const std::string why = error != nullptr ? error->message : "";
    g_clear_error(&error);
    GTEST_SKIP() << "no metadata store here: " << why;
  }
  refresh_item_art(w, plain);
  EXPECT_TRUE(wait_until([&] { return picture_shown(plain); }));
  // Checked once the first picture is visible, so the refresh has already taken effect and is seen
  // to leave the neighbour alone.
  EXPECT_FALSE(picture_shown(uri_of(folder_ / "other.txt")));

  // The details pane shows its request again only when it describes the address.
  TwDetailsPane* details = w.parts().details_pane;
  DetailsRequest request;
  request.address = uri_of(folder_);
  DetailsPane::show(details, request);
  // The request names only the folder, so the address of a file inside it does not match and
  // nothing is refreshed.
  EXPECT_FALSE(DetailsPane::refresh_address(details, plain));
  EXPECT_TRUE(DetailsPane::refresh_address(details, uri_of(folder_)));
  pane(window).select_uris({plain});
  auto selected = std::make_shared<SelectedItems>();
  for (TwFileItem* item : pane(window).model().selected_items()) selected->items.emplace_back(Ref<TwFileItem>::share(item));
  // The request's address is still the folder; the added selection is what makes the pane describe
  // plain.txt, and the call that returned false above now returns true.
  request.selected = selected;
  DetailsPane::show(details, request);
  EXPECT_TRUE(DetailsPane::refresh_address(details, plain));
}

}  // namespace
}  // namespace tw
