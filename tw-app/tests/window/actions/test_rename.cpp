// Renaming from the window: the rules for typed names, the Rename dialog with its questions,
// the editor in the cell, and numbered and batch renames of a selection, on real folders.
#include <algorithm>
#include <cstdlib>
#include <format>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/tests/player/held_by_player.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/support/gtk_warnings.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/archive_member_rename.hpp"
#include "tw-app/window/file_ops/bulk_rename.hpp"
#include "tw-app/window/file_ops/failure_dialog.hpp"
#include "tw-app/window/file_ops/inline_rename_task.hpp"
#include "tw-app/window/file_ops/name_dialog.hpp"
#include "tw-app/window/file_ops/rename.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/folder_pane/item_at_point.hpp"
#include "tw-core/archive/zip_location.hpp"

namespace tw {
namespace {

// These cases call the naming rules directly and open no window. They are tables of input and
// expected result, so a new rule for typed names gets a new row here before the slower window
// tests rely on it.
TEST(RenameNames, CleaningWarningsAndExtensionChanges) {
  // One typed text and what cleaning makes of it. An empty `cleaned` means the text is refused
  // outright, which is different from being cleaned to another text.
  struct Clean {
    const char* typed;
    std::optional<std::string> cleaned;
  };
  // Slashes of both kinds, a tab, the empty text and the two directory names "." and ".." are
  // refused. Trailing dots and spaces are dropped, so "name. . " becomes "name", but "..."
  // consists of nothing else and is kept whole. A leading space stays, and so does the DEL
  // character, although the tab is refused.
  const Clean cleans[] = {
      {"a/b", std::nullopt}, {"a\\b", std::nullopt}, {"tab\there", std::nullopt}, {"", std::nullopt},
      {".", std::nullopt},   {"..", std::nullopt},   {"name. . ", "name"},       {"...", "..."},
      {" lead", " lead"},    {"del\x7f", "del\x7f"},
  };
  for (const Clean& c : cleans) {
    auto got = clean_typed_name(c.typed);
    // The result is turned into an optional string first, so a refusal and a cleaned name can be
    // compared with the table in one expression.
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.cleaned) << c.typed;
    // The refused rows are run through checked_new_name as well, which must answer each with the
    // same sentence. The in-cell editor test further down waits for this sentence in the toast.
    if (!c.cleaned) {
      EXPECT_EQ(checked_new_name(c.typed).error(), "Use a name without slashes or control characters.");
    }
  }

  // The flag says whether a sibling already has the name, and that warning outranks the others:
  // ".b" with the flag set reports the existing item, and without it reports the hiding dot. One
  // text is returned at most, so the order of the checks matters.
  EXPECT_EQ(name_warning(".b", true), "An item named “.b” already exists here.");
  EXPECT_EQ(name_warning(".b", false), "A name starting with a dot hides the item.");
  // The two bytes C2 A0 are the UTF-8 form of U+00A0, the no-break space. It counts as a leading
  // space although it is not the ASCII one.
  EXPECT_EQ(name_warning("\xC2\xA0x", false), "A name starting with a space is unusual.");
  EXPECT_EQ(name_warning("~x", false), "A name starting with a tilde is unusual.");
  // An empty name gives no warning here, even though clean_typed_name refuses it.
  EXPECT_EQ(name_warning("", false), std::nullopt);
  EXPECT_EQ(name_warning("plain", false), std::nullopt);

  // One rename and whether it counts as a change of extension. With `skip` set the answer is no
  // whatever the names are, as the row from "dir.a" to "dir.b" shows.
  struct Change {
    const char* before;
    const char* after;
    bool skip;
    bool changed;
  };
  // Extensions are compared without regard to case, so "photo.JPG" to "photo.jpg" is no change. A
  // trailing dot with nothing after it is no extension, and neither is the part after a leading
  // dot, so ".a" to ".b" passes. Gaining an extension ("notes" to "notes.txt") and losing one
  // ("a.txt" to "a") both count.
  const Change changes[] = {
      {"photo.JPG", "photo.jpg", false, false}, {"a.", "a", false, false},   {"a.txt", "a.md", false, true},
      {"notes", "notes.txt", false, true},      {"a.txt", "a", false, true},   {"a.TXT", "b.txt", false, false},
      {"dir.a", "dir.b", true, false},          {".a", ".b", false, false},
  };
  for (const Change& c : changes)
    EXPECT_EQ(extension_changed(c.before, c.after, c.skip), c.changed) << c.before << " -> " << c.after;

  // The stem ends at the last dot: "photo.2024" gives 5 and "archive.tar.gz" gives 11, the length
  // of "archive.tar". A dot in first place starts no extension, so ".profile" counts whole with 8.
  EXPECT_EQ(stem_length("photo.2024"), 5);
  EXPECT_EQ(stem_length("archive.tar.gz"), 11);
  EXPECT_EQ(stem_length(".profile"), 8);
  // The length is in characters, not bytes: "Ünïcode" has 7 characters but takes 9 bytes in UTF-8.
  // GTK counts positions in an editable in characters too, so a byte count would select too far.
  EXPECT_EQ(stem_length("Ünïcode.txt"), 7);
}

TEST(RenameNames, AddressesInsideARenamedItemFollowIt) {
  EXPECT_EQ(address_after_rename("file:///d/old", "file:///d/old", "file:///d/new"), "file:///d/new");
  EXPECT_EQ(address_after_rename("file:///d/old/sub/x", "file:///d/old", "file:///d/new"), "file:///d/new/sub/x");
  EXPECT_EQ(address_after_rename("file:///d/older", "file:///d/old", "file:///d/new"), std::nullopt);
  EXPECT_EQ(address_after_rename("file:///e", "file:///d/old", "file:///d/new"), std::nullopt);
}

// A failure gets dialog texts only when a dialog should follow. A cancelled rename and a taken
// name give none; the window asks about a taken name with a question of its own.
TEST(RenameNames, TheFailureDialogFollowsTheKindOfFailure) {
  EXPECT_EQ(rename_failure_texts(FileOpError::cancelled(), false, std::nullopt), std::nullopt);
  EXPECT_EQ(rename_failure_texts({FileOpError::Kind::Exists, "taken"}, false, std::nullopt), std::nullopt);
  // This failure and the next one are both of kind Other, so it is the wording of the message that
  // tells a file in use from an unexpected error. Changing how such messages are phrased or
  // matched shows up in the comparison of the two titles.
  const auto in_use = rename_failure_texts(
      {FileOpError::Kind::Other,
       "Error: The process cannot access the file because it is being used by another process."},
      false, "Documents");
  ASSERT_TRUE(in_use);
  // The flag is true here and false above, and the expected message speaks of "the folder", so the
  // flag selects the wording for folders.
  const auto unexpected = rename_failure_texts({FileOpError::Kind::Other, "Error 0x80004005: Unspecified error"},
                                               true, "Documents");
  ASSERT_TRUE(unexpected);
  EXPECT_NE(in_use->title, unexpected->title);
  EXPECT_EQ(unexpected->message,
            "An unexpected error is keeping you from renaming the folder. If you continue to receive this error, you "
            "can use the error code to search for help with this problem.");
  EXPECT_TRUE(rename_failure_texts({FileOpError::Kind::NotFound, "gone"}, false, "Documents").has_value());
}

// The helpers follow one path: open a window on a real folder, select items once the listing has
// them, open the editor or the dialog, and answer whatever question comes up. Helpers that return
// a pointer give null when the wait runs out, so a test asserts the pointer before it uses it.
class Renames : public ActionHandlers {
 protected:
  // Returns once the window's location is the folder, which does not mean that its items are
  // listed, so callers wait for the item count themselves. With `presented` false the window is
  // left unshown, which lets a test set its title or size first. EXPECT is used because ASSERT
  // needs a function that returns nothing.
  TwBrowserWindow* open_at(const fs::path& folder, bool presented) {
    TwBrowserWindow* window = open([](Preferences& p) { p.confirm_finished_actions = false; });
    BrowserWindow& w = BrowserWindow::of(window);
    if (presented) {
      gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
      gtk_window_present(GTK_WINDOW(window));
      EXPECT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    }
    EXPECT_EQ(w.navigate_to(uri_of(folder)), std::nullopt);
    EXPECT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder); }));
    return window;
  }
  // The pane is looked up anew on each call, so helpers and waits can use it without keeping a
  // reference across navigation.
  static FolderPane& pane(TwBrowserWindow* window) { return FolderPane::of(BrowserWindow::of(window).parts().folder_pane); }
  // The program's shown dialog with this title.
  static TwDialog* dialog_titled(const char* title) { return other_dialog(title, nullptr); }
  // A shown dialog with this title other than `besides`.
  static TwDialog* other_dialog(const char* title, TwDialog* besides) {
    TwDialog* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    // The loop has no early exit, so with several matching dialogs the last one in GTK's list is
    // returned.
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
      // The type test comes first, because the list also holds the browser windows and the later
      // terms cast to a dialog. A null `besides` excludes nothing. The visibility test leaves out
      // a dialog that is hidden but still in the list.
      if (TW_IS_DIALOG(w) && TW_DIALOG(w) != besides && gtk_widget_get_visible(w) &&
          std::string(gtk_label_get_text(DialogFrame::of(Dialog::of(TW_DIALOG(w)).frame()).title_label())) == title)
        found = TW_DIALOG(w);
      // g_list_model_get_item hands out a reference, which is given back here. The pointer
      // returned to the caller is therefore borrowed and lasts as long as the dialog itself does.
      g_object_unref(w);
    }
    return found;
  }
  // Needed where a question has the same title as the dialog that raised it: the question about a
  // changed extension is titled "Rename", like the Rename dialog under it.
  TwDialog* wait_other_dialog(const char* title, TwDialog* besides) {
    TwDialog* found = nullptr;
    wait_until([&] { return (found = other_dialog(title, besides)) != nullptr; });
    return found;
  }
  // Selects the items in the listing and waits until the window's commands follow.
  void select_listed(TwBrowserWindow* window, const std::vector<std::string>& uris) {
    pane(window).select_uris(uris);
    // Both conditions are waited for, because callers activate a command straight afterwards and
    // the command has to be enabled by then. The result of the wait is not checked here, so a
    // selection that does not arrive shows as a failure in the caller's next step.
    wait_until([&] {
      return selected_item_addresses(BrowserWindow::of(window)).size() == uris.size() &&
             g_action_get_enabled(G_ACTION(BrowserWindow::of(window).simple_action(WindowAction::Rename)));
    });
  }
  TwDialog* wait_dialog(const char* title) {
    TwDialog* dialog = nullptr;
    wait_until([&] { return (dialog = dialog_titled(title)) != nullptr; });
    return dialog;
  }
  // An empty text means that no error is shown. Tests wait for it to become non-empty to learn
  // that a Save was refused, since a refused dialog stays open.
  static std::string error_line(TwDialog* dialog) {
    return gtk_label_get_text(DialogFrame::of(Dialog::of(dialog).frame()).error_label());
  }
  // The dialog's name field; a press on a button takes the focus, so not the focus.
  static GtkEditable* field_of(TwDialog* dialog) {
    // A depth-first search in tree order, so the first field in the dialog wins. It is a
    // std::function because the lambda has to call itself.
    std::function<GtkWidget*(GtkWidget*)> find = [&](GtkWidget* at) -> GtkWidget* {
      // A GtkEntry is an editable that wraps a GtkText, which is an editable as well. The second
      // test passes over a bare GtkText so that the result is the outer field.
      if (GTK_IS_EDITABLE(at) && !GTK_IS_TEXT(at)) return at;
      for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = find(c)) return found;
      return nullptr;
    };
    GtkWidget* field = find(GTK_WIDGET(dialog));
    EXPECT_NE(field, nullptr) << "the dialog has no name field";
    return GTK_EDITABLE(field);
  }
  // GTK gives the keyboard focus to the GtkText inside an entry, so the search starts at the focus
  // widget and climbs to the ancestor that carries the class. Null means that no name editor has
  // the focus, and tests use that as the sign that an edit has ended.
  static GtkWidget* focused_rename_field(TwBrowserWindow* window) {
    GtkWidget* editor = nullptr;
    for (GtkWidget* at = gtk_window_get_focus(GTK_WINDOW(window)); at != nullptr; at = gtk_widget_get_parent(at))
      if (gtk_widget_has_css_class(at, "rename-field")) editor = at;
    return editor;
  }
  // Sends a key to the editor's capture handler, as a real key press reaches it first.
  static bool press(GtkWidget* editor, guint keyval, GdkModifierType state = GdkModifierType(0)) {
    // The list of controllers is a new object that the caller owns, so it is released after the
    // loop. Each item fetched from it carries a reference too, which `adopt` takes over.
    GListModel* controllers = gtk_widget_observe_controllers(editor);
    gboolean handled = FALSE;
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
      Ref<GtkEventController> c = adopt(GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i)));
      // The signal is emitted by hand on the key controllers of the capture phase, with a key code
      // of 0. The result is what the handler answered: true when the editor took the key, false
      // when the key would travel on. Without such a controller it is false.
      if (GTK_IS_EVENT_CONTROLLER_KEY(c.get()) && gtk_event_controller_get_propagation_phase(c.get()) == GTK_PHASE_CAPTURE)
        g_signal_emit_by_name(c.get(), "key-pressed", keyval, 0u, state, &handled);
    }
    g_object_unref(controllers);
    return handled;
  }
  // Files can already have their new names while the operation is still being finished, so tests
  // call this between seeing the files and activating Undo.
  bool idle(TwBrowserWindow* window) {
    return wait_until([&] { return !BrowserWindow::of(window).file_operations_running(); });
  }
  // `here` holding the named files, shown in a window with the cell's name editor open on `renamed`.
  std::pair<TwBrowserWindow*, GtkWidget*> editor_on(const fs::path& here, std::initializer_list<const char*> names,
                                                    const char* renamed) {
    fs::create_directories(here);
    // The content of a file is its own name. A later look at the first byte then tells which file
    // is behind a name, for example 'b' in b.txt after another item tried to take that name.
    for (const char* name : names) std::ofstream(here / name) << name;
    TwBrowserWindow* window = open_at(here, true);
    EXPECT_TRUE(wait_until([&] { return pane(window).item_count() == names.size(); }));
    select_listed(window, {uri_of(here / renamed)});
    activate(window, "rename");
    // The editor is created some time after the command, so it is waited for by its focus. The
    // pair may hold a null editor, which the tests check first.
    GtkWidget* editor = nullptr;
    EXPECT_TRUE(wait_until([&] { return (editor = focused_rename_field(window)) != nullptr; }));
    return {window, editor};
  }
  // Types `typed` over the editor's name on the keyboard and presses Enter.
  static void type_and_enter(GtkWidget* editor, const std::string& typed) {
    // A failed ASSERT leaves this helper but not the test that called it, so the test carries on
    // to its own next check. The same holds for the other helpers here that return nothing.
    ASSERT_TRUE(testing::type_into(editor, typed));
    ASSERT_TRUE(testing::press_keys("Return"));
  }
  // Puts the text on the clipboard and pastes it over the editor's name, for what no key types.
  static void paste_over(GtkWidget* editor, const std::string& text) {
    gdk_clipboard_set_text(gtk_widget_get_clipboard(editor), text.c_str());
    // The click gives the field the focus and Ctrl+A selects what it holds, so the paste replaces
    // the name rather than being inserted into it.
    ASSERT_TRUE(testing::press_detail::click_into(editor));
    ASSERT_TRUE(testing::press_keys("ctrl+a"));
    ASSERT_TRUE(testing::press_keys("ctrl+v"));
    // GTK reads the clipboard asynchronously, so the text is not there when the key press returns.
    // Pressing Enter before it arrives would commit the old name, hence the wait of up to 3000 ms
    // and the check after it.
    testing::press_detail::spin_until([&] { return gtk_editable_get_text(GTK_EDITABLE(editor)) == text; }, 3000);
    ASSERT_EQ(gtk_editable_get_text(GTK_EDITABLE(editor)), text);
  }
  // Types `typed` into the cell's name editor of `item` and commits it with Enter.
  void rename_in_cell(TwBrowserWindow* window, const fs::path& item, const std::string& typed) {
    select_listed(window, {uri_of(item)});
    activate(window, "rename");
    GtkWidget* editor = nullptr;
    ASSERT_TRUE(wait_until([&] { return (editor = focused_rename_field(window)) != nullptr; }));
    type_and_enter(editor, typed);
  }
  // Folders "old" and "kept" in `here` ("old" holding inside.txt unless `empty`), "old" renamed
  // to "kept" in its cell: gives the window and the merge question.
  std::pair<TwBrowserWindow*, TwDialog*> ask_merge(const fs::path& here, bool empty) {
    // create_directories accepts folders that exist, so a test may fill "kept" before calling
    // this. The item count of 2 waited for below covers the two folders and not what is inside
    // them.
    fs::create_directories(here / "old");
    fs::create_directories(here / "kept");
    if (!empty) std::ofstream(here / "old" / "inside.txt") << "i";
    TwBrowserWindow* window = open_at(here, true);
    EXPECT_TRUE(wait_until([&] { return pane(window).item_count() == 2; }));
    rename_in_cell(window, here / "old", "kept");
    return {window, wait_dialog("Confirm Folder Replace")};
  }
  // Every label's text below the widget, in order.
  static std::vector<std::string> labels_of(GtkWidget* root) {
    std::vector<std::string> lines;
    // A parent is visited before its children and siblings in their order, so the positions in the
    // result can be compared to tell which text comes first in the dialog.
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
      if (GTK_IS_LABEL(w)) lines.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
      for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
    };
    walk(root);
    return lines;
  }
  // `here` with enough files sorted after the test's own that the list scrolls far.
  static void fill_long(const fs::path& here) {
    fs::create_directories(here);
    // The names run from zz-000 to zz-299. They sort after names such as docs, notes.txt or
    // photo.2024, so the test's own items stand at the top and Ctrl+End moves far away from them.
    for (int i = 0; i < 300; ++i) std::ofstream(here / std::format("zz-{:03}", i)) << i;
  }
  // A shown window on a folder that `fill_long` filled.
  TwBrowserWindow* open_long(const fs::path& here) {
    TwBrowserWindow* window = open_at(here, true);
    // The comparison is "at least" because tests add their own files to the 300; with photo.2024
    // and taken.2024 the count is 302.
    EXPECT_TRUE(wait_until([&] { return pane(window).item_count() >= 300; }));
    return window;
  }
  // The cell of the item once the view shows it, or null.
  static GtkWidget* shown_cell(TwBrowserWindow* window, const fs::path& item) {
    GtkWidget* cell = nullptr;
    EXPECT_TRUE(wait_until([&] {
      cell = GTK_WIDGET(cell_showing(GTK_WIDGET(window), uri_of(item), item_uri));
      // A cell that exists but has not been laid out has no width, and a press aimed by its height
      // would miss. The wait ends once the cell has a size.
      return cell != nullptr && gtk_widget_get_width(cell) > 0;
    })) << item;
    return cell;
  }
  // Opens the Rename dialog on one item as a person comes to it: the item clicked, `other`
  // Ctrl+clicked twice (added, then taken out again, so the list's anchor moves off the item),
  // the focus moved to the list's end with Ctrl+End so that the item's row is no longer among
  // the list's cells, then F2.
  TwDialog* rename_in_dialog(TwBrowserWindow* window, const fs::path& item, const fs::path& other) {
    const std::string uri = uri_of(item);
    // Back at the list's top when an earlier rename left it at the end.
    if (cell_showing(GTK_WIDGET(window), uri, item_uri) == nullptr && !testing::press_keys("ctrl+Home")) return nullptr;
    GtkWidget* cell = shown_cell(window, item);
    if (cell == nullptr || !testing::press(cell, GRAPHENE_POINT_INIT(20, gtk_widget_get_height(cell) / 2.0F))) return nullptr;
    // The item is the single selected one and the Rename command has caught up with that. It is
    // checked after the plain click and again after the two Ctrl+clicks.
    const auto selected_alone = [&] {
      const auto selected = selected_item_addresses(BrowserWindow::of(window));
      return selected.size() == 1 && selected.front() == uri &&
             g_action_get_enabled(G_ACTION(BrowserWindow::of(window).simple_action(WindowAction::Rename)));
    };
    EXPECT_TRUE(wait_until(selected_alone)) << ::testing::PrintToString(selected_item_addresses(BrowserWindow::of(window)));
    // The first round adds `other`, giving 2 selected items, and the second takes it out again,
    // leaving 1. The cell is looked up in each round, as the view may show the item in another one
    // by then.
    for (int i = 0; i < 2; ++i) {
      GtkWidget* next = shown_cell(window, other);
      if (next == nullptr) return nullptr;
      // Apart by more than a double click's time.
      wait_until([] { return false; }, 700);
      EXPECT_TRUE(testing::xdotool("keydown ctrl"));
      const bool pressed = testing::press(next, GRAPHENE_POINT_INIT(20, gtk_widget_get_height(next) / 2.0F));
      // Ctrl is released before the outcome of the press is looked at. Returning first would leave
      // the key held down for the keys and clicks of the tests that follow.
      EXPECT_TRUE(testing::xdotool("keyup ctrl"));
      if (!pressed) return nullptr;
      EXPECT_TRUE(wait_until([&] { return selected_item_addresses(BrowserWindow::of(window)).size() == (i == 0 ? 2u : 1u); }));
    }
    EXPECT_TRUE(wait_until(selected_alone)) << ::testing::PrintToString(selected_item_addresses(BrowserWindow::of(window)));
    if (!testing::press_keys("ctrl+End")) return nullptr;
    // A cell editor needs a cell to sit in. Once the list has scrolled so far that the item has
    // none, F2 opens the dialog instead, so the later wait for "Rename" depends on this having
    // happened.
    EXPECT_TRUE(wait_until([&] { return cell_showing(GTK_WIDGET(window), uri, item_uri) == nullptr; }))
        << "the item's row is still among the list's cells; focus at "
        << pane(window).focused_position().value_or(9999) << " of " << pane(window).item_count();
    // Ctrl+End moves the focus without changing the selection, so F2 still applies to the item
    // that was clicked although the focus is now at the other end.
    EXPECT_EQ(selected_item_addresses(BrowserWindow::of(window)), std::vector<std::string>{uri});
    if (!testing::press_keys("F2")) return nullptr;
    return wait_dialog("Rename");
  }
};

// The same dialog goes through a refused name and then an accepted one, which checks that a
// refusal leaves it usable.
TEST_F(Renames, TheDialogSelectsTheStemAndStaysOpenUntilANameIsSaved) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "here";
  fill_long(here);
  std::ofstream(here / "photo.2024") << "p";
  std::ofstream(here / "taken.2024") << "t";
  TwBrowserWindow* window = open_long(here);
  TwDialog* dialog = rename_in_dialog(window, here / "photo.2024", here / "taken.2024");
  ASSERT_NE(dialog, nullptr);
  GtkEditable* field = field_of(dialog);
  int start = -1, end = -1;
  ASSERT_TRUE(gtk_editable_get_selection_bounds(field, &start, &end));
  // "photo" is selected and ".2024" is not, in line with the stem length of 5 for this name.
  EXPECT_EQ(std::pair(start, end), std::pair(0, 5));

  // A sibling's name: the hint warns while typing, and saving changes nothing. The stem is
  // selected, so what is typed takes its place.
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(dialog))));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + xid));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(dialog)); }));
  // No selecting key is pressed first, on purpose: "taken" replaces the selected "photo" and the
  // untouched extension completes the name to "taken.2024".
  ASSERT_TRUE(testing::press_detail::type_words("taken"));
  ASSERT_STREQ(gtk_editable_get_text(field), "taken.2024");
  GtkLabel* hint = nullptr;
  ASSERT_TRUE(wait_until([&] {
    // The hint is a direct child of the dialog's body and is matched only while visible, so a hint
    // that exists but is hidden does not end the wait.
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(DialogFrame::of(Dialog::of(dialog).frame()).body()));
         c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_LABEL(c) && gtk_widget_has_css_class(c, "dialog-hint") && gtk_widget_get_visible(c)) hint = GTK_LABEL(c);
    return hint != nullptr;
  }));
  EXPECT_STREQ(gtk_label_get_text(hint), "An item named “taken.2024” already exists here.");
  answer(dialog, "Save");
  ASSERT_TRUE(wait_until([&] { return !error_line(dialog).empty(); }));
  EXPECT_EQ(error_line(dialog), "An item named “taken.2024” already exists. Nothing was overwritten.");
  // The pointer is compared, not just the title, so a dialog closed and opened anew would not
  // pass.
  EXPECT_EQ(dialog_titled("Rename"), dialog);
  EXPECT_TRUE(fs::exists(here / "photo.2024"));

  // Trailing dots and spaces go; the dialog closes on success.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(field), "final.2024. ."));
  answer(dialog, "Save");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "final.2024") && !fs::exists(here / "photo.2024"); }));
  EXPECT_TRUE(wait_until([&] { return dialog_titled("Rename") == nullptr; }));
  ASSERT_TRUE(idle(window));
  activate(window, "undo");
  EXPECT_TRUE(wait_until([&] { return fs::exists(here / "photo.2024") && !fs::exists(here / "final.2024"); }));
}

// The two questions are separate: "notes.md" changes the extension, while ".notes.txt" keeps it
// and asks only about hiding. Declining either one returns to the open Rename dialog with a line
// saying so.
TEST_F(Renames, AnExtensionChangeAndAHidingNameAskFirst) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "here";
  fill_long(here);
  std::ofstream(here / "notes.txt") << "n";
  std::ofstream(here / "other.txt") << "o";
  TwBrowserWindow* window = open_long(here);
  TwDialog* dialog = rename_in_dialog(window, here / "notes.txt", here / "other.txt");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(field_of(dialog)), "notes.md"));
  answer(dialog, "Save");
  // The question is titled like the dialog that raised it, so that dialog is excluded. A search by
  // title alone could return the Rename dialog, and the "No" below would then go to the wrong one.
  TwDialog* question = wait_other_dialog("Rename", dialog);
  ASSERT_NE(question, nullptr);
  answer(question, "No");
  ASSERT_TRUE(wait_until([&] { return error_line(dialog) == "The name was not changed."; }));
  // The question has to be gone before the next name is typed, or its window could still take the
  // keys.
  ASSERT_TRUE(wait_until([&] { return other_dialog("Rename", dialog) == nullptr; }));
  EXPECT_TRUE(fs::exists(here / "notes.txt"));

  // A leading dot hides the item: asked once, then not again in this window.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(field_of(dialog)), ".notes.txt"));
  answer(dialog, "Save");
  TwDialog* hide = wait_dialog("Rename and hide?");
  ASSERT_NE(hide, nullptr);
  // Cancel remembers nothing: the Save that follows has to raise the same question again with the
  // same name.
  answer(hide, "Cancel");
  ASSERT_TRUE(wait_until([&] { return dialog_titled("Rename and hide?") == nullptr; }));
  EXPECT_EQ(error_line(dialog), "The name was not changed.");
  answer(dialog, "Save");
  hide = wait_dialog("Rename and hide?");
  ASSERT_NE(hide, nullptr);
  GtkWidget* dont_ask = nullptr;
  // The check box is found by its type among the direct children of the question's body. It is
  // ticked before the confirming button is pressed, as the choice is stored with that answer.
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(DialogFrame::of(Dialog::of(hide).frame()).body()));
       c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_CHECK_BUTTON(c)) dont_ask = c;
  ASSERT_TRUE(testing::set_ticked(dont_ask, true));
  answer(hide, "Rename and Hide");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / ".notes.txt"); }));
  EXPECT_TRUE(BrowserWindow::of(window).hide_without_asking);
  ASSERT_TRUE(idle(window));

  // notes.txt is hidden now, so zz-000 serves as the item to Ctrl+click. The first rename left the
  // list at its end, which is the case that the Ctrl+Home in rename_in_dialog is for.
  dialog = rename_in_dialog(window, here / "other.txt", here / "zz-000");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(field_of(dialog)), ".other.txt"));
  answer(dialog, "Save");
  EXPECT_TRUE(wait_until([&] { return fs::exists(here / ".other.txt"); }));
  // This is checked after .other.txt exists. The rename has gone through without an answer, so the
  // missing question means that it was not asked, not that it was still to come.
  EXPECT_EQ(dialog_titled("Rename and hide?"), nullptr);
}

// The recent files list is keyed by address, so a renamed folder has to carry over the entries of
// the files inside it. The neighbour "docs-old" begins with the same letters as "docs" and must
// keep its entry, the same rule of whole path parts as in the address test above.
TEST_F(Renames, ARenamedFolderTakesItsRecentFilesAlong) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "here";
  fill_long(here);
  fs::create_directories(here / "docs");
  fs::create_directories(here / "docs-old");
  std::ofstream(here / "docs" / "a.txt") << "a";
  std::ofstream(here / "docs-old" / "b.txt") << "b";
  GtkRecentManager* recent = gtk_recent_manager_get_default();
  const std::string inside = uri_of(here / "docs" / "a.txt"), sibling = uri_of(here / "docs-old" / "b.txt");
  // The structure is zeroed so that its optional fields are null. GTK requires the MIME type, the
  // application's name and its command line for an entry, and the casts are there because the
  // fields are not const.
  GtkRecentData data{};
  data.mime_type = const_cast<char*>("text/plain");
  data.app_name = const_cast<char*>("tidewell-test");
  data.app_exec = const_cast<char*>("true %u");
  gtk_recent_manager_add_full(recent, inside.c_str(), &data);
  gtk_recent_manager_add_full(recent, sibling.c_str(), &data);
  ASSERT_TRUE(wait_until([&] { return gtk_recent_manager_has_item(recent, inside.c_str()); }));
  TwBrowserWindow* window = open_long(here);
  TwDialog* dialog = rename_in_dialog(window, here / "docs", here / "docs-old");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(field_of(dialog)), "papers"));
  answer(dialog, "Save");
  ASSERT_TRUE(wait_until([&] { return fs::is_directory(here / "papers"); }));
  EXPECT_TRUE(wait_until([&] { return gtk_recent_manager_has_item(recent, uri_of(here / "papers" / "a.txt").c_str()); }));
  // The old entry is looked for only after the new one has appeared, so the change to the list has
  // been made by then.
  EXPECT_FALSE(gtk_recent_manager_has_item(recent, inside.c_str()));
  EXPECT_TRUE(gtk_recent_manager_has_item(recent, sibling.c_str())) << "a longer sibling's items stay";
}

// One editor session is carried through several refusals, so each step depends on the one before
// leaving the editor open. The order of the steps cannot be changed freely.
TEST_F(Renames, TheEditorInTheCellCommitsChecksAndMovesOnWithTab) {
  const fs::path here = folder_ / "cells";
  fs::create_directories(here);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(here / name) << name;
  TwBrowserWindow* window = open_at(here, true);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 3; }));
  select_listed(window, {uri_of(here / "a.txt")});
  activate(window, "rename");
  GtkWidget* editor = nullptr;
  ASSERT_TRUE(wait_until([&] { return (editor = focused_rename_field(window)) != nullptr; }));
  // Tab on an unchanged name: the next item gets the editor.
  WeakObject<GtkWidget> first(editor);
  EXPECT_TRUE(press(editor, GDK_KEY_Tab));
  ASSERT_TRUE(wait_until([&] {
    Ref<GtkWidget> old = first.lock();
    GtkWidget* next = focused_rename_field(window);
    // The first editor must be gone or taken out of its row, and the field with the focus must
    // start with "b". That holds for "b" and "b.txt" alike, whichever way the window shows
    // extensions.
    return (!old || gtk_widget_get_parent(old.get()) == nullptr) && next != nullptr &&
           std::string(gtk_editable_get_text(GTK_EDITABLE(next))).starts_with("b");
  }));
  editor = focused_rename_field(window);
  // The selection moves along with the editor, so commands would apply to the item now being
  // edited.
  EXPECT_EQ(pane(window).selected_uris(), std::vector<std::string>{uri_of(here / "b.txt")});

  // A tab character (the balloon already keeps slashes out): told in the toast, the editor
  // stays open and sensitive.
  paste_over(editor, "x\ty");
  ASSERT_TRUE(testing::press_keys("Return"));
  EXPECT_TRUE(wait_until([&] { return w.last_toast() == "Use a name without slashes or control characters."; }))
      << w.last_toast();
  EXPECT_TRUE(gtk_widget_get_sensitive(editor));
  // An editor whose edit has ended is taken out of its row and loses its parent. Having one here
  // shows that the edit is still going on.
  EXPECT_NE(gtk_widget_get_parent(editor), nullptr);

  // A longer name than a file system takes: refused by validation, the editor comes back.
  type_and_enter(editor, std::string(300, 'x'));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_sensitive(editor) && w.last_toast() == "This name is longer than 255 bytes."; }))
      << w.last_toast();

  // The extension stays hidden or shown as the window shows it; a new one asks, No ends the edit.
  const std::string shown = gtk_editable_get_text(GTK_EDITABLE(editor));
  ASSERT_TRUE(testing::type_into(editor, w.extensions_shown() ? "bee.md" : "bee"));
  // With extensions shown, "bee.md" replaces ".txt" and has to raise the question, and the No ends
  // the test here. With extensions hidden, "bee" is only the stem and the item keeps its own
  // extension, so the result is bee.txt.
  if (w.extensions_shown()) {
    ASSERT_TRUE(testing::press_keys("Return"));
    TwDialog* question = wait_dialog("Rename");
    ASSERT_NE(question, nullptr);
    answer(question, "No");
    EXPECT_TRUE(wait_until([&] { return focused_rename_field(window) == nullptr; }));
    EXPECT_TRUE(fs::exists(here / "b.txt"));
    return;
  }
  ASSERT_TRUE(testing::press_keys("Return"));
  EXPECT_TRUE(wait_until([&] { return fs::exists(here / "bee.txt") && !fs::exists(here / "b.txt"); })) << shown;
}

// A name of white space alone, of any kind Unicode counts, renames nothing: the edit ends with
// the item's name as it was and nothing is told.
TEST_F(Renames, AnEditorHoldingOnlyWhiteSpaceEndsWithoutARename) {
  const fs::path here = folder_ / "blank";
  fs::create_directories(here);
  std::ofstream(here / "a.txt") << "a";
  TwBrowserWindow* window = open_at(here, true);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 1; }));
  const char* blanks[] = {" ", "\v", "\xC2\x85", "\xE3\x80\x80 \t"};  // U+000B, U+0085, U+3000
  for (const char* blank : blanks) {
    // The blanks cannot be told apart when printed as they are, so the trace shows them in escaped
    // form.
    SCOPED_TRACE(::testing::PrintToString(std::string(blank)));
    // Each blank ends the edit, so every round selects the item and opens a new editor.
    select_listed(window, {uri_of(here / "a.txt")});
    activate(window, "rename");
    GtkWidget* editor = nullptr;
    ASSERT_TRUE(wait_until([&] { return (editor = focused_rename_field(window)) != nullptr; }));
    paste_over(editor, blank);
    ASSERT_TRUE(testing::press_keys("Return"));
    EXPECT_TRUE(wait_until([&] { return focused_rename_field(window) == nullptr; })) << "the edit stayed open";
    EXPECT_EQ(w.last_toast(), "");
    // The entries of the folder are counted, so a file created under a blank name would be noticed
    // even if a.txt were still there.
    EXPECT_EQ(std::distance(fs::directory_iterator(here), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(here / "a.txt"));
  }
}

// A window closed while its name editor is open commits nothing: the commit waiting for the
// focus to settle finds the window gone and says only that.
TEST_F(Renames, AnEditorWhoseWindowClosesCommitsNothing) {
  const fs::path here = folder_ / "closing";
  auto [window, editor] = editor_on(here, {"a.txt"}, "a.txt");
  ASSERT_NE(editor, nullptr);
  // Enter is not pressed: the name is typed and left pending, so only the loss of focus on closing
  // could commit it.
  ASSERT_TRUE(testing::type_into(editor, "b"));
  // The log is captured before the window is destroyed, at debug level, because the messages
  // looked for are written while the pending commit runs during the 300 ms after that.
  const test::GtkWarnings logged("tidewell", G_LOG_LEVEL_DEBUG);
  gtk_window_destroy(GTK_WINDOW(window));
  (void)wait_until([] { return false; }, 300);
  EXPECT_FALSE(logged.holding("Failed to upgrade `window`").empty());
  // The window is looked up first and its absence ends the commit. A message about the editor
  // would mean that the commit had gone on past that point.
  EXPECT_TRUE(logged.holding("Failed to upgrade `editor`").empty());
  EXPECT_TRUE(fs::exists(here / "a.txt"));
  EXPECT_FALSE(fs::exists(here / "b.txt"));
}

// The editor takes the name's place without making its row or tile taller, in the list and in
// the icons, at either density: the row keeps the height of its untouched neighbour.
TEST_F(Renames, TheEditorKeepsItsRowsHeight) {
  const fs::path here = folder_ / "heights";
  fs::create_directories(here);
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(here / name) << name;
  TwBrowserWindow* window = open_at(here, true);
  ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 2; }));
  // The row or tile holding the cell that shows this name.
  auto holder_of = [&](const std::string& shown) -> GtkWidget* {
    GtkWidget* found = nullptr;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
      if (TW_IS_FILE_CELL(at) && gtk_widget_get_mapped(at) &&
          shown == gtk_label_get_text(file_cell::name_label(TW_FILE_CELL(at)))) {
        // From the cell the search climbs to the nearest list row or grid tile, whose CSS names in
        // GTK are "row" and "child". This lets the same lookup serve the details list and the
        // icons.
        for (GtkWidget* up = at; up != nullptr && found == nullptr; up = gtk_widget_get_parent(up))
          if (std::string_view(gtk_widget_get_css_name(up)) == "row" || std::string_view(gtk_widget_get_css_name(up)) == "child")
            found = up;
        return;
      }
      for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
    };
    walk(GTK_WIDGET(BrowserWindow::of(window).parts().folder_pane));
    return found;
  };
  const BrowserWindow& w = BrowserWindow::of(window);
  const std::string a = w.extensions_shown() ? "a.txt" : "a", b = w.extensions_shown() ? "b.txt" : "b";
  struct Case {
    const char* view;
    bool compact;
  };
  for (const Case c : {Case{"details", false}, Case{"details", true}, Case{"icons-22", false}}) {
    SCOPED_TRACE(std::string(c.view) + (c.compact ? ", compact" : ""));
    activate_text(window, "view", c.view);
    // Activating the command switches the density over, so it is done only when the current state
    // differs from the one wanted.
    if ((state(window, "compact-density") == "true") != c.compact) activate(window, "compact-density");
    ASSERT_TRUE(wait_until([&] { return holder_of(a) != nullptr && holder_of(b) != nullptr; }));
    // Nothing is being waited for here: the false condition makes it a plain pause of 150 ms, so
    // that the layout settles before heights are read. The other waits on false in this file work
    // the same way.
    wait_until([] { return false; }, 150);
    const int before = gtk_widget_get_height(holder_of(a));
    select_listed(window, {uri_of(here / "a.txt")});
    activate(window, "rename");
    GtkWidget* editor = nullptr;
    ASSERT_TRUE(wait_until([&] { return (editor = focused_rename_field(window)) != nullptr && gtk_widget_get_mapped(editor); }));
    GtkWidget* row = nullptr;
    // While the editor is open the name label may not show the cell's name, so the row of the
    // edited item is found from the editor upwards, by its "renaming" class.
    for (GtkWidget* up = editor; up != nullptr && row == nullptr; up = gtk_widget_get_parent(up))
      if (gtk_widget_has_css_class(up, "renaming")) row = up;
    ASSERT_NE(row, nullptr);
    wait_until([] { return false; }, 150);
    EXPECT_EQ(gtk_widget_get_height(row), before);
    EXPECT_EQ(gtk_widget_get_height(row), gtk_widget_get_height(holder_of(b)));
    graphene_rect_t field;
    // The field's rectangle is taken relative to the row, so a top of at least 0 and a bottom no
    // greater than the row's height mean that it lies fully inside.
    ASSERT_TRUE(gtk_widget_compute_bounds(editor, row, &field));
    EXPECT_GE(field.origin.y, 0.0F);
    EXPECT_LE(field.origin.y + field.size.height, float(gtk_widget_get_height(row))) << "the field is cut";
    // Escape closes the editor so that the next view or density starts without one.
    EXPECT_TRUE(press(editor, GDK_KEY_Escape));
    ASSERT_TRUE(wait_until([&] { return focused_rename_field(window) == nullptr; }));
  }
}

// The field opened by F2 overhangs its name's line evenly, by 2 px above and below at the compact
// density, and leaves its row and the rows below where they were; a refused character typed into
// it brings up the balloon
// drawn as a tooltip is: 1 px border, padding 6 9 8 9, the tooltip's colour, and the characters
// set in by 16 px.
TEST_F(Renames, TheFieldFitsItsDensityAndItsBalloonIsDrawnAsATooltip) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "looks";
  fs::create_directories(here);
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(here / name) << name;
  // The window is not presented yet, so it already has its own title when it first appears. The
  // random number in the title lets the search by name find this window and no other.
  TwBrowserWindow* window = open_at(here, false);
  const std::string title = "tw-rename-look-" + std::to_string(g_random_int());
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) && pane(window).item_count() == 2; }));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^" + title + "$' windowfocus --sync"));
  activate_text(window, "view", "details");
  // The list's rows as shown: each one's height and top.
  auto rows = [&] {
    std::vector<std::pair<int, int>> out;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
      // Other widgets can have the CSS name "row" too, so a row counts only when its parent is the
      // list view. The walk does not go further into a row it has found.
      if (std::string_view(gtk_widget_get_css_name(at)) == "row" && gtk_widget_get_mapped(at) &&
          std::string_view(gtk_widget_get_css_name(gtk_widget_get_parent(at))) == "listview") {
        graphene_rect_t box;
        if (gtk_widget_compute_bounds(at, gtk_widget_get_parent(at), &box))
          out.emplace_back(gtk_widget_get_height(at), int(box.origin.y));
        return;
      }
      for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
    };
    walk(GTK_WIDGET(BrowserWindow::of(window).parts().folder_pane));
    return out;
  };
  for (const bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "normal");
    if ((state(window, "compact-density") == "true") != compact) activate(window, "compact-density");
    select_listed(window, {uri_of(here / "a.txt")});
    FolderPane::of(BrowserWindow::of(window).parts().folder_pane).focus_items();
    wait_until([] { return false; }, 150);
    const std::vector<std::pair<int, int>> before = rows();
    ASSERT_EQ(before.size(), 2U);
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers F2"));
    GtkWidget* editor = nullptr;
    ASSERT_TRUE(wait_until([&] { return (editor = focused_rename_field(window)) != nullptr && gtk_widget_get_mapped(editor); }));
    wait_until([] { return false; }, 150);
    // Heights and tops are compared as a whole, so a row that keeps its height but is pushed down
    // would fail as well.
    EXPECT_EQ(rows(), before) << "row heights and tops while the name is edited";
    GtkWidget* line = gtk_widget_get_parent(editor);
    graphene_rect_t field;
    ASSERT_TRUE(gtk_widget_compute_bounds(editor, line, &field));
    const int above = -int(field.origin.y), below = int(field.origin.y + field.size.height) - gtk_widget_get_height(line);
    // One pixel of difference is allowed, since an odd overhang cannot be split evenly.
    EXPECT_LE(std::abs(above - below), 1) << "line " << gtk_widget_get_height(line) << ", field " << field.size.height;
    if (compact) {
      EXPECT_EQ(above, 2) << "line " << gtk_widget_get_height(line) << ", field " << field.size.height;
      EXPECT_EQ(below, 2) << "line " << gtk_widget_get_height(line) << ", field " << field.size.height;
    }
    if (!compact) {
      // The colon is refused by the field, which is what brings up the balloon. One density is
      // enough for this part, as the balloon's measures do not depend on the row.
      ASSERT_TRUE(testing::xdotool("type ':'"));
      GtkWidget* balloon = nullptr;
      ASSERT_TRUE(wait_until([&] {
        // The balloon is a popover that has the editor as its parent, so it is found among the
        // editor's direct children. It counts once it is mapped, since its bounds are read next.
        for (GtkWidget* c = gtk_widget_get_first_child(editor); c != nullptr; c = gtk_widget_get_next_sibling(c))
          if (GTK_IS_POPOVER(c) && gtk_widget_has_css_class(c, "name-balloon") && gtk_widget_get_mapped(c)) balloon = c;
        return balloon != nullptr;
      }));
      wait_until([] { return false; }, 150);
      GtkWidget* box = gtk_popover_get_child(GTK_POPOVER(balloon));
      GtkWidget* contents = gtk_widget_get_parent(box);
      // The balloon's face, its border included, around the two lines.
      graphene_rect_t face;
      // The face is measured relative to the box inside it, so its origin is negative by the
      // border and padding: -10 across (1 + 9) and -7 down (1 + 6). In total the face is 20 px
      // wider and 16 px taller than the box.
      ASSERT_TRUE(gtk_widget_compute_bounds(contents, box, &face));
      EXPECT_EQ(-int(face.origin.x), 1 + 9);
      EXPECT_EQ(-int(face.origin.y), 1 + 6);
      EXPECT_EQ(int(face.size.width) - gtk_widget_get_width(box), 2 * (1 + 9));
      EXPECT_EQ(int(face.size.height) - gtk_widget_get_height(box), 1 + 6 + 8 + 1);
      GtkWidget* characters = gtk_widget_get_last_child(box);
      ASSERT_TRUE(gtk_widget_has_css_class(characters, "name-balloon-characters"));
      graphene_rect_t set_in;
      ASSERT_TRUE(gtk_widget_compute_bounds(characters, box, &set_in));
      EXPECT_EQ(int(set_in.origin.x), 16);
      // Its face has the tooltip's colour (#f9f9f9 in the light palette).
      const std::vector<guchar> pixels = test::widget_pixels(contents);
      ASSERT_FALSE(pixels.empty());
      // The point 4 px in and 3 px down lies past the 1 px border and within the padding, so
      // neither the border nor the text can colour it.
      EXPECT_EQ(test::pixel_at(pixels, gtk_widget_get_width(contents), 4, 3), (std::array<int, 4>{0xf9, 0xf9, 0xf9, 0xff}));
      // The refused character was not entered, and it did not replace the selected name either.
      EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(editor)), "a");
    }
    ASSERT_TRUE(testing::xdotool("key Escape"));
    ASSERT_TRUE(wait_until([&] { return focused_rename_field(window) == nullptr; }));
  }
}

TEST_F(Renames, EscapeKeepsTheNameAndASelectionIsNumbered) {
  const fs::path here = folder_ / "many";
  auto [window, editor] = editor_on(here, {"x.txt", "y.txt", "z.png"}, "x.txt");
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(testing::type_into(editor, "typed"));
  // Escape lets go of the editor, which may free it, so its end is watched through a weak
  // reference rather than the raw pointer.
  WeakObject<GtkWidget> typed(editor);
  EXPECT_TRUE(press(editor, GDK_KEY_Escape));
  ASSERT_TRUE(wait_until([&] {
    Ref<GtkWidget> alive = typed.lock();
    return !alive || gtk_widget_get_parent(alive.get()) == nullptr;
  }));
  EXPECT_TRUE(fs::exists(here / "x.txt"));

  select_listed(window, {uri_of(here / "x.txt"), uri_of(here / "y.txt"), uri_of(here / "z.png")});
  activate(window, "rename");
  ASSERT_TRUE(wait_until([&] { return (editor = focused_rename_field(window)) != nullptr; }));
  // Several items: Tab is not taken, it moves the focus on.
  EXPECT_FALSE(press(editor, GDK_KEY_Tab));
  type_and_enter(editor, "Report");
  ASSERT_TRUE(wait_until([&] {
    // One count runs through the whole selection and each item keeps its own extension, so the
    // third item becomes "Report (3).png" and not "Report (1).png".
    return fs::exists(here / "Report (1).txt") && fs::exists(here / "Report (2).txt") && fs::exists(here / "Report (3).png");
  }));
  ASSERT_TRUE(idle(window));
  activate(window, "undo");
  // A single Undo brings back the items, so the numbered rename is one step on the undo list
  // rather than one for each file.
  EXPECT_TRUE(wait_until([&] { return fs::exists(here / "x.txt") && fs::exists(here / "z.png"); }));
}

// Three photos numbered from the keyboard (Ctrl+A, F2, a name, Enter) run as the window's one
// operation: the player on one of them lets go first, and the renamed items end up selected.
TEST_F(Renames, ANumberedRenameByKeysStopsThePlayerOnARenamedItem) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "numbered-keys";
  fs::create_directories(here);
  for (const char* name : {"beach.jpg", "dune.jpg", "pier.jpg"}) std::ofstream(here / name) << "\xFF\xD8\xFF";
  TwBrowserWindow* window = open_at(here, true);
  gtk_window_set_title(GTK_WINDOW(window), "tw-numbered-keys");
  ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 3; }));
  // The player holds one of the three files, the middle one, and counts in `released` how often it
  // was told to let go. Exactly 1 is expected although three items are renamed.
  testing::HeldByPlayer player(uri_of(here / "dune.jpg"));
  // The item list needs the focus, or Ctrl+A and F2 would go to another part of the window.
  pane(window).focus_items();
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-numbered-keys$' windowfocus --sync"));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+a"));
  ASSERT_TRUE(wait_until([&] {
    return selected_item_addresses(BrowserWindow::of(window)).size() == 3 &&
           g_action_get_enabled(G_ACTION(BrowserWindow::of(window).simple_action(WindowAction::Rename)));
  }));
  ASSERT_TRUE(testing::xdotool("key F2"));
  ASSERT_TRUE(wait_until([&] { return focused_rename_field(window) != nullptr; }));
  // Select the editor's whole text, so that the typed name also replaces an extension that may be
  // shown and selected out by the stem rule.
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+a"));
  ASSERT_TRUE(testing::xdotool("type --delay 30 Coast"));
  ASSERT_TRUE(testing::xdotool("key Return"));
  ASSERT_TRUE(wait_until([&] {
    return fs::exists(here / "Coast (1).jpg") && fs::exists(here / "Coast (2).jpg") && fs::exists(here / "Coast (3).jpg");
  }));
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(player.released, 1) << "the player on a renamed photo was not stopped";
  std::vector<std::string> selected;
  EXPECT_TRUE(wait_until([&] { return (selected = selected_item_addresses(BrowserWindow::of(window))).size() == 3; }))
      << selected.size();
}

// On the home page the command bar's Rename names the Quick access folder whose card is
// selected, not an item still selected in the folder shown before.
TEST_F(Renames, OnTheHomePageRenameNamesTheSelectedQuickAccessFolder) {
  const fs::path videos = fs::path(g_get_home_dir()) / "Videos";
  fs::create_directories(videos);
  const fs::path here = folder_ / "before-home";
  fs::create_directories(here);
  std::ofstream(here / "old.txt") << "old";
  TwBrowserWindow* window = open_with_quick_access();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(here)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 1; }));
  select_listed(window, {uri_of(here / "old.txt")});
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  GtkFlowBoxChild* tile = nullptr;
  // The tile is looked up twice: once to know that the home page has been built, and again after
  // the favourites are shown, so that the press goes to the tile that is on the page then.
  ASSERT_TRUE(wait_until([&] { return (tile = home_tile(w, uri_of(videos))) != nullptr; }));
  // A tile is renamed beside the favourites.
  ASSERT_TRUE(show_home_favourites(w));
  ASSERT_TRUE(wait_until([&] { return (tile = home_tile(w, uri_of(videos))) != nullptr; }));
  ASSERT_TRUE(testing::press(GTK_WIDGET(tile)));
  ASSERT_TRUE(wait_until([&] { return gtk_flow_box_child_is_selected(tile); }));
  GtkWidget* rename = nullptr;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      // The button is recognised by its tooltip, because many buttons have none or only an icon.
      // The null test has to come before the string is made.
      const char* tip = gtk_widget_get_tooltip_text(c);
      if (GTK_IS_BUTTON(c) && tip != nullptr && std::string(tip) == "Rename (F2)") rename = c;
      walk(c);
    }
  };
  walk(GTK_WIDGET(w.parts().command_bar));
  // The button was searched for once, just above, so this wait is for it to become sensitive,
  // which follows from the selected card.
  ASSERT_TRUE(wait_until([&] { return rename != nullptr && gtk_widget_is_sensitive(rename); }));
  ASSERT_TRUE(testing::press(rename));
  TwDialog* dialog = wait_dialog("Rename");
  ASSERT_NE(dialog, nullptr) << "no Rename dialog for the card";
  // "Videos" in the field proves which item the command chose; the file selected in the folder
  // shown before would have given "old.txt". The dialog is then closed without saving, so the
  // folder keeps its name.
  EXPECT_STREQ(gtk_editable_get_text(field_of(dialog)), "Videos");
  gtk_window_destroy(GTK_WINDOW(dialog));
  EXPECT_TRUE(fs::exists(here / "old.txt"));
}

TEST_F(Renames, RenameItemsNumbersTheFirstRunOfHashes) {
  const fs::path here = folder_ / "batch";
  fs::create_directories(here);
  for (const char* name : {"a.txt", "b.txt", "c.tar.gz"}) std::ofstream(here / name) << name;
  TwBrowserWindow* window = open_at(here, false);
  ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 3; }));
  select_listed(window, {uri_of(here / "a.txt")});
  activate(window, "rename-items");
  // The absence of a dialog cannot be waited for, so the main loop is turned 20 times without
  // blocking to give one the chance to appear.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(dialog_titled("Rename items"), nullptr) << "one item asks nothing";

  select_listed(window, {uri_of(here / "a.txt"), uri_of(here / "b.txt"), uri_of(here / "c.tar.gz")});
  activate(window, "rename-items");
  TwDialog* dialog = wait_dialog("Rename items");
  ASSERT_NE(dialog, nullptr);
  GtkEditable* pattern = field_of(dialog);
  ASSERT_TRUE(GTK_IS_EDITABLE(pattern));
  int start = -1, end = -1;
  ASSERT_TRUE(gtk_editable_get_selection_bounds(pattern, &start, &end));
  // The selection covers the 9 characters of "New name " with its trailing space, so typing
  // replaces the words and leaves what follows them.
  EXPECT_EQ(std::pair(start, end), std::pair(0, 9)) << "\"New name \" is selected";
  // A pattern without # would give the items the same name. It is refused inside the dialog, which
  // stays open for the next try.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(pattern), "New name"));
  answer(dialog, "Rename");
  ASSERT_TRUE(wait_until([&] { return !error_line(dialog).empty(); }));
  EXPECT_EQ(error_line(dialog), "Add # to the name, so each item gets its own number.");
  // The number of # signs is the number of digits: ### gives 001, 002 and 003. The archive keeps
  // ".tar.gz" whole here, unlike stem_length, which splits at the last dot.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(pattern), "Photo ###"));
  answer(dialog, "Rename");
  ASSERT_TRUE(wait_until([&] {
    return fs::exists(here / "Photo 001.txt") && fs::exists(here / "Photo 002.txt") && fs::exists(here / "Photo 003.tar.gz");
  }));
}

// The widgets of the frame on the window's dialog layer, found by type in tree order.
template <typename Pick>
std::vector<GtkWidget*> widgets_below(GtkWidget* root, Pick pick) {
  // A walk with a list of its own instead of recursion. The root itself is tested too, and the
  // pointers returned are borrowed from the widget tree.
  std::vector<GtkWidget*> out;
  std::vector<GtkWidget*> todo{root};
  while (!todo.empty()) {
    GtkWidget* at = todo.front();
    todo.erase(todo.begin());
    if (pick(at)) out.push_back(at);
    std::vector<GtkWidget*> children;
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) children.push_back(c);
    // Children go to the front of the list, so a widget's descendants come before its next
    // sibling. With A holding a1, and B beside A, the order is A, a1, B, the order in which the
    // tests index the fields.
    todo.insert(todo.begin(), children.begin(), children.end());
  }
  return out;
}

// The bulk rename form as drawn: each number field's two steppers stand apart, and each
// drop-down is framed like the fields around it.
TEST_F(Renames, BulkRenameStepsStandApartAndDropDownsAreFramed) {
  const fs::path here = folder_ / "bulk look";
  fs::create_directories(here);
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(here / name) << name;
  TwBrowserWindow* window = open_at(here, false);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 800);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 2 && gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  select_listed(window, {uri_of(here / "a.txt"), uri_of(here / "b.txt")});
  activate(window, "bulk-rename");
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window));
  TwDialogFrame* frame = nullptr;
  // The bulk rename form is a frame on a layer inside the window and not a window of its own, so
  // the search through toplevels by title does not apply. The layer has no frame until the form is
  // open.
  ASSERT_TRUE(wait_until([&] { return (frame = DialogLayer::of(layer).frame()) != nullptr; }));
  GtkWidget* body = GTK_WIDGET(DialogFrame::of(frame).body());
  const auto spins = widgets_below(body, [](GtkWidget* w) { return GTK_IS_SPIN_BUTTON(w); });
  const auto drops = widgets_below(body, [](GtkWidget* w) { return GTK_IS_DROP_DOWN(w); });
  ASSERT_EQ(spins.size(), 2u);
  ASSERT_EQ(drops.size(), 2u);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(spins[0]) && gtk_widget_get_mapped(drops[0]); }));
  testing::wait_for([] { return false; }, 200);
  for (GtkWidget* spin : spins) {
    std::vector<graphene_rect_t> steps;
    for (GtkWidget* c = gtk_widget_get_first_child(spin); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_BUTTON(c)) {
        graphene_rect_t r{};
        ASSERT_TRUE(gtk_widget_compute_bounds(c, spin, &r));
        steps.push_back(r);
      }
    ASSERT_EQ(steps.size(), 2u);
    // The steppers are ordered from left to right by position, so the gap does not depend on their
    // order in the widget tree.
    std::ranges::sort(steps, {}, [](const graphene_rect_t& r) { return r.origin.x; });
    // The gap is the left edge of the right stepper minus the right edge of the left one. Touching
    // buttons give 0 and overlapping ones a negative number.
    EXPECT_GE(steps[1].origin.x - (steps[0].origin.x + steps[0].size.width), 2.f) << "the steppers touch";
  }
  // A frame: the drop-down's edge is drawn apart from its inside.
  for (GtkWidget* drop : drops) {
    GtkWidget* button = gtk_widget_get_first_child(drop);
    ASSERT_TRUE(GTK_IS_BUTTON(button));
    const std::vector<guchar> pixels = test::widget_pixels(button);
    const int width = gtk_widget_get_width(button), middle = gtk_widget_get_height(button) / 2;
    ASSERT_FALSE(pixels.empty());
    // Both pixels lie on the row halfway down, at x = 0 on the edge and x = 4 inside, so a rounded
    // corner does not come into it.
    const auto edge = test::pixel_at(pixels, width, 0, middle), inside = test::pixel_at(pixels, width, 4, middle);
    int apart = 0;
    // The largest difference over the four colour channels counts. An edge of e5 against an inside
    // of f9 differs by 20 and passes, while two nearly equal shades stay below 12.
    for (int i = 0; i < 4; ++i) apart = std::max(apart, std::abs(edge[i] - inside[i]));
    EXPECT_GE(apart, 12) << "the drop-down draws no frame";
  }
}

TEST_F(Renames, BulkRenamePreviewsMarksClashesAndRenamesWhatChanges) {
  const fs::path here = folder_ / "bulk";
  fs::create_directories(here);
  // "Photo 002.txt" is not part of the selection below. It is there to be in the way of the second
  // number.
  for (const char* name : {"a.txt", "b.txt", "c.png", "Photo 002.txt"}) std::ofstream(here / name) << name;
  TwBrowserWindow* window = open_at(here, false);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 800);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 4 && gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  select_listed(window, {uri_of(here / "a.txt"), uri_of(here / "b.txt"), uri_of(here / "c.png")});
  activate(window, "bulk-rename");
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window));
  TwDialogFrame* frame = nullptr;
  ASSERT_TRUE(wait_until([&] { return (frame = DialogLayer::of(layer).frame()) != nullptr; }));
  DialogFrame& f = DialogFrame::of(frame);
  EXPECT_STREQ(gtk_label_get_text(f.title_label()), "Bulk rename");
  // The fields are used by their position in the form, so the count is asserted first; another
  // entry in the form would shift what index 0 means.
  const auto entries = widgets_below(GTK_WIDGET(f.body()), [](GtkWidget* w) { return GTK_IS_ENTRY(w) && !GTK_IS_SPIN_BUTTON(w); });
  ASSERT_EQ(entries.size(), 5u);  // template, find, replace, prefix, suffix
  GtkEditable* templ = GTK_EDITABLE(entries[0]);
  GtkLabel* summary = nullptr;
  for (GtkWidget* w : widgets_below(GTK_WIDGET(f.body()), [](GtkWidget* w) { return gtk_widget_has_css_class(w, "bulk-summary"); }))
    summary = GTK_LABEL(w);
  ASSERT_NE(summary, nullptr);
  GtkButton* rename = nullptr;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(f.actions())); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_BUTTON(c) && std::string(gtk_button_get_label(GTK_BUTTON(c)) ?: "") == "Rename") rename = GTK_BUTTON(c);
  ASSERT_NE(rename, nullptr);

  // A token's button puts it in at the cursor, which stays after it.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(templ), "Photo {ext}"));
  ASSERT_TRUE(testing::press_keys("Home"));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(testing::press_keys("Right"));
  // Six steps from the start put the cursor behind "Photo " and before "{ext}". The inserted token
  // "{n:03}" has 6 characters, so the cursor should stand at 12 afterwards.
  ASSERT_EQ(gtk_editable_get_position(templ), 6);
  ASSERT_TRUE(testing::press_button(GTK_WIDGET(f.body()), "{n:03}"));
  EXPECT_STREQ(gtk_editable_get_text(templ), "Photo {n:03}{ext}");
  EXPECT_EQ(gtk_editable_get_position(templ), 12);
  // The second item would take a name that is there already, once the folder's names are in.
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_label_get_text(summary)) == "1 conflict"; }))
      << gtk_label_get_text(summary);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(summary), "bulk-conflict"));
  // With a conflict in the preview the Rename button is insensitive, so the clash has to be
  // resolved in the form before anything is renamed.
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(rename)));

  ASSERT_TRUE(testing::type_into(GTK_WIDGET(templ), "Photo {bad}"));
  EXPECT_EQ(std::string(gtk_label_get_text(f.error_label())), "The template has an unknown token: {bad}");
  // A template that cannot be read has no preview, so the summary is emptied rather than left at
  // the last count.
  EXPECT_STREQ(gtk_label_get_text(summary), "");
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(templ), "Shot {n:03}{ext}"));
  // No wait is needed here: the folder's names were loaded for the conflict above, so the preview
  // follows the typing at once.
  EXPECT_STREQ(gtk_label_get_text(summary), "3 items will be renamed");
  ASSERT_TRUE(testing::press(GTK_WIDGET(rename)));
  ASSERT_TRUE(wait_until([&] {
    return fs::exists(here / "Shot 001.txt") && fs::exists(here / "Shot 002.txt") && fs::exists(here / "Shot 003.png");
  }));
  // The form closes by itself when the rename goes through.
  EXPECT_EQ(DialogLayer::of(layer).frame(), nullptr);
  ASSERT_TRUE(idle(window));
  activate(window, "undo");
  EXPECT_TRUE(wait_until([&] { return fs::exists(here / "a.txt") && fs::exists(here / "c.png"); }));
}

// Nothing is overwritten: the question offers the first free numbered name; Yes takes it, No
// leaves the editor open for another name, typing allowed, and renames nothing.
TEST_F(Renames, TheEditorAsksBeforeTakingAnotherItemsName) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    test::GtkWarnings warnings;
    const fs::path here = folder_ / (yes ? "taken" : "declined");
    fs::create_directories(here);
    for (const char* name : {"a.txt", "b.txt"}) std::ofstream(here / name) << name;
    TwBrowserWindow* window = open_at(here, true);
    BrowserWindow& w = BrowserWindow::of(window);
    ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 2; }));
    select_listed(window, {uri_of(here / "a.txt")});
    activate(window, "rename");
    GtkWidget* editor = nullptr;
    ASSERT_TRUE(wait_until([&] { return (editor = focused_rename_field(window)) != nullptr; }));
    type_and_enter(editor, w.extensions_shown() ? "b.txt" : "b");
    TwDialog* question = wait_dialog("Rename File");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(fs::exists(here / "a.txt"));
    // The waiting editor's text is told it lost the focus, or its cursor keeps blinking and GTK warns.
    testing::wait_for([] { return false; }, 1500);
    EXPECT_EQ(warnings.holding("did not receive a focus-out event"), std::vector<std::string>{});
    answer(question, yes ? "Yes" : "No");
    if (yes) {
      ASSERT_TRUE(wait_until([&] { return fs::exists(here / "b (2).txt") && !fs::exists(here / "a.txt"); }));
    } else {
      // The field has to have the focus and be sensitive again, since the editor was waiting while
      // the question was open.
      ASSERT_TRUE(wait_until([&] {
        GtkWidget* field = focused_rename_field(window);
        return field != nullptr && gtk_widget_get_sensitive(field);
      }));
      EXPECT_TRUE(fs::exists(here / "a.txt"));
      EXPECT_FALSE(fs::exists(here / "b (2).txt"));
    }
    // b.txt still begins with its own name, so its content was not replaced in either round.
    EXPECT_EQ(std::ifstream(here / "b.txt").get(), 'b');
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// F2, a taken name and Enter: the rename is tried first, a player on the file being stopped
// for it, and the taken name is asked about once that rename met it; a Yes renames again.
TEST_F(Renames, TheTakenNameIsAskedAboutOnceTheRenameMetIt) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "asked-first";
  fs::create_directories(here);
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(here / name) << name;
  TwBrowserWindow* window = open_at(here, true);
  gtk_window_set_title(GTK_WINDOW(window), "tw-asked-first");
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 2; }));
  testing::HeldByPlayer player(uri_of(here / "a.txt"));
  select_listed(window, {uri_of(here / "a.txt")});
  pane(window).focus_items();
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-asked-first$' windowfocus --sync"));
  ASSERT_TRUE(testing::xdotool("key F2"));
  ASSERT_TRUE(wait_until([&] { return focused_rename_field(window) != nullptr; }));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+a"));
  ASSERT_TRUE(testing::xdotool(w.extensions_shown() ? "type --delay 30 b.txt" : "type --delay 30 b"));
  ASSERT_TRUE(testing::xdotool("key Return"));
  TwDialog* question = wait_dialog("Rename File");
  ASSERT_NE(question, nullptr);
  // The player has been stopped while the question is still unanswered and a.txt still has its
  // name. That order shows that a rename was attempted and met the taken name.
  EXPECT_EQ(player.released, 1) << "the rename was tried before the question";
  EXPECT_TRUE(fs::exists(here / "a.txt"));
  answer(question, "Yes");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "b (2).txt") && !fs::exists(here / "a.txt"); }));
  ASSERT_TRUE(idle(window));
  // The count covers the whole test, so the second rename after the Yes must find the player
  // already stopped.
  EXPECT_EQ(player.released, 1) << "a stopped player is not stopped again";
  EXPECT_EQ(std::ifstream(here / "b.txt").get(), 'b');
}

// A folder renamed onto another folder's name: the question shows both folders' cards, the one
// that stays first; Yes moves the contents in and removes the emptied folder.
TEST_F(Renames, AFolderOntoAnotherFolderIsOfferedAMergeWithBothCards) {
  const fs::path here = folder_ / "merge";
  auto [window, question] = ask_merge(here, false);
  ASSERT_NE(question, nullptr);
  const std::vector<std::string> lines = labels_of(GTK_WIDGET(question));
  // Gives the position of a text among the dialog's labels. A missing text gives the number of
  // labels, which is why the two cards are checked against that size before their order is
  // compared.
  const auto at = [&](const std::string& text) {
    return std::ranges::find(lines, text) - lines.begin();
  };
  const auto kept = at("kept"), with = at("with this one?"), old = at("old");
  ASSERT_LT(kept, std::ssize(lines)) << "the folder that stays has its card";
  ASSERT_LT(old, std::ssize(lines)) << "the renamed folder has its card";
  EXPECT_LT(kept, with);
  EXPECT_LT(with, old);
  // Two lines with a creation date, one for each folder's card.
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.starts_with("Date created: "); }), 2);
  answer(question, "Yes");
  ASSERT_TRUE(wait_until([&] { return fs::exists(here / "kept" / "inside.txt") && !fs::exists(here / "old"); }));
}

// The offered number goes before the extension only when the renamed file has one, and a long
// name gives up characters of its stem so the numbered name still fits in 255 bytes.
TEST_F(Renames, TheOfferedNumberFollowsTheFilesExtensionAndFitsTheNameLimit) {
  // 251 letters and ".txt" make exactly 255 bytes. The offer needs 4 more for " (2)", so the stem
  // is cut to 247: 247 + 4 + 4 = 255.
  const std::string long_stem(251, 'n');
  // `source` is renamed to `taken`, and `offered` is what the question must propose. For "notes"
  // to "v1.2" the number goes at the end, giving "v1.2 (2)", because the renamed file has no
  // extension and the ".2" is not treated as one.
  struct Case {
    const char* label;
    std::string source, taken, offered;
  } cases[] = {
      {"extension", "a.txt", "b.txt", "b (2).txt"},
      {"no extension", "notes", "v1.2", "v1.2 (2)"},
      {"at the limit", "a.txt", long_stem + ".txt", std::string(247, 'n') + " (2).txt"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path here = folder_ / ("numbered" + std::to_string(index++));
    fs::create_directories(here);
    std::ofstream(here / c.source) << "s";
    std::ofstream(here / c.taken) << "t";
    TwBrowserWindow* window = open_at(here, true);
    BrowserWindow& w = BrowserWindow::of(window);
    ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 2; }));
    // With extensions hidden the editor holds the stem and keeps the item's own extension.
    const bool own_extension = c.source == "a.txt" && !w.extensions_shown();
    rename_in_cell(window, here / c.source,
                   own_extension ? c.taken.substr(0, c.taken.size() - 4) : c.taken);
    // Giving a name without an extension one asks about the change first.
    if (c.source == "notes") {
      // "notes" has no extension and "v1.2" appears to gain one, so the extension question comes
      // up before the taken name is met.
      TwDialog* change = wait_dialog("Rename");
      ASSERT_NE(change, nullptr);
      answer(change, "Yes");
    }
    TwDialog* question = wait_dialog("Rename File");
    ASSERT_NE(question, nullptr);
    const std::string expected = std::string("Do you want to rename \"") + c.source + "\" to \"" + c.offered +
                                 "\"?\nThere is already a file with the same name in this location.";
    // The whole sentence is compared and must occur once among the labels, so both names and the
    // line break are part of the check.
    EXPECT_EQ(std::ranges::count(labels_of(GTK_WIDGET(question)), expected), 1);
    answer(question, "Yes");
    EXPECT_TRUE(wait_until([&] { return fs::exists(here / c.offered) && !fs::exists(here / c.source); }));
    // The file that had the name first still holds its 't'.
    EXPECT_EQ(std::ifstream(here / c.taken).get(), 't');
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// A merged folder, empty or not, is gone afterwards and comes back, with what it held, on undo.
TEST_F(Renames, UndoBringsBackTheFolderThatWasMerged) {
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty" : "with an item");
    const fs::path here = folder_ / (empty ? "merge-empty" : "merge-full");
    // "kept" gets an item of its own before the merge, so the end of the test can tell that undo
    // takes back only what the merge moved in.
    fs::create_directories(here / "kept");
    std::ofstream(here / "kept" / "stays.txt") << "s";
    auto [window, question] = ask_merge(here, empty);
    ASSERT_NE(question, nullptr);
    answer(question, "Yes");
    ASSERT_TRUE(wait_until([&] { return !fs::exists(here / "old"); }));
    ASSERT_TRUE(idle(window));
    // `inside.txt` exists only in the round that is not empty, so the expected presence in "kept"
    // is the opposite of `empty`.
    EXPECT_EQ(fs::exists(here / "kept" / "inside.txt"), !empty);
    // The merge is on the undo list once its folder is gone and the outcome reported.
    EXPECT_TRUE(wait_until([&] {
      return window_journal(BrowserWindow::of(window)).next_step_caption(JournalDirection::Undo).has_value() &&
             g_action_get_enabled(G_ACTION(BrowserWindow::of(window).simple_action(WindowAction::Undo)));
    }));
    activate(window, "undo");
    // Undo creates the folder first and then moves its contents back, so the folder is waited for,
    // then the end of the operation, and then the file inside.
    EXPECT_TRUE(wait_until([&] { return fs::is_directory(here / "old"); }));
    ASSERT_TRUE(idle(window));
    if (!empty) {
      EXPECT_TRUE(wait_until([&] { return fs::exists(here / "old" / "inside.txt"); }));
      EXPECT_FALSE(fs::exists(here / "kept" / "inside.txt"));
    }
    EXPECT_TRUE(fs::exists(here / "kept" / "stays.txt"));
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// The renamed folder's items are gathered once Yes is pressed: what arrived while the question
// was open moves too, and the emptied folder goes, whether it held anything before or not.
TEST_F(Renames, ItemsAddedWhileTheMergeQuestionIsOpenMoveToo) {
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty before" : "with an item before");
    const fs::path here = folder_ / (empty ? "late-empty" : "late-full");
    auto [window, question] = ask_merge(here, empty);
    ASSERT_NE(question, nullptr);
    // The file is written between the question and its answer. In the round that starts empty, a
    // decision made when the question opened would take "old" for an empty folder.
    std::ofstream(here / "old" / "late.txt") << "late";
    answer(question, "Yes");
    ASSERT_TRUE(wait_until([&] { return !fs::exists(here / "old"); })) << BrowserWindow::of(window).last_toast();
    ASSERT_TRUE(idle(window));
    EXPECT_EQ(std::ifstream(here / "kept" / "late.txt").get(), 'l');
    EXPECT_EQ(fs::exists(here / "kept" / "inside.txt"), !empty);
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// The contents move even when the emptied folder cannot go; the toast says which folder stayed.
TEST_F(Renames, AMergedFolderThatCannotBeRemovedIsNamedInTheToast) {
  const fs::path here = folder_ / "merge-locked";
  auto [window, question] = ask_merge(here, false);
  ASSERT_NE(question, nullptr);
  // Items still leave "old" and enter "kept", but "old" itself cannot be removed from here.
  fs::permissions(here, fs::perms::owner_read | fs::perms::owner_exec);
  answer(question, "Yes");
  const std::string said = "The items were moved, but the folder ";
  // The first part of the toast is matched alone, since the folder's name follows it. The second
  // part is looked for separately below.
  EXPECT_TRUE(wait_until([&] { return BrowserWindow::of(window).last_toast().starts_with(said); }))
      << BrowserWindow::of(window).last_toast();
  EXPECT_NE(BrowserWindow::of(window).last_toast().find(" could not be removed. "), std::string::npos);
  // Write access is given back before the remaining checks, so that the folder can be cleaned up
  // even when one of them fails.
  fs::permissions(here, fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(here / "kept" / "inside.txt"));
  EXPECT_TRUE(fs::is_directory(here / "old"));
  gtk_window_destroy(GTK_WINDOW(window));
}

// The output of a program, or none when it fails.
std::optional<std::string> run_tool(std::vector<std::string> argv) {
  // The pointers refer to the strings in `argv`, which is taken by value and so outlives the call.
  // GLib expects the list to end with a null pointer.
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  // False means that the program could not be started at all; a program that ran and failed is
  // caught by the check of the exit status below.
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, &status,
                    nullptr))
    return std::nullopt;
  std::string text = out != nullptr ? out : "";
  g_free(out);
  if (!g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
  return text;
}

TEST_F(Renames, AMemberIsRenamedInsideItsArchiveAndATakenNameIsRefused) {
  const fs::path here = folder_ / "zip";
  fs::create_directories(here);
  const std::string zip = (here / "a.zip").string();
  // The archive is written by python3 and read back with unzip, so the test does not rely on the
  // program's own archive code to judge the result. Both tools have to be installed.
  ASSERT_TRUE(run_tool({"python3", "-c",
                        "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr('docs/a.txt','a')\n"
                        "z.writestr('docs/b.txt','b')\nz.close()",
                        zip}));
  TwBrowserWindow* window = open_at(here, false);
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string member = collapse_slashes(ZipLocation{uri_of(here / "a.zip"), "docs/a.txt"});
  // The outer optional tells whether the callback has run, the inner value whether the rename
  // succeeded. The callback writes to this variable, so the test waits for it before going on.
  std::optional<std::expected<std::string, std::string>> result;
  rename_in_archive(w, member, "b.txt", [&](std::expected<std::string, std::string> r) { result = std::move(r); });
  ASSERT_TRUE(wait_until([&] { return result.has_value(); }));
  EXPECT_FALSE(result->has_value()) << "a taken name";
  // `unzip -Z1` prints the names alone, one on each line, so the refused rename can be seen to
  // have left both members as they were.
  EXPECT_EQ(run_tool({"unzip", "-Z1", zip}), "docs/a.txt\ndocs/b.txt\n");
  ASSERT_TRUE(idle(window));

  // Without the reset the next wait would end at once on the result of the first call.
  result.reset();
  rename_in_archive(w, member, "c.txt", [&](std::expected<std::string, std::string> r) { result = std::move(r); });
  ASSERT_TRUE(wait_until([&] { return result.has_value(); }));
  ASSERT_TRUE(result->has_value()) << result->error();
  // Success gives the member's new address, built like the old one with the new name in place of
  // the old.
  EXPECT_EQ(**result, collapse_slashes(ZipLocation{uri_of(here / "a.zip"), "docs/c.txt"}));
  // The renamed member keeps its place as the first of the two.
  EXPECT_EQ(run_tool({"unzip", "-Z1", zip}), "docs/c.txt\ndocs/b.txt\n");
}

TEST_F(Renames, FinishingKeepsTheSelectionWithTheRenamedItemUnderItsNewAddress) {
  const fs::path here = folder_ / "kept";
  fs::create_directories(here);
  for (const char* name : {"a.txt", "b.txt", "d.txt"}) std::ofstream(here / name) << name;
  TwBrowserWindow* window = open_at(here, true);
  ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 3; }));
  select_listed(window, {uri_of(here / "a.txt"), uri_of(here / "b.txt")});
  // The file is renamed on disk directly, so that only the finishing step is tested: it is told
  // the old address, the new address and the new name.
  fs::rename(here / "a.txt", here / "c.txt");
  finish_rename_keeping_selection(BrowserWindow::of(window),
                                  RenameOutcome{uri_of(here / "a.txt"), uri_of(here / "c.txt"), "c.txt"});
  // The expected addresses are in sorted order and the selection is sorted before the comparison,
  // so the order in which the pane reports it does not matter. d.txt was not selected and must not
  // join in.
  const std::vector<std::string> expected{uri_of(here / "b.txt"), uri_of(here / "c.txt")};
  std::vector<std::string> selected;
  EXPECT_TRUE(wait_until([&] {
    selected = pane(window).selected_uris();
    std::ranges::sort(selected);
    return selected == expected;
  })) << ::testing::PrintToString(selected);
}

}  // namespace
}  // namespace tw
