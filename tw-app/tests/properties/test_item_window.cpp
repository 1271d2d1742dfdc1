// One location's properties window: its tabs and first tab, and its General tab once read.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/properties/attribute_confirm.hpp"
#include "tw-app/properties/general_tab.hpp"
#include "tw-app/properties/item_window.hpp"
#include "tw-app/tests/properties/widget_queries.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/versions/sources.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/support/window_manager.hpp"
#include "tw-app/resize_edges/resize_edges.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

using T = PropertiesTab;

// The tab lists are compared whole, so a case fixes the order as well as the choice.
TEST(LocationTabs, TabsByKindOfLocation) {
  struct Case {
    const char* what;
    LocationTabFacts facts;
    std::vector<T> tabs;
  };
  // Facts left out are at their defaults, which describe a file. A snapshot folder loses
  // Customize, a recycle-bin item keeps General alone even when sharing is set, and a folder that
  // is a link offers neither Sharing nor Customize.
  const Case cases[] = {
      {"local file", {}, {T::General, T::Security, T::Details, T::Versions}},
      {"local folder", {.is_folder = true, .local_folder = true}, {T::General, T::Security, T::Versions, T::Customize}},
      {"shared local folder",
       {.is_folder = true, .local_folder = true, .sharing = true},
       {T::General, T::Sharing, T::Security, T::Versions, T::Customize}},
      {"folder in a snapshot",
       {.is_folder = true, .local_folder = true, .in_snapshot = true},
       {T::General, T::Security, T::Versions}},
      {"mounted drive that keeps customisations",
       {.is_folder = true, .local_folder = true, .mounted_drive = true, .drive_customizable = true},
       {T::General, T::Hardware, T::Security, T::Versions, T::Customize}},
      {"root folder asked as a drive",
       {.is_folder = true, .local_folder = true, .mounted_drive = true},
       {T::General, T::Hardware, T::Security, T::Versions}},
      {"folder that is a link, or timed out", {.is_folder = true, .shortcut = true, .sharing = true},
       {T::General, T::Shortcut, T::Security, T::Versions}},
      {"top-level recycle-bin item", {.trash_item = true, .sharing = true}, {T::General}},
      {"standard folder",
       {.is_folder = true, .local_folder = true, .sharing = true, .standard_folder = true},
       {T::General, T::Sharing, T::Security, T::Location, T::Versions, T::Customize}},
      {"file of another scheme", {}, {T::General, T::Security, T::Details, T::Versions}},
  };
  for (const Case& c : cases) EXPECT_EQ(offered_location_tabs(c.facts), c.tabs) << c.what;
}

// Checks which tab a window opens at, given the tab asked for, whether the item is a shortcut and
// what its name looks like.
TEST(LocationTabs, FirstTab) {
  struct Case {
    T requested;
    bool shortcut;
    const char* location;
    const char* first;
  };
  // A request for a tab other than General is kept. General gives way to Shortcut when a
  // shortcut's name has no extension or ends in .desktop, whatever the case of its letters, so
  // holiday.jpg stays at General. The slash after Projects must not hide the name.
  const Case cases[] = {
      {T::Security, false, "trash:///a", "security"},
      {T::General, false, "file:///a/b.txt", "general"},
      {T::General, true, "file:///a/Start.DESKTOP", "shortcut"},
      {T::General, true, "file:///a/holiday.jpg", "general"},
      {T::General, true, "file:///a/Projects", "shortcut"},
      {T::General, true, "file:///a/Projects/", "shortcut"},
      {T::Versions, true, "file:///a/x.jpg", "versions"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(first_location_tab(c.requested, c.shortcut, c.location), c.first) << c.location;
}

TEST(GeneralTabTexts, TypesLinksAndClocks) {
  // The extension starts at the last dot, so "final" does not count as part of it.
  EXPECT_EQ(type_of_file_text("Text", "report.final.txt", false), "Text (.txt)");
  // A dot at the very start marks a hidden file and begins no extension.
  EXPECT_EQ(type_of_file_text("Text", ".bashrc", false), "Text");
  EXPECT_EQ(type_of_file_text("File", "ends.", false), "File (.)");
  // A link gets no extension in its type, even when its name has one.
  EXPECT_EQ(type_of_file_text("Link", "notes.txt", true), "Link");
  EXPECT_EQ(link_description("/home/u/Documents"), "Documents");
  EXPECT_EQ(link_description("/home/u/Documents/"), "Documents");
  // The root has no last part to show, and "../.." would shorten to a bare "..", so both are kept
  // whole.
  EXPECT_EQ(link_description("/"), "/");
  EXPECT_EQ(link_description("../.."), "../..");
  // The two bytes are a no-break space in UTF-8. It keeps PM on the line of its time when the
  // label wraps; texts without AM or PM come back unchanged.
  EXPECT_EQ(keep_meridiem_together("Monday, May 4, 2026, 3:04:05 PM"), "Monday, May 4, 2026, 3:04:05\xC2\xA0PM");
  EXPECT_EQ(keep_meridiem_together("Monday, May 4, 2026, 15:04:05"), "Monday, May 4, 2026, 15:04:05");
  EXPECT_EQ(keep_meridiem_together("Not provided"), "Not provided");
}

// The entry shows the name without its suffix, so the suffix has to be put back before the typed
// text is used as a name.
TEST(GeneralTabTexts, TheNewNameKeepsTheHiddenSuffix) {
  struct Case {
    const char* typed;
    const char* name;
    const char* suffix;
    const char* expected;
  };
  // The first case gives back the old name, so leaving the entry alone is no rename. Empty or
  // blank text gets no suffix; otherwise "" would turn into ".txt", a hidden file with nothing
  // else in its name.
  const Case cases[] = {
      {"report.final", "report.final.txt", ".txt", "report.final.txt"},
      {"notes", "report.final.txt", ".txt", "notes.txt"},
      {"", "report.final.txt", ".txt", ""},
      {"   ", "report.final.txt", ".txt", "   "},
      {"Photos 2", "Photos", "", "Photos 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(general_tab_new_name(c.typed, c.name, c.suffix), c.expected) << c.typed;
}

// Returns the widget names of the pages from left to right. The names identify a tab independently
// of the title it shows.
std::vector<std::string> page_names(GtkWindow* window) {
  std::vector<std::string> names;
  GtkNotebook* notebook = PropertiesWindow::notebook(window);
  for (int i = 0; i < gtk_notebook_get_n_pages(notebook); ++i)
    names.emplace_back(gtk_widget_get_name(gtk_notebook_get_nth_page(notebook, i)));
  return names;
}

// Searches depth first and returns the first button whose label matches exactly, mnemonic
// underscore included, as in "_Edit...". Buttons without a text label are passed over. Returns
// null when there is no match, so callers can poll with it.
GtkButton* button_labelled(GtkWidget* root, std::string_view label) {
  if (GTK_IS_BUTTON(root) && gtk_button_get_label(GTK_BUTTON(root)) != nullptr &&
      label == gtk_button_get_label(GTK_BUTTON(root)))
    return GTK_BUTTON(root);
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkButton* found = button_labelled(c, label)) return found;
  return nullptr;
}

// The open attribute question, if any.
TwDialog* open_dialog() {
  // Takes the first visible dialog among the open windows, or null.
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    // The list model hands out a new reference, which Ref releases at the end of the turn. The
    // pointer returned from here is therefore borrowed and stays good while the dialog is open.
    Ref<GObject> item = adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
    if (TW_IS_DIALOG(item.get()) && gtk_widget_get_visible(GTK_WIDGET(item.get()))) return TW_DIALOG(item.get());
  }
  return nullptr;
}

// A click on the check, as the user makes it.
void click(GtkCheckButton* check) { gtk_check_button_set_active(check, !gtk_check_button_get_active(check)); }

// Apply is the window's sign that it sees a change, so tests use it to tell a real edit from one
// that leaves the value as it was.
bool apply_sensitive(GtkWindow* window) {
  return gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(window).apply));
}

// Gives the permission bits without the file type, following links. A path that cannot be read
// gives 0, which differs from the modes the tests expect.
std::uint32_t mode_of(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Gives a test its own temporary folder and a list of the windows it opened. TearDown closes what
// is in the list, so a test that destroys one of these windows itself must also take it out of
// windows_.
class ItemWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into this array, so it cannot be a string constant.
    char pattern[] = "/tmp/tw-item-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The windows go before the folder they show is removed.
    for (GtkWindow* w : windows_) gtk_window_destroy(w);
    fs::remove_all(dir_);
  }
  GtkWindow* show(PropertiesRequest request, T tab = T::General, PropertiesContext context = {}) {
    // These windows have no opener; what a test wants from the opening window comes through the
    // context.
    auto* window = GTK_WINDOW(show_location_properties(nullptr, std::move(request), std::move(context), tab));
    windows_.push_back(window);
    gtk_window_present(window);
    return window;
  }
  fs::path dir_;
  std::vector<GtkWindow*> windows_;
};

TEST_F(ItemWindow, AFileIsReadIntoGeneralAfterTheWaitingText) {
  std::ofstream(dir_ / "report.final.txt") << "12345";
  const std::string location = "file://" + (dir_ / "report.final.txt").string();
  GtkWindow* window = show({location, "report.final.txt", false, false, std::nullopt});
  // The tabs are there at once, before the file has been read.
  EXPECT_EQ(page_names(window), (std::vector<std::string>{"general", "security", "details", "versions"}));
  EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(window)), location.c_str());
  EXPECT_STREQ(gtk_window_get_title(window), "report.final.txt Properties");
  GtkWidget* general = PropertiesWindow::page_named(window, "general");
  // The name entry appears once the item has been read, so its presence marks the end of the
  // waiting text. The other tests of the General tab wait for it too.
  ASSERT_TRUE(wait_until([&] { return find_entry(general) != nullptr; }));
  // The entry leaves out ".txt", which shows up in the type row instead.
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(find_entry(general))), "report.final");
  const std::string texts = texts_of(general);
  EXPECT_NE(texts.find("Type of file:"), std::string::npos) << texts;
  EXPECT_NE(texts.find("(.txt)"), std::string::npos) << texts;
  EXPECT_NE(texts.find("Accessed:"), std::string::npos) << texts;
}

TEST_F(ItemWindow, TheDefaultAppRowFollowsAChangeMadeWhileTheWindowWasAway) {
  // The row is read again when the window becomes active, and that needs a window manager to pass
  // activation about.
  TW_NEED_WINDOW_MANAGER(wm);
  std::ofstream(dir_ / "notes.twtest") << "x";
  const char* type = "application/x-tw-notes";
  // The new type is registered in the user's data folder, for a file ending that no usual type
  // claims, so the row can start out with no application.
  const fs::path mime = fs::path(g_get_user_data_dir()) / "mime";
  fs::create_directories(mime / "packages");
  std::ofstream(mime / "packages" / "tw-notes.xml")
      << "<?xml version='1.0'?><mime-info xmlns='http://www.freedesktop.org/standards/shared-mime-info'>"
         "<mime-type type='application/x-tw-notes'><glob pattern='*.twtest'/></mime-type></mime-info>";
  if (std::system(("update-mime-database " + mime.string() + " >/dev/null 2>&1").c_str()) != 0)
    TW_SKIP_UNLESS_IN_ROOT("update-mime-database is missing");
  // GIO looks for a new type database only every few seconds.
  ASSERT_TRUE(wait_until([&] {
    // No file contents are passed, so the guess rests on the name. The returned string belongs to
    // the caller and is freed on each poll.
    gchar* guessed = g_content_type_guess((dir_ / "notes.twtest").c_str(), nullptr, 0, nullptr);
    const bool known = g_strcmp0(guessed, type) == 0;
    g_free(guessed);
    return known;
  }));
  GtkWindow* window = show({"file://" + (dir_ / "notes.twtest").string(), "notes.twtest", false, false, std::nullopt});
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(window); })) << "the manager never activated the window";
  GtkWidget* general = PropertiesWindow::page_named(window, "general");
  ASSERT_TRUE(wait_until([&] { return texts_of(general).find("No default application") != std::string::npos; }))
      << texts_of(general);
  // The person goes to another window, changes the default there, and comes back.
  GtkWindow* elsewhere = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(elsewhere, "elsewhere");
  gtk_window_present(elsewhere);
  // Both halves are needed: the first window must really have lost activation, or presenting it
  // later would bring no change for it to react to.
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(elsewhere) && !gtk_window_is_active(window); }));
  GAppInfo* app = g_app_info_create_from_commandline("true", "Tw Notes Viewer", G_APP_INFO_CREATE_NONE, nullptr);
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(g_app_info_set_as_default_for_type(app, type, nullptr));
  EXPECT_EQ(texts_of(general).find("Tw Notes Viewer"), std::string::npos) << "read only when the window comes back";
  // The person comes back once the system knows the new default.
  ASSERT_TRUE(wait_until([&] {
    // The result may be null while the new default is not yet known; otherwise it carries a
    // reference that each poll gives back.
    GAppInfo* now = g_app_info_get_default_for_type(type, FALSE);
    const bool known = now != nullptr && g_strcmp0(g_app_info_get_name(now), "Tw Notes Viewer") == 0;
    if (now != nullptr) g_object_unref(now);
    return known;
  }));
  // Coming back is what makes the window read the default again; the row has not changed up to
  // here.
  gtk_window_present(window);
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(window); }));
  EXPECT_TRUE(wait_until([&] { return texts_of(general).find("Tw Notes Viewer") != std::string::npos; }))
      << texts_of(general);
  gtk_window_destroy(elsewhere);
  // Making the application a default stored an entry for it in the user's data. Deleting that
  // keeps the application from staying behind after the test.
  g_app_info_delete(app);
  g_object_unref(app);
}

// The right edge of a properties window, dragged with the real pointer, makes it wider: the
// press on the edge hands the resize to the window manager.
TEST_F(ItemWindow, TheWindowsEdgeResizesItUnderTheWindowManager) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TW_NEED_WINDOW_MANAGER(wm);
  std::ofstream(dir_ / "wide.txt") << "x";
  GtkWindow* window = show({"file://" + (dir_ / "wide.txt").string(), "wide.txt", false, false, std::nullopt});
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(window) && gtk_widget_get_width(GTK_WIDGET(window)) > 0; }));
  // A condition that stays false turns the wait into a pause during which the main loop still
  // runs.
  wait_until([] { return false; }, 300);  // the manager has placed it
  const int before = gtk_widget_get_width(GTK_WIDGET(window));
  GtkWidget* edge = nullptr;
  // The handles are looked for among the window's direct children, one level down, and the one for
  // the east edge is kept.
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(window)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (TW_IS_RESIZE_HANDLE(c) && ResizeEdges::edge_of(TW_RESIZE_HANDLE(c)) == GDK_SURFACE_EDGE_EAST) edge = c;
  ASSERT_NE(edge, nullptr) << "the window has no right edge handle";
  ASSERT_TRUE(gtk_widget_get_mapped(edge));
  graphene_point_t at;
  // The drag starts in the middle of the handle, which is then converted to the window's
  // coordinates.
  const graphene_point_t middle = GRAPHENE_POINT_INIT(gtk_widget_get_width(edge) / 2.0f, gtk_widget_get_height(edge) / 2.0f);
  ASSERT_TRUE(gtk_widget_compute_point(edge, GTK_WIDGET(window), &middle, &at));
  double sx = 0, sy = 0;
  // A window's widgets need not start at the corner of its surface, for instance where a shadow is
  // drawn around them, and xdotool counts from the surface's corner. With a point at 500, 200 and
  // an offset of 20, 20 the pointer goes to 520, 220.
  gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
  // The X11 window id ties this test to GDK's X11 backend.
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
  const int x = int(at.x + sx), y = int(at.y + sy);
  // Presses, moves 120 pixels to the right and releases. The pauses around the move leave the
  // window manager time to take over the resize and to finish it.
  const std::string command = "xdotool mousemove --window " + xid + " " + std::to_string(x) + " " + std::to_string(y) +
                              " mousedown 1 sleep 0.2 mousemove_relative --sync 120 0 sleep 0.2 mouseup 1";
  // The manager moves the pointer grab while xdotool runs: the loop must keep turning.
  GSubprocess* drag = g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, nullptr, "sh", "-c", command.c_str(), nullptr);
  ASSERT_NE(drag, nullptr);
  bool done = false;
  // The callback is a plain function pointer and can capture nothing, so the flag travels as its
  // user data.
  g_subprocess_wait_async(drag, nullptr, [](GObject*, GAsyncResult*, gpointer d) { *static_cast<bool*>(d) = true; }, &done);
  ASSERT_TRUE(wait_until([&] { return done; }, 10000));
  g_object_unref(drag);
  // The pointer moved 120 pixels but 100 are enough, which leaves room for some movement lost
  // before the resize takes hold.
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(window)) >= before + 100; }, 5000))
      << before << " -> " << gtk_widget_get_width(GTK_WIDGET(window));
}

TEST_F(ItemWindow, AFolderOpensAtTheRequestedTabAndAFailedReadSaysSo) {
  fs::create_directory(dir_ / "photos");
  // Asked for Security, the window opens there, while the General page is still filled in behind
  // it.
  GtkWindow* folder = show({"file://" + (dir_ / "photos").string(), "photos", true, false, std::nullopt}, T::Security);
  EXPECT_EQ(page_names(folder), (std::vector<std::string>{"general", "security", "versions", "customize"}));
  EXPECT_EQ(PropertiesWindow::current_tab_name(folder), "security");
  GtkWidget* general = PropertiesWindow::page_named(folder, "general");
  ASSERT_TRUE(wait_until([&] { return find_entry(general) != nullptr; }));
  const std::string texts = texts_of(general);
  EXPECT_EQ(texts.find("Modified:"), std::string::npos) << "a folder shows only Created";
  EXPECT_NE(texts.find("Contains:"), std::string::npos);
  // The contents are counted after the item is read, so this text comes later than the entry and
  // needs a wait of its own.
  EXPECT_TRUE(wait_until([&] { return texts_of(general).find("0 Files, 0 Folders") != std::string::npos; }))
      << "the folder's contents are counted";

  // The file does not exist; the window opens all the same and reports the failure inside its
  // pages.
  GtkWindow* missing = show({"file://" + (dir_ / "gone.txt").string(), "gone.txt", false, false, std::nullopt});
  GtkWidget* security = PropertiesWindow::page_named(missing, "security");
  ASSERT_TRUE(wait_until([&] { return texts_of(security).find("Metadata could not be read.") != std::string::npos; }));
  // General gives the failure's sentence alone, without the path GIO put in its message.
  const std::string sentence =
      gio_error_text(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such file or directory")).sentence;
  ASSERT_FALSE(sentence.empty());
  // The whole page is compared, so neither a path nor a leftover row may stand beside the
  // sentence.
  EXPECT_EQ(texts_of(PropertiesWindow::page_named(missing, "general")), sentence + "\n");
}

// A window shown with this title, if any.
GtkWindow* window_titled(std::string_view title) {
  // Like open_dialog, but for a window of any class picked by its exact title. Hidden windows do
  // not count.
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    Ref<GObject> item = adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
    // A window without a title gives null here.
    const char* own = gtk_window_get_title(GTK_WINDOW(item.get()));
    if (own != nullptr && title == own && gtk_widget_get_visible(GTK_WIDGET(item.get()))) return GTK_WINDOW(item.get());
  }
  return nullptr;
}

// A permission change that fails still reads the item again: the Security page shows what is
// there now, not what it showed before the change. Here the file was swapped for a link
// meanwhile, whose permissions cannot be set; the page then offers no Edit.
TEST_F(ItemWindow, TheSecurityPageIsReadAgainAfterAFailedChange) {
  const fs::path file = dir_ / "notes.txt";
  std::ofstream(file) << "n";
  fs::permissions(file, fs::perms(0640));
  std::ofstream(dir_ / "other.txt") << "o";
  GtkWindow* window = show({"file://" + file.string(), "notes.txt", false, false, std::nullopt}, T::Security);
  GtkWidget* security = PropertiesWindow::page_named(window, "security");
  GtkButton* edit = nullptr;
  ASSERT_TRUE(wait_until([&] {
    // The button is looked up again on each turn instead of being kept, because reading the item
    // may put another one in its place.
    edit = button_labelled(security, "_Edit...");
    // Waits until the button can be used and is on screen, since it is pressed next.
    return edit != nullptr && gtk_widget_get_sensitive(GTK_WIDGET(edit)) && gtk_widget_get_mapped(GTK_WIDGET(edit));
  }));
  ASSERT_TRUE(tw::testing::press(GTK_WIDGET(edit)));
  GtkWindow* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = window_titled("Permissions for notes.txt")) != nullptr; }));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }));
  // The checks come in the order of the widget tree, so index 0 is the first box of the
  // permissions dialog.
  const std::vector<GtkCheckButton*> checks = checks_of(GTK_WIDGET(dialog));
  ASSERT_FALSE(checks.empty());
  ASSERT_TRUE(tw::testing::press(GTK_WIDGET(checks[0])));  // the owner's Full control
  GtkButton* apply = PropertiesWindow::buttons(dialog).apply;
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_sensitive(GTK_WIDGET(apply)); }));

  // The swap happens after the dialog took the old permissions and before Apply, so the change
  // fails on what is there now. The link points to an existing file, so this is not the case of a
  // broken link.
  fs::remove(file);
  fs::create_symlink(dir_ / "other.txt", file);
  ASSERT_TRUE(tw::testing::press(GTK_WIDGET(apply)));
  ASSERT_TRUE(wait_until([&] { return open_dialog() != nullptr; })) << "the failure is told";
  // An insensitive Edit button proves the new read: the page showed a usable one before, and a
  // page left as it was would still do so.
  EXPECT_TRUE(wait_until([&] {
    edit = button_labelled(security, "_Edit...");
    return edit != nullptr && !gtk_widget_get_sensitive(GTK_WIDGET(edit));
  }, 5000)) << texts_of(security);
  if (TwDialog* told = open_dialog()) gtk_window_destroy(GTK_WINDOW(told));
  // The dialog is looked up by title before its pointer is used, as it may already have closed by
  // itself.
  if (window_titled("Permissions for notes.txt") != nullptr) gtk_window_destroy(dialog);
}

TEST(AttributeQuestion, AnswersAndWording) {
  struct Case {
    const char* what;
    bool several;
    int choose;  // -1 keeps the default, else the radio to pick
    bool ok;     // false: Cancel
    const char* first_choice;
    AttributeScope expected;
  };
  // Leaving the radios alone and pressing OK applies to the contents as well. In the cancelled
  // case the wider choice is picked first, and Cancel must still win over it.
  const Case cases[] = {
      {"default answer", false, -1, true, "Apply changes to this folder only", AttributeScope::WithContents},
      {"this folder only", false, 0, true, "Apply changes to this folder only", AttributeScope::ThisOnly},
      {"selection only", true, 0, true, "Apply changes to the selected items only", AttributeScope::ThisOnly},
      {"cancelled", true, 1, false, "Apply changes to the selected items only", AttributeScope::Cancelled},
  };
  for (const Case& c : cases) {
    std::optional<AttributeScope> answer;
    // The answer comes through the callback once a button has been pressed, so the question itself
    // does not block the test.
    confirm_attribute_changes(nullptr, true, c.several, [&](AttributeScope scope) { answer = scope; });
    TwDialog* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr) << c.what;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Confirm Attribute Changes");
    // The title bar's Close glyph is named for assistive technology as its tooltip says.
    GtkWidget* close = nullptr;
    // Walks the whole dialog, title bar included, and recognises the button by its style class, as
    // it shows a glyph and not a text.
    std::function<void(GtkWidget*)> find_close = [&](GtkWidget* w) {
      if (GTK_IS_BUTTON(w) && gtk_widget_has_css_class(w, "close")) close = w;
      for (GtkWidget* child = gtk_widget_get_first_child(w); child != nullptr; child = gtk_widget_get_next_sibling(child))
        find_close(child);
    };
    find_close(GTK_WIDGET(dialog));
    ASSERT_NE(close, nullptr) << c.what;
    // GTK's check returns null when the property has the expected value and otherwise a newly
    // allocated description of what it found. Null is therefore the good result, and GLibPtr frees
    // the text in the other case.
    GLibPtr<char> unnamed{gtk_test_accessible_check_property(GTK_ACCESSIBLE(close), GTK_ACCESSIBLE_PROPERTY_LABEL, "Close")};
    EXPECT_EQ(unnamed.get(), nullptr) << unnamed.get();
    const std::vector<GtkCheckButton*> radios = checks_of(GTK_WIDGET(dialog));
    ASSERT_EQ(radios.size(), 2u) << c.what;
    EXPECT_STREQ(gtk_check_button_get_label(radios[0]), c.first_choice) << c.what;
    EXPECT_TRUE(gtk_check_button_get_active(radios[1])) << "all subfolders and files is the default";
    // The radios form one group, so setting this one clears the default.
    if (c.choose >= 0) gtk_check_button_set_active(radios[std::size_t(c.choose)], TRUE);
    const std::vector<GtkButton*>& buttons = Dialog::of(dialog).buttons();
    ASSERT_EQ(buttons.size(), 2u);
    // The buttons stand in the order OK, Cancel.
    tw::testing::press(GTK_WIDGET(buttons[c.ok ? 0 : 1]));
    ASSERT_TRUE(wait_until([&] { return answer.has_value(); })) << c.what;
    EXPECT_EQ(*answer, c.expected) << c.what;
    EXPECT_TRUE(wait_until([&] { return open_dialog() == nullptr; })) << "the question closes once answered";
  }
}

// Goes through the three states of a folder's Read-only check, then applies it with the three
// possible answers to the question about its contents.
TEST_F(ItemWindow, AFoldersReadOnlyRunsMixedSetClearAndAsksAboutItsContents) {
  fs::create_directory(dir_ / "docs");
  std::ofstream(dir_ / "docs" / "a.txt") << "a";
  fs::permissions(dir_ / "docs" / "a.txt", fs::perms(0644));
  fs::permissions(dir_ / "docs", fs::perms(0755));
  GtkWindow* window = show({"file://" + (dir_ / "docs").string(), "docs", true, false, std::nullopt});
  GtkWidget* general = PropertiesWindow::page_named(window, "general");
  ASSERT_TRUE(wait_until([&] { return find_entry(general) != nullptr; }));
  // The General page has Read-only as its first check and Hidden as its second; other tests count
  // on the same order.
  GtkCheckButton* read_only = checks_of(general).at(0);
  ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(read_only)));
  // A folder starts out mixed, a state that says nothing about its files and so counts as no
  // change.
  EXPECT_TRUE(gtk_check_button_get_inconsistent(read_only));
  struct Step {
    bool inconsistent, active, changes;
  };
  // Clicks lead from mixed to set, to clear and back to mixed. Set and clear are both changes,
  // even though clear looks much like the start; the third click makes Apply insensitive again.
  const Step steps[] = {{false, true, true}, {false, false, true}, {true, false, false}};
  for (const Step& step : steps) {
    click(read_only);
    EXPECT_EQ(gtk_check_button_get_inconsistent(read_only), step.inconsistent);
    EXPECT_EQ(gtk_check_button_get_active(read_only), step.active);
    EXPECT_EQ(apply_sensitive(window), step.changes);
  }

  struct Answer {
    const char* what;
    int radio;  // -1: Cancel
    std::uint32_t file_mode;
    bool succeeds;
  };
  // The answers run in this order on the same folder. The file keeps 0644 until the last one,
  // which removes the owner's write bit and gives 0444. The middle answer succeeds without
  // altering a mode, as the folder itself stays at 0755.
  const Answer answers[] = {
      {"cancelled", -1, 0644, false},
      {"this folder only", 0, 0644, true},
      {"with its contents", 1, 0444, true},
  };
  for (const Answer& a : answers) {
    // At the start of each round the check is mixed, so one click sets it.
    click(read_only);  // set
    std::optional<ApplyOutcome> outcome;
    PropertiesWindow::apply_changes(window, [&](ApplyOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(wait_until([] { return open_dialog() != nullptr; })) << a.what;
    TwDialog* dialog = open_dialog();
    if (a.radio >= 0) gtk_check_button_set_active(checks_of(GTK_WIDGET(dialog)).at(std::size_t(a.radio)), TRUE);
    // OK is the first button and Cancel the second; a radio of -1 selects Cancel.
    tw::testing::press(GTK_WIDGET(Dialog::of(dialog).buttons()[a.radio >= 0 ? 0 : 1]));
    ASSERT_TRUE(wait_until([&] { return outcome.has_value(); })) << a.what;
    EXPECT_EQ(outcome->has_value(), a.succeeds) << a.what;
    if (!a.succeeds) {
      // An empty error tells a cancelled question from a failure that has something to say.
      EXPECT_EQ(outcome->error(), "") << "a cancelled question stops OK silently";
    }
    EXPECT_EQ(mode_of(dir_ / "docs" / "a.txt"), a.file_mode) << a.what;
    EXPECT_EQ(mode_of(dir_ / "docs"), 0755u) << "a folder's own mode never changes";
    if (a.succeeds) {
      EXPECT_TRUE(gtk_check_button_get_inconsistent(read_only)) << "the check returns to mixed";
    } else {
      // After Cancel the check is still set. Two clicks take it through clear to mixed, where the
      // next round expects it.
      click(read_only);  // clear
      click(read_only);  // mixed
    }
  }
}

TEST_F(ItemWindow, BlockedWritesStopReadOnlyAndChangeAppAsksTheOpeningWindow) {
  std::ofstream(dir_ / "notes.txt") << "n";
  fs::permissions(dir_ / "notes.txt", fs::perms(0644));
  const std::string location = "file://" + (dir_ / "notes.txt").string();
  PropertiesContext context;
  bool blocked = true;
  int holds = 0;
  // Stands in for the guard a write must pass. It refuses with a sentence, or returns a hold that
  // lasts as long as the write keeps it.
  context.begin_write = [&]() -> std::expected<std::shared_ptr<void>, std::string> {
    if (blocked) return std::unexpected(std::string("Wait until the drive is formatted, then try again."));
    ++holds;
    // The pointer is null, but a shared_ptr given a deleter still runs it when the last copy goes.
    // That is how holds drops back when the write lets go.
    return std::shared_ptr<void>(nullptr, [&](void*) { --holds; });
  };
  std::vector<std::pair<GtkWindow*, std::string>> asked;
  context.choose_default_app = [&](GtkWindow* parent, std::string address, GtkLabel* target) {
    EXPECT_NE(target, nullptr);
    asked.emplace_back(parent, std::move(address));
  };
  GtkWindow* window = show({location, "notes.txt", false, false, std::nullopt}, T::General, std::move(context));
  GtkWidget* general = PropertiesWindow::page_named(window, "general");
  ASSERT_TRUE(wait_until([&] { return find_entry(general) != nullptr; }));

  // With a choose_default_app in the context the button can be used; without one it stays off.
  GtkButton* change = button_labelled(general, "_Change...");
  ASSERT_NE(change, nullptr);
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(change)));
  ASSERT_TRUE(testing::press(GTK_WIDGET(change)));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, window) << "the chooser opens over the properties window";
  EXPECT_EQ(asked[0].second, location);

  GtkCheckButton* read_only = checks_of(general).at(0);
  click(read_only);
  std::optional<ApplyOutcome> outcome;
  PropertiesWindow::apply_changes(window, [&](ApplyOutcome o) { outcome = std::move(o); });
  ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }));
  ASSERT_FALSE(outcome->has_value());
  // The sentence from begin_write comes through unchanged, and the file's mode is still 0644
  // because nothing was written.
  EXPECT_EQ(outcome->error(), "Wait until the drive is formatted, then try again.");
  EXPECT_EQ(mode_of(dir_ / "notes.txt"), 0644u);
  // The failure may have opened a message, which is closed so that it does not stand over the
  // window during the second attempt.
  if (TwDialog* error = open_dialog()) gtk_window_destroy(GTK_WINDOW(error));

  blocked = false;
  // Emptied so that the next wait cannot be satisfied by the first attempt's answer.
  outcome.reset();
  // There is no new click: the refused change is still pending in the check, and applying again
  // carries it out.
  PropertiesWindow::apply_changes(window, [&](ApplyOutcome o) { outcome = std::move(o); });
  ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }));
  EXPECT_TRUE(outcome->has_value());
  EXPECT_EQ(mode_of(dir_ / "notes.txt"), 0444u);
  // Back at 0, so the hold taken for the successful write was released by the time its outcome was
  // known.
  EXPECT_EQ(holds, 0) << "the write is counted only while it runs";
}

// The folder's list changes no file the listings watch, so every window is asked to show the
// folder again; each way of the check is one line more or less.
TEST_F(ItemWindow, HiddenListsTheFileAndShowsItsFolderAgain) {
  std::ofstream(dir_ / "notes.txt") << "n";
  // The list already names another file, which has to survive both adding and removing notes.txt.
  std::ofstream(dir_ / ".hidden") << "other\n";
  PropertiesContext context;
  std::vector<std::string> refreshed;
  // Takes down the folder's URI each time the window asks for it to be shown again.
  context.refresh_folder_later = [&](const std::string& folder) { refreshed.push_back(folder); };
  GtkWindow* window = show({"file://" + (dir_ / "notes.txt").string(), "notes.txt", false, false, std::nullopt},
                           T::General, std::move(context));
  GtkWidget* general = PropertiesWindow::page_named(window, "general");
  ASSERT_TRUE(wait_until([&] { return find_entry(general) != nullptr; }));
  GtkCheckButton* hidden = checks_of(general).at(1);
  ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(hidden)));
  // Ticking adds the name as a line of its own at the end. Unticking takes that line out and
  // leaves the list as it was at the start.
  const std::pair<bool, const char*> steps[] = {{true, "other\nnotes.txt\n"}, {false, "other\n"}};
  for (auto [wanted, list] : steps) {
    gtk_check_button_set_active(hidden, wanted);
    std::optional<ApplyOutcome> outcome;
    PropertiesWindow::apply_changes(window, [&](ApplyOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->has_value()) << outcome->error();
    std::ifstream in(dir_ / ".hidden");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), list);
    // Exactly one request is expected for each change, and for the folder, not the file.
    EXPECT_EQ(refreshed, std::vector<std::string>(1, "file://" + dir_.string())) << "hidden " << wanted;
    // Cleared so that the second step is counted by itself.
    refreshed.clear();
  }
}

// The sources are read again at apply: a folder registered as a snapshot collection after the
// window opened is history, and neither Read-only nor Hidden changes what it holds.
TEST_F(ItemWindow, AnItemThatBecameAPreviousVersionStaysAsItIs) {
  fs::create_directories(dir_ / "live");
  fs::create_directories(dir_ / "keep" / "daily");
  fs::create_directories(dir_ / "state");
  fs::permissions(dir_ / "state", fs::perms::owner_all, fs::perm_options::replace);
  const fs::path item = dir_ / "keep" / "daily" / "notes.txt";
  std::ofstream(item) << "n";
  fs::permissions(item, fs::perms(0644));
  // The test and the window share one service, so a source added through it later is there for the
  // window to find.
  auto versions = std::make_shared<VersionsService>(dir_ / "state");
  PropertiesContext context;
  context.versions = versions;
  GtkWindow* window = show({"file://" + item.string(), "notes.txt", false, false, std::nullopt}, T::General,
                           std::move(context));
  GtkWidget* general = PropertiesWindow::page_named(window, "general");
  // The item is fully read before the source is registered, so at this point the page still treats
  // it as an ordinary file with usable checks.
  ASSERT_TRUE(wait_until([&] { return find_entry(general) != nullptr; }));
  // Describes live as the folder and keep as the place of its snapshots. The item lies in
  // keep/daily and becomes a previous version once this source is added.
  auto source = SnapshotSource::from_texts((dir_ / "live").string(), (dir_ / "keep").string(), SnapshotLayout::Direct);
  ASSERT_TRUE(source);
  ASSERT_TRUE(SnapshotSources::add(*versions, *source));

  // The expected sentence is taken from the service's own read-only error, so the test does not
  // repeat its wording.
  const std::string refusal = VersionsError::read_only().message();
  // Index 0 is Read-only and index 1 is Hidden. Each is tried alone and must meet the same
  // refusal.
  for (int check : {0, 1}) {
    SCOPED_TRACE(check == 0 ? "Read-only" : "Hidden");
    GtkCheckButton* box = checks_of(general).at(check);
    ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(box), true));
    std::optional<ApplyOutcome> outcome;
    PropertiesWindow::apply_changes(window, [&](ApplyOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->has_value());
    EXPECT_EQ(outcome->error(), refusal);
    if (TwDialog* error = open_dialog()) gtk_window_destroy(GTK_WINDOW(error));
    // Unticked again so that the Hidden round applies one change and its refusal cannot come from
    // Read-only.
    ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(box), false));
  }
  // An error alone would not prove that nothing happened, so the disk is checked too: the mode is
  // as before and no list of hidden names has appeared beside the item.
  EXPECT_EQ(mode_of(item), 0644u);
  EXPECT_FALSE(fs::exists(dir_ / "keep" / "daily" / ".hidden"));
}

// The window is opened with an empty context, so there is nothing to pass the question to. The
// button is still shown but insensitive.
TEST_F(ItemWindow, ChangeAppStaysOffWithoutAWindowToAsk) {
  std::ofstream(dir_ / "notes.txt") << "n";
  GtkWindow* window = show({"file://" + (dir_ / "notes.txt").string(), "notes.txt", false, false, std::nullopt});
  GtkWidget* general = PropertiesWindow::page_named(window, "general");
  ASSERT_TRUE(wait_until([&] { return find_entry(general) != nullptr; }));
  GtkButton* change = button_labelled(general, "_Change...");
  ASSERT_NE(change, nullptr);
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(change)));
}

// Collects the entries with parents before children and siblings in order, so the indexes follow
// the page from top to bottom.
std::vector<GtkEntry*> entries_of(GtkWidget* root) {
  std::vector<GtkEntry*> out;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (GTK_IS_ENTRY(w)) out.push_back(GTK_ENTRY(w));
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
  };
  walk(root);
  return out;
}

TEST_F(ItemWindow, ALinksShortcutTabShowsAndRetargetsIt) {
  fs::create_directories(dir_ / "docs");
  std::ofstream(dir_ / "docs" / "a.txt") << "a";
  std::ofstream(dir_ / "docs" / "b.txt") << "b";
  // Both targets are relative to the folder the links lie in. The first leads to a file, the
  // second to nothing.
  fs::create_symlink("docs/a.txt", dir_ / "notes");
  fs::create_symlink("gone/x.txt", dir_ / "broken");
  GtkWindow* window = show({"file://" + (dir_ / "notes").string(), "notes", false, false, std::nullopt});
  EXPECT_EQ(PropertiesWindow::current_tab_name(window), "shortcut") << "a link without an extension opens at its shortcut";
  GtkWidget* page = PropertiesWindow::page_named(window, "shortcut");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(wait_until([&] { return texts_of(page).find("Target location:\ndocs\n") != std::string::npos; }))
      << texts_of(page);
  // Read after the wait, when the tab has its rows.
  std::vector<GtkEntry*> entries = entries_of(page);
  ASSERT_EQ(entries.size(), 1u) << "a link has only its target";
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entries[0])), "docs/a.txt");
  // Typed for real, the field keeps the focus, and destroying the window then trips a GTK
  // critical (gtk_root_get_focus on no root) in the tear-down: left as set text until mended.
  // Plain, no-break and ideographic spaces alike.
  for (const char* spaced : {"  docs/a.txt ", "\u00a0docs/a.txt\u3000", "\u3000 docs/a.txt\u00a0"}) {
    gtk_editable_set_text(GTK_EDITABLE(entries[0]), spaced);
    EXPECT_FALSE(apply_sensitive(window)) << "spaces around the target are no change: " << spaced;
  }

  // With nothing but a space typed, the text is empty after trimming. The change is applied
  // through apply_changes so that the refusal can be seen in both the outcome and the message.
  gtk_editable_set_text(GTK_EDITABLE(entries[0]), " ");
  std::optional<ApplyOutcome> outcome;
  PropertiesWindow::apply_changes(window, [&](ApplyOutcome o) { outcome = std::move(o); });
  ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }));
  ASSERT_FALSE(outcome->has_value());
  EXPECT_EQ(outcome->error(), "Type the target the shortcut opens.");
  TwDialog* error = nullptr;
  ASSERT_TRUE(wait_until([&] { return (error = open_dialog()) != nullptr; }));
  // The message has to be closed before the next attempt, and the test then waits until it is
  // gone.
  ASSERT_TRUE(testing::press_button(GTK_WIDGET(error), "OK"));
  ASSERT_TRUE(wait_until([&] { return open_dialog() == nullptr; }));

  // The spaces around the new target must not end up in the link, where they would be part of the
  // path.
  gtk_editable_set_text(GTK_EDITABLE(entries[0]), "\u00a0docs/b.txt\u3000");
  outcome.reset();
  PropertiesWindow::apply_changes(window, [&](ApplyOutcome o) { outcome = std::move(o); });
  ASSERT_TRUE(wait_until([&] { return outcome.has_value(); }));
  EXPECT_TRUE(outcome->has_value()) << outcome->error();
  // read_symlink returns the link's own text, so this also shows that a relative target is stored
  // as typed and not made absolute.
  EXPECT_EQ(fs::read_symlink(dir_ / "notes"), "docs/b.txt");

  GtkWindow* missing = show({"file://" + (dir_ / "broken").string(), "broken", false, false, std::nullopt});
  GtkWidget* broken = PropertiesWindow::page_named(missing, "shortcut");
  // A link to nothing still gets its Shortcut tab, which says that the target is missing.
  ASSERT_TRUE(wait_until([&] { return texts_of(broken).find("The target cannot be found.") != std::string::npos; }));
}

// The target takes typed keys only where the shortcut itself can change: a link that its
// folder lets be made again, an entry file that can be written.
TEST_F(ItemWindow, AShortcutsTargetTakesKeysOnlyWhereTheShortcutCanChange) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only files and folders: run as an ordinary user";
  fs::create_directories(dir_ / "open");
  fs::create_directories(dir_ / "locked");
  const std::string entry = "[Desktop Entry]\nType=Application\nName=Pad\nExec=true\n";
  for (const char* folder : {"open", "locked"}) {
    // Both folders get the same link and entry file, so differences between them come from
    // permissions alone. The links lead nowhere, which does not matter to whether they can be
    // changed.
    fs::create_symlink("docs/a.txt", dir_ / folder / "notes");
    std::ofstream(dir_ / folder / "pad.desktop") << entry;
  }
  std::ofstream(dir_ / "open" / "kept.desktop") << entry;
  fs::permissions(dir_ / "open" / "kept.desktop", fs::perms(0444));
  // Locked after its contents are made, since nothing new can be created in a folder with mode
  // 0555.
  fs::permissions(dir_ / "locked", fs::perms(0555));
  // A link's text cannot be edited in place, so the folder's permissions decide for it. An entry
  // file depends on its own: locked/pad.desktop takes keys in a locked folder, and
  // open/kept.desktop takes none in an open one.
  const struct {
    const char* path;
    bool takes_keys;
  } cases[] = {
      {"open/notes", true},        {"locked/notes", false},     // a link is made again beside itself
      {"open/pad.desktop", true},  {"open/kept.desktop", false}, // an entry file is written
      {"locked/pad.desktop", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const fs::path item = dir_ / c.path;
    GtkWindow* window = show({"file://" + item.string(), item.filename().string(), false, false, std::nullopt}, T::Shortcut);
    GtkWidget* page = PropertiesWindow::page_named(window, "shortcut");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(wait_until([&] { return !entries_of(page).empty(); }));
    GtkEntry* target = entries_of(page).front();
    // Whether keys were taken is judged by comparing with this text, so the test does not depend
    // on what the entry shows at first.
    const std::string before = gtk_editable_get_text(GTK_EDITABLE(target));
    // The press puts the keyboard focus into the field; the keys that follow go to whatever has
    // it.
    ASSERT_TRUE(testing::press(GTK_WIDGET(target)));
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers End x"));
    // The result is not asserted, because in the cases that take no keys the text is expected to
    // stay and the wait runs out. The next check decides.
    wait_until([&] { return gtk_editable_get_text(GTK_EDITABLE(entries_of(page).front())) != before; }, 1500);
    EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(entries_of(page).front())) != before, c.takes_keys)
        << gtk_editable_get_text(GTK_EDITABLE(entries_of(page).front()));
    gtk_window_destroy(window);
    // The window just destroyed is the last one added, so removing the last entry keeps TearDown
    // from destroying it a second time.
    windows_.pop_back();
  }
  // Write access comes back so that TearDown can delete what is inside the folder.
  fs::permissions(dir_ / "locked", fs::perms(0755));
}

TEST_F(ItemWindow, OpenFileLocationShowsAFoundTargetInItsFolder) {
  fs::create_directories(dir_ / "docs");
  std::ofstream(dir_ / "docs" / "a.txt") << "a";
  fs::create_symlink("docs/a.txt", dir_ / "notes");
  fs::create_symlink("gone/x.txt", dir_ / "broken");
  struct Case {
    const char* name;
    bool found;
  };
  for (const Case c : {Case{"notes", true}, Case{"broken", false}}) {
    std::vector<std::string> shown;
    PropertiesContext context;
    context.show_in_folder = [&](const std::string& target) { shown.push_back(target); };
    GtkWindow* window = show({"file://" + (dir_ / c.name).string(), c.name, false, false, std::nullopt}, T::Shortcut,
                             std::move(context));
    GtkWidget* page = PropertiesWindow::page_named(window, "shortcut");
    ASSERT_TRUE(wait_until([&] {
      const std::string texts = texts_of(page);
      // The text waited for differs by case, because the two links settle on different results.
      return texts.find(c.found ? "Target location:\ndocs\n" : "The target cannot be found.") != std::string::npos;
    })) << c.name;
    GtkButton* open = button_labelled(page, "Open _File Location");
    ASSERT_NE(open, nullptr) << c.name;
    // For a missing target there is no place to open, so the button is there but insensitive and
    // is not pressed.
    EXPECT_EQ(gtk_widget_get_sensitive(GTK_WIDGET(open)), c.found) << c.name;
    if (c.found) {
      ASSERT_TRUE(testing::press(GTK_WIDGET(open))) << c.name;
    }
    // The target handed on is a full URI: "docs/a.txt" is resolved from the folder of the link.
    // For the broken link nothing may have been asked.
    EXPECT_EQ(shown, c.found ? std::vector<std::string>{"file://" + (dir_ / "docs" / "a.txt").string()}
                             : std::vector<std::string>{})
        << c.name;
  }
}

// An item in the Recycle Bin names the folder it was deleted from, not the bin.
TEST_F(ItemWindow, ARecycledItemShowsWhereItCameFrom) {
  const std::string unique = dir_.filename().string();
  const fs::path folder = fs::path(g_get_home_dir()) / ("origin-" + unique);
  fs::create_directories(folder);
  const std::string name = "binned-" + unique + ".txt";
  std::ofstream(folder / name) << "x";
  Ref<GFile> item = adopt(g_file_new_for_path((folder / name).c_str()));
  GError* error = nullptr;
  ASSERT_TRUE(g_file_trash(item.get(), nullptr, &error)) << error->message;
  const std::string location = "trash:///" + name;
  GtkWindow* window = show({location, name, false, false, std::nullopt});
  GtkWidget* general = PropertiesWindow::page_named(window, "general");
  // The result is kept and asserted after the bin and the home folder have been cleaned, so a
  // failed read leaves nothing behind in either.
  const bool read = wait_until([&] { return find_entry(general) != nullptr; });
  const std::string texts = texts_of(general);
  Ref<GFile> binned = adopt(g_file_new_for_uri(location.c_str()));
  g_file_delete(binned.get(), nullptr, nullptr);
  fs::remove_all(folder);
  ASSERT_TRUE(read) << texts;
  // The row shows the folder's title, not its path, so the expected text is made by the same
  // function.
  const std::string origin = location_title(Environment{}, "file://" + folder.string());
  EXPECT_NE(texts.find("Origin:\n" + origin + "\n"), std::string::npos) << texts;
  EXPECT_EQ(texts.find("Location:"), std::string::npos) << texts;
}

// Everything in the Recycle Bin has a Deleted row, also an item whose record in the bin gives no date.
TEST_F(ItemWindow, EveryRecycledItemHasADeletedRow) {
  const std::string unique = dir_.filename().string();
  const std::string dated = "dated-" + unique + ".txt", undated = "undated-" + unique + ".txt";
  std::ofstream(dir_ / dated) << "x";
  Ref<GFile> item = adopt(g_file_new_for_path((dir_ / dated).c_str()));
  GError* error = nullptr;
  // Trashing through GIO records the date of deletion, which gives the case with a date.
  ASSERT_TRUE(g_file_trash(item.get(), nullptr, &error)) << error->message;
  // Another program's bin record may leave the date out.
  const fs::path bin = fs::path(g_get_user_data_dir()) / "Trash";
  // An item in the bin is a file under files and a record of the same name with .trashinfo under
  // info. The record written here has a path but no deletion date.
  std::ofstream(bin / "files" / undated) << "x";
  std::ofstream(bin / "info" / (undated + ".trashinfo")) << "[Trash Info]\nPath=" << (dir_ / undated).string() << "\n";
  struct Case {
    std::string name;
    bool dated;
  };
  const Case cases[] = {{dated, true}, {undated, false}};
  for (const Case& c : cases) {
    GtkWindow* window = show({"trash:///" + c.name, c.name, false, false, std::nullopt});
    GtkWidget* general = PropertiesWindow::page_named(window, "general");
    ASSERT_TRUE(wait_until([&] { return find_entry(general) != nullptr; })) << c.name << "\n" << texts_of(general);
    const std::string texts = texts_of(general);
    const std::size_t deleted = texts.find("Deleted:\n");
    ASSERT_NE(deleted, std::string::npos) << c.name << "\n" << texts;
    // "Deleted:", the line end, "Not provided" and its line end make 22 characters. The comparison
    // holds for the undated item and must fail for the dated one, whose row carries a real date.
    EXPECT_EQ(texts.compare(deleted, 22, "Deleted:\nNot provided\n") == 0, !c.dated) << c.name << "\n" << texts;
  }
  for (const Case& c : cases) {
    Ref<GFile> binned = adopt(g_file_new_for_uri(("trash:///" + c.name).c_str()));
    g_file_delete(binned.get(), nullptr, nullptr);
  }
}

// The Shortcut tab is offered for what the item is, not for what its name ends with.
TEST_F(ItemWindow, TheShortcutTabFollowsWhatTheItemIs) {
  std::ofstream(dir_ / "plain.desktop") << "just some words\n";
  std::ofstream(dir_ / "folder.desktop") << "[Desktop Entry]\nType=Directory\nName=Stuff\n";
  // This name and the next differ in letter case alone, so the test needs a file system that tells
  // them apart.
  std::ofstream(dir_ / "Start.DESKTOP") << "[Desktop Entry]\nType=Application\nName=Start\nExec=true\n";
  std::ofstream(dir_ / "start.desktop") << "[Desktop Entry]\nType=Application\nName=Start\nExec=true\n";
  std::ofstream(dir_ / "site.desktop") << "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org/\n";
  // A folder may bear the ending too, and it must get a folder's tabs.
  fs::create_directory(dir_ / "x.desktop");
  std::ofstream(dir_ / "photo.jpg") << "x";
  fs::create_symlink("photo.jpg", dir_ / "holiday.jpg");
  fs::create_symlink("photo.jpg", dir_ / "pointer");
  struct Case {
    const char* name;
    bool folder;
    std::vector<std::string> pages;
    const char* first;
  };
  const std::vector<std::string> file_pages{"general", "security", "details", "versions"};
  const std::vector<std::string> shortcut_pages{"general", "shortcut", "security", "details", "versions"};
  // Words in a .desktop file or a Type of Directory make no shortcut, while Application and Link
  // do. The two links both get the tab, but holiday.jpg has an extension and opens at General,
  // whereas pointer opens at Shortcut.
  const Case cases[] = {
      {"plain.desktop", false, file_pages, "general"},
      {"folder.desktop", false, file_pages, "general"},
      {"x.desktop", true, {"general", "security", "versions", "customize"}, "general"},
      {"Start.DESKTOP", false, file_pages, "general"},  // a launcher's ending is exactly ".desktop"
      {"start.desktop", false, shortcut_pages, "shortcut"},
      {"site.desktop", false, shortcut_pages, "shortcut"},
      {"holiday.jpg", false, shortcut_pages, "general"},
      {"pointer", false, shortcut_pages, "shortcut"},
  };
  for (const Case& c : cases) {
    GtkWindow* window = show({"file://" + (dir_ / c.name).string(), c.name, c.folder, false, std::nullopt});
    // There is no wait before this check: what the item is has been settled by the time the window
    // is returned, so no tab appears later.
    EXPECT_EQ(page_names(window), c.pages) << c.name;
    EXPECT_EQ(PropertiesWindow::current_tab_name(window), c.first) << c.name;
  }
}

TEST_F(ItemWindow, AWebLinkEntryShowsAnAddressAndAComment) {
  std::ofstream(dir_ / "site.desktop") << "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org/\nComment=Our site\n";
  GtkWindow* window = show({"file://" + (dir_ / "site.desktop").string(), "site.desktop", false, false, std::nullopt});
  GtkWidget* page = PropertiesWindow::page_named(window, "shortcut");
  ASSERT_NE(page, nullptr);
  // Waits for two entries, the address and the comment, where a symbolic link has its target
  // alone.
  ASSERT_TRUE(wait_until([&] { return entries_of(page).size() == 2; })) << texts_of(page);
  // For an entry of Type=Link the target is a web address, so the type row says "Address" and
  // names no kind of file.
  EXPECT_NE(texts_of(page).find("Target type:\nAddress\n"), std::string::npos) << texts_of(page);
  // The entries come in page order: the address first, then the comment.
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entries_of(page)[0])), "https://example.org/");
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entries_of(page)[1])), "Our site");
}

}  // namespace
}  // namespace tw
