// Renames asked for by an item's properties window: the name check, the extension question over
// that window (its Y and N keys), and the rename finished like every other one; and its Change...
// button, which asks for the item's default app; a link's Open File Location; and the window's
// size, fixed only on request.
#include <filesystem>
#include <functional>
#include <fstream>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/open_with/open_with_dialog.hpp"
#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/properties/access_keys.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/window/actions/properties.hpp"
#include "tw-app/window/file_ops/rename_from_properties.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/file_name.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Walks the General page depth first with its own stack and returns the first entry popped.
// Children are pushed in order and popped from the back, so of siblings A, B, C the subtree of C
// is searched first; a second entry added late on the page would therefore be found instead of the
// name. Returns null while no entry is there, which is why callers poll it.
GtkEntry* name_entry_of(GtkWindow* properties) {
  GtkWidget* general = PropertiesWindow::page_named(properties, "general");
  // The page may be null when the window has no such page; the null is pushed like a widget and
  // dropped by the check in the loop, so the result is null rather than a GTK warning.
  std::vector<GtkWidget*> stack{general};
  while (!stack.empty()) {
    GtkWidget* w = stack.back();
    stack.pop_back();
    if (w == nullptr) continue;
    if (GTK_IS_ENTRY(w)) return GTK_ENTRY(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) stack.push_back(c);
  }
  return nullptr;
}

// Two ways lead to a rename here. start() calls the rename task directly with parent_ as the
// window the question stands over, and needs no keyboard; the other tests open a real properties
// window and type or press in it with real input, so they skip themselves where xdotool is
// missing.
class PropertiesRename : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    here_ = folder_ / "here";
    fs::create_directories(here_);
    window_ = open_window();
    // The browser window is taken to the folder first, because the properties are opened from it
    // and the tests rename items of the folder it shows. An empty optional means navigation
    // reported no error.
    EXPECT_EQ(BrowserWindow::of(window_).navigate_to(uri_of(here_)), std::nullopt);
    parent_ = GTK_WINDOW(gtk_window_new());
    gtk_window_present(parent_);
  }
  void TearDown() override {
    // GTK holds its own reference to a toplevel until it is destroyed, so forgetting the pointer
    // would leave this window open for the next test. It goes before the base fixture takes down
    // what it set up.
    gtk_window_destroy(parent_);
    WindowFixture::TearDown();
  }
  // Starts the rename; the result, once it came.
  std::optional<PropertiesRenameResult>& start(const std::string& old_name, const std::string& new_name,
                                               bool skip = false) {
    // Emptied before each rename, so that has_value() later means the callback of this call ran
    // and not that of an earlier one.
    result_.reset();
    rename_from_properties_task(BrowserWindow::of(window_), parent_, uri_of(here_ / old_name), old_name, new_name,
                                skip, [this](PropertiesRenameResult r) { result_ = std::move(r); });
    // Returned by reference because the callback fills it later, from the main loop. A caller that
    // copied it would keep an empty optional and wait in vain.
    return result_;
  }
  // Opens the item's Properties on its General tab, shown on the screen.
  GtkWindow* properties_of(const std::string& name, bool is_folder = false) {
    // Uses EXPECT and not ASSERT, since a gtest ASSERT can only return from a void function. After
    // a failure the pointer still comes back, so the test goes on and its own checks fail next.
    GtkWindow* shown = present_location_properties(
        BrowserWindow::of(window_), properties_request_for(uri_of(here_ / name), name, is_folder), PropertiesTab::General);
    EXPECT_TRUE(testing::present_and_wait(GTK_WIDGET(shown)));
    // The name field is waited for apart from the window itself; once this holds, callers can use
    // name_entry_of without polling again.
    EXPECT_TRUE(wait_until([&] { return name_entry_of(shown) != nullptr; }));
    return shown;
  }
  // Types the name over the field's text and presses Enter, which is OK.
  static bool type_name_and_enter(GtkWindow* shown, const std::string& typed) {
    GtkWidget* entry = GTK_WIDGET(name_entry_of(shown));
    // The chain stops at the first step that fails, so Enter is not pressed on a half-typed name,
    // and one false tells the test that the input did not go through.
    return entry != nullptr && testing::type_into(entry, typed) && testing::press_keys("Return");
  }
  // Answers the shown dialog with its key, pressed on the keyboard in that dialog.
  static bool answer_by_key(TwDialog* dialog, const char* key) {
    // The keys go to the window that has the X focus. The focus is moved first, then GTK must
    // report the dialog active, because GTK learns of the change through an event of its own; a
    // key sent before that could miss the dialog's shortcuts.
    return testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(dialog))) &&
           wait_until([&] { return gtk_window_is_active(GTK_WINDOW(dialog)); }) && testing::press_keys(key);
  }
  TwDialog* question() {
    TwDialog* found = nullptr;
    // The result of the wait is dropped on purpose: when the time runs out found is still null,
    // and that null is what callers assert on.
    wait_until([&] { return (found = shown_dialog()) != nullptr; });
    return found;
  }
  // Runs what the bare key does in the dialog's shortcuts (its mnemonics), as a key press would.
  static bool press(GtkWidget* widget, guint keyval) {
    // Set only when a shortcut's action reports that it handled the key. A matching shortcut that
    // declines leaves it false, and the search goes on through the other shortcuts and then the
    // children.
    bool done = false;
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !done; ++i) {
      // g_list_model_get_item hands over a reference; adopt takes it without adding one, so it is
      // released at the end of each turn.
      Ref<GtkEventController> c = adopt(GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i)));
      if (!GTK_IS_SHORTCUT_CONTROLLER(c.get())) continue;
      // A shortcut controller is itself a list model of its shortcuts, so they can be read without
      // a separate call.
      GListModel* shortcuts = G_LIST_MODEL(c.get());
      for (guint j = 0; j < g_list_model_get_n_items(shortcuts) && !done; ++j) {
        Ref<GtkShortcut> shortcut = adopt(GTK_SHORTCUT(g_list_model_get_item(shortcuts, j)));
        GtkShortcutTrigger* trigger = gtk_shortcut_get_trigger(shortcut.get());
        // Matches plain key triggers with no modifiers. A shortcut for Alt+Y is passed over, and
        // so are triggers of other types, so a match shows that the letter alone answers the
        // dialog.
        if (GTK_IS_KEYVAL_TRIGGER(trigger) && gtk_keyval_trigger_get_keyval(GTK_KEYVAL_TRIGGER(trigger)) == keyval &&
            gtk_keyval_trigger_get_modifiers(GTK_KEYVAL_TRIGGER(trigger)) == 0)
          done = gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut.get()), GTK_SHORTCUT_ACTION_EXCLUSIVE,
                                              widget, nullptr);
      }
    }
    // The list from gtk_widget_observe_controllers belongs to the caller, and is released before
    // the walk goes down into the children.
    g_object_unref(controllers);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr && !done;
         child = gtk_widget_get_next_sibling(child))
      done = press(child, keyval);
    return done;
  }
  // The folder under the fixture's own that holds the items a test creates; the window shows it
  // from SetUp on.
  fs::path here_;
  // The browser window the properties are opened from. One test destroys it midway and sets this
  // to null.
  TwBrowserWindow* window_ = nullptr;
  // A bare window that takes the place of a properties window when start() runs the task directly.
  GtkWindow* parent_ = nullptr;
  // Empty until the task reports. The callback writes to it through this fixture, so the fixture
  // must still be there when the task ends.
  std::optional<PropertiesRenameResult> result_;
};

// A name typed in the field and applied with Enter: one that can never be a name is refused with
// the reason, and nothing is asked.
TEST_F(PropertiesRename, ARefusedNameSaysWhyWithoutAQuestion) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(here_ / "a.txt") << "a";
  GtkWindow* shown = properties_of("a.txt");
  // A slash cannot be typed there (the field refuses it); a name too long for the disk can.
  const std::string long_name(260, 'n');
  // The field hides the extension, so 260 letters are typed and ".txt" is added to them; the name
  // that is checked has 264 characters, over the 255 bytes that common Linux file systems allow
  // for one name.
  ASSERT_TRUE(type_name_and_enter(shown, long_name));
  TwDialog* told = question();
  ASSERT_NE(told, nullptr) << "refused without a word";
  const std::string texts = testing::texts_under(GTK_WIDGET(told));
  // The expected reason is taken from the check itself, given the whole name with its extension,
  // so the test does not depend on the wording or the language.
  EXPECT_NE(texts.find(validate_file_name(long_name + ".txt").error()), std::string::npos) << texts;
  // The extension question is titled "Rename", so a dialog with a different title shows that the
  // refusal came instead of the question.
  EXPECT_STRNE(gtk_label_get_text(DialogFrame::of(Dialog::of(told).frame()).title_label()), translate("Rename").c_str())
      << "the extension question was asked";
  EXPECT_TRUE(fs::exists(here_ / "a.txt"));
  gtk_window_destroy(GTK_WINDOW(told));
  gtk_window_destroy(shown);
}

// Typed and applied with Enter: a changed extension is asked about over the Properties window,
// and only its Yes (the Y key) renames.
TEST_F(PropertiesRename, AChangedExtensionIsAskedAboutAndOnlyYesRenames) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // The extensions shown, so that they can be typed.
  g_action_group_activate_action(G_ACTION_GROUP(window_), "file-name-extensions", nullptr);
  ASSERT_TRUE(wait_until([&] { return BrowserWindow::of(window_).extensions_shown(); }));
  struct Case {
    const char* what;
    const char* old_name;
    const char* new_name;
    bool folder;
    bool asked;
    const char* key;  // the answer's key; null for none asked
    bool renamed;
  };
  // Each row uses a name of its own, so the files left by one case do not get in the way of the
  // next. ".txt" to ".md" is a change and is asked about; "c.TXT" to "C.txt" has the same
  // extension but for case and is not; "d.txt" is made as a folder, so its ending does not count.
  const Case cases[] = {
      {"No keeps the file", "a.txt", "a.md", false, true, "n", false},
      {"Y answers Yes", "b.txt", "b.md", false, true, "y", true},
      {"only the case changed", "c.TXT", "C.txt", false, false, nullptr, true},
      {"a folder's name has no extension to check", "d.txt", "d.md", true, false, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.folder)
      fs::create_directories(here_ / c.old_name);
    else
      std::ofstream(here_ / c.old_name) << c.what;
    GtkWindow* shown = properties_of(c.old_name, c.folder);
    // OK may destroy the window, after which the plain pointer must not be touched. The weak
    // reference is asked first wherever the window is used after the name was applied.
    WeakObject<GtkWindow> weak(shown);
    ASSERT_TRUE(type_name_and_enter(shown, c.new_name));
    if (c.asked) {
      TwDialog* dialog = question();
      ASSERT_NE(dialog, nullptr);
      // The question must belong to the properties window and not to the browser window, so that
      // it stands over the window the name was typed in.
      EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), shown);
      EXPECT_STREQ(gtk_label_get_text(DialogFrame::of(Dialog::of(dialog).frame()).title_label()),
                   translate("Rename").c_str());
      // A warning box: the warning glyph beside the question.
      GtkImage* glyph = DialogFrame::of(Dialog::of(dialog).frame()).message_icon();
      EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(glyph)));
      EXPECT_STREQ(themed_image_icon_name(glyph) != nullptr ? themed_image_icon_name(glyph) : "", "tw-warning-32-color");
      ASSERT_TRUE(answer_by_key(dialog, c.key));
    }
    // OK closes the window once all is applied; a declined question applies nothing and closes it too.
    ASSERT_TRUE(wait_until([&] { return !weak.lock() || !gtk_widget_get_visible(GTK_WIDGET(shown)); }));
    // True only if the new name is there and the old one is gone. For "a.txt" answered with No
    // this is false, as expected; but false would also come out if both names were gone, so the
    // old file is checked separately below.
    EXPECT_EQ(fs::exists(here_ / c.new_name) && !fs::exists(here_ / c.old_name), c.renamed)
        << "a case-only change renames in place";
    if (!c.renamed) { EXPECT_TRUE(fs::exists(here_ / c.old_name)); }
    EXPECT_TRUE(wait_until([&] { return shown_dialog() == nullptr; })) << "nothing more was said";
    // A window that was only hidden is destroyed here, so that it does not stay behind into the
    // next case.
    if (Ref<GtkWindow> left = weak.lock()) gtk_window_destroy(left.get());
  }
}

// The question stands over the properties window, so the browser window can close under it: a
// Yes then renames nothing and says why, rather than failing with no words.
TEST_F(PropertiesRename, ABrowserWindowClosedDuringTheQuestionRenamesNothingAndSaysSo) {
  std::ofstream(here_ / "a.txt") << "a";
  // Must bind as a reference: the answer arrives in the fixture's member after this line.
  auto& result = start("a.txt", "a.md");
  TwDialog* dialog = question();
  ASSERT_NE(dialog, nullptr);
  WeakObject<TwBrowserWindow> gone(window_);
  gtk_window_destroy(GTK_WINDOW(window_));
  // The object is gone, so the member must not keep its address.
  window_ = nullptr;
  // Waits for the object itself to go, not just for the window to close. If the pending question
  // held a reference to the browser window, this would time out; the rename has to notice later
  // that its window is gone.
  ASSERT_TRUE(wait_until([&] { return !gone.lock(); })) << "the browser window is let go";
  // Goes through the dialog's own shortcuts instead of the keyboard, so this test also runs
  // without xdotool.
  ASSERT_TRUE(press(GTK_WIDGET(dialog), GDK_KEY_y));
  ASSERT_TRUE(wait_until([&] { return result.has_value(); }));
  EXPECT_EQ(result->kind, PropertiesRenameResult::Kind::Failed);
  EXPECT_EQ(result->text, translate("The window that opened these properties is closed."));
  EXPECT_TRUE(fs::exists(here_ / "a.txt"));
  EXPECT_FALSE(fs::exists(here_ / "a.md"));
}

// The item went after its Properties opened: the typed name, applied with Enter, renames nothing
// and the window says why.
TEST_F(PropertiesRename, ARenameThatFailsLeavesTheItemAndSaysWhy) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(here_ / "missing.txt") << "a";
  // A bystander: it must still be there after the failed rename.
  std::ofstream(here_ / "b.txt") << "b";
  GtkWindow* shown = properties_of("missing.txt");
  // Removed only once the window is shown, so the name field is filled from a file that existed
  // and the failure comes from the rename itself.
  fs::remove(here_ / "missing.txt");
  // With the extension hidden, "other" stands for "other.txt", which is the name checked for
  // below.
  ASSERT_TRUE(type_name_and_enter(shown, "other"));
  TwDialog* told = question();
  ASSERT_NE(told, nullptr) << "the failure was not told";
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(told)), shown);
  // Asks only that some text is there. A string of nothing but line breaks counts as empty, and
  // the wording is left open because it depends on the error.
  EXPECT_NE(testing::texts_under(GTK_WIDGET(told)).find_first_not_of('\n'), std::string::npos) << "no words";
  EXPECT_FALSE(fs::exists(here_ / "other.txt"));
  EXPECT_TRUE(fs::exists(here_ / "b.txt"));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(shown))) << "the window stays for another try";
  gtk_window_destroy(GTK_WINDOW(told));
  gtk_window_destroy(shown);
}

// The General tab's name, typed and applied with the pointer, goes through the same rename; the
// window then follows the item, and a second request for the item finds this window instead of
// opening another.
TEST_F(PropertiesRename, TheNameFieldRenamesAndTheWindowFollowsTheItem) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(here_ / "report.final.txt") << "x";
  BrowserWindow& w = BrowserWindow::of(window_);
  const auto request = [&](const char* name) {
    return properties_request_for(uri_of(here_ / name), name, false);
  };
  GtkWindow* shown = present_location_properties(w, request("report.final.txt"), PropertiesTab::General);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(shown)));
  ASSERT_TRUE(wait_until([&] { return name_entry_of(shown) != nullptr; }));
  GtkEntry* entry = name_entry_of(shown);
  // Only the last extension is hidden: "report.final.txt" shows as "report.final", so the inner
  // dot stays part of the name.
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "report.final") << "the extension is hidden";
  // Apply is insensitive until something differs from the item, and typing the new name must turn
  // it on.
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(shown).apply)));
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(entry), "notes"));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(shown).apply)));
  ASSERT_TRUE(testing::press(GTK_WIDGET(PropertiesWindow::buttons(shown).apply)));
  ASSERT_TRUE(wait_until([&] { return fs::exists(here_ / "notes.txt"); }));
  EXPECT_FALSE(fs::exists(here_ / "report.final.txt"));
  // The window's widget name holds the address of its item, and a second request is matched to
  // this window by its item. The file can already be renamed while the window still has the old
  // address, so this is waited for apart from the file.
  ASSERT_TRUE(wait_until([&] { return uri_of(here_ / "notes.txt") == gtk_widget_get_name(GTK_WIDGET(shown)); }));
  EXPECT_STREQ(gtk_window_get_title(shown), "notes Properties");

  // The same pointer means the open window was reused. Asking for Security this time also shows
  // that the reused window turns to the requested tab.
  EXPECT_EQ(present_location_properties(w, request("notes.txt"), PropertiesTab::Security), shown);
  EXPECT_EQ(PropertiesWindow::current_tab_name(shown), "security");
  gtk_window_destroy(shown);
}

// Searches the root first and then its children in order, and returns the first label whose whole
// text is equal. GTK gives the text without markup or mnemonic underscores, so the wanted text is
// written as the user reads it.
GtkWidget* label_with_text(GtkWidget* root, const std::string& text) {
  if (GTK_IS_LABEL(root) && text == gtk_label_get_text(GTK_LABEL(root))) return root;
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = label_with_text(c, text)) return found;
  return nullptr;
}

// What the window hands its item dialogs: the Sharing tab whenever the program is not sandboxed
// (Samba's tool is looked for when the tab asks), the extensions as the window's command shows
// them even before the preference is saved, and the quiet look of a page's plain notes.
TEST_F(PropertiesRename, TheItemDialogsGetTheWindowsServices) {
  fs::create_directories(here_ / "Shared");
  std::ofstream(here_ / "draft.txt") << "x";
  BrowserWindow& w = BrowserWindow::of(window_);
  // Copied into a string, because GLib may overwrite or free what g_getenv returned once the
  // environment is changed.
  const std::string path = g_getenv("PATH") != nullptr ? g_getenv("PATH") : "";
  struct Case {
    const char* flatpak;
    bool sharing;
  };
  // The host case must have the tab although no program can be found on PATH, and the sandboxed
  // case must not have it. With PATH the same in both, FLATPAK_ID alone makes the difference.
  for (const Case c : {Case{nullptr, true}, Case{"io.orvalend.Tidewell", false}}) {
    SCOPED_TRACE(c.flatpak != nullptr ? "sandboxed" : "on the host");
    // No Samba installed here.
    g_setenv("PATH", (folder_ / "no-programs").c_str(), TRUE);
    if (c.flatpak != nullptr) g_setenv("FLATPAK_ID", c.flatpak, TRUE);
    GtkWindow* shown = present_location_properties(
        w, properties_request_for(uri_of(here_ / "Shared"), "Shared", true), PropertiesTab::General);
    // Restored as soon as the window is made and before the first assertion, since a failed ASSERT
    // leaves the test at once and would leave the changed environment to the tests after it.
    g_setenv("PATH", path.c_str(), TRUE);
    g_unsetenv("FLATPAK_ID");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(PropertiesWindow::page_named(shown, "sharing") != nullptr, c.sharing);
    gtk_window_destroy(shown);
  }

  g_action_group_activate_action(G_ACTION_GROUP(window_), "file-name-extensions", nullptr);
  GtkWindow* shown = present_location_properties(
      w, properties_request_for(uri_of(here_ / "draft.txt"), "draft.txt", false), PropertiesTab::General);
  ASSERT_TRUE(wait_until([&] { return name_entry_of(shown) != nullptr; }));
  // The field now holds the whole "draft.txt", where with extensions hidden it would hold "draft".
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(name_entry_of(shown))), "draft.txt");
  gtk_window_destroy(shown);

  // No file of this name was created, so reading its metadata fails and the Security page has to
  // show its note.
  GtkWindow* missing = present_location_properties(
      w, properties_request_for(uri_of(here_ / "gone.txt"), "gone.txt", false), PropertiesTab::Security);
  GtkWidget* security = PropertiesWindow::page_named(missing, "security");
  ASSERT_NE(security, nullptr);
  GtkWidget* note = nullptr;
  ASSERT_TRUE(wait_until([&] { return (note = label_with_text(security, "Metadata could not be read.")) != nullptr; }));
  EXPECT_TRUE(gtk_widget_has_css_class(note, "quiet"));
  gtk_window_destroy(missing);
}

// Typed into the name field and applied with the real keyboard: the Previous
// Versions page, already looked at, then lists the versions of the item under its new name.
TEST_F(PropertiesRename, ARenameTellsPreviousVersionsTheNewName) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(here_ / "draft.txt") << "x";
  // The snapshot holds only "fresh.txt". Under the name "draft.txt" the item has no versions, and
  // after the rename to "fresh.txt" it has one, so the list can change only if the page learned
  // the new name.
  fs::create_directories(here_ / ".snapshot" / "daily");
  std::ofstream(here_ / ".snapshot" / "daily" / "fresh.txt") << "old";
  GtkWindow* shown = present_location_properties(BrowserWindow::of(window_),
                                                 properties_request_for(uri_of(here_ / "draft.txt"), "draft.txt", false),
                                                 PropertiesTab::Versions);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(shown)));
  GtkWidget* versions = PropertiesWindow::page_named(shown, "versions");
  ASSERT_NE(versions, nullptr);
  // The page must have finished its first look before the rename; otherwise it might search for
  // the first time afterwards and find the new name without being told.
  ASSERT_TRUE(wait_until([&] {
    return testing::texts_under(versions).find("There are no previous versions available.") != std::string::npos;
  }));
  PropertiesWindow::select_tab(shown, "general");
  // A widget on a tab that is not shown is not mapped and cannot take the focus, so the switch of
  // tabs has to be finished first.
  ASSERT_TRUE(wait_until([&] { return name_entry_of(shown) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(name_entry_of(shown))); }));
  gtk_widget_grab_focus(GTK_WIDGET(name_entry_of(shown)));
  // A GtkEntry passes the focus on to the text widget inside it, so the focus may be reported on
  // the entry's first child and not on the entry.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_has_focus(GTK_WIDGET(name_entry_of(shown))) ||
                                      gtk_widget_has_focus(gtk_widget_get_first_child(GTK_WIDGET(name_entry_of(shown)))); }));
  // Selects the old name, so that the typed text replaces it instead of being added to it.
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+a"));
  ASSERT_TRUE(testing::xdotool("type --clearmodifiers fresh"));
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(name_entry_of(shown)))) == "fresh"; }));
  GtkWidget* apply = GTK_WIDGET(PropertiesWindow::buttons(shown).apply);
  // gtk_widget_is_sensitive also takes the parents into account, so it is true only if the button
  // can really be used at this moment.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_is_sensitive(apply) && gtk_widget_get_mapped(apply); }));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers alt+a"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(here_ / "fresh.txt"); }));
  ASSERT_TRUE(wait_until([&] { return uri_of(here_ / "fresh.txt") == gtk_widget_get_name(GTK_WIDGET(shown)); }));
  PropertiesWindow::select_tab(shown, "versions");
  // Reads the page widget fetched before the rename, so the page must be refilled in place and not
  // replaced by a new one.
  EXPECT_TRUE(wait_until([&] { return testing::texts_under(versions).find("fresh.txt") != std::string::npos; }))
      << testing::texts_under(versions);
  EXPECT_EQ(testing::texts_under(versions).find("There are no previous versions available."), std::string::npos);
  gtk_window_destroy(shown);
}

// Sharing is offered where Samba's `net` runs on the host; a `net` seen inside the sandbox is not it.
TEST_F(PropertiesRename, SharingOnlyWhereNetRunsOnTheHost) {
  const fs::path bin = folder_ / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "net") << "#!/bin/sh\nexit 0\n";
  fs::permissions(bin / "net", fs::perms(0755));
  const std::string path = g_getenv("PATH") ? g_getenv("PATH") : "";
  // Put in front of the old PATH, so this `net` is found before an installed one and the result
  // does not depend on the machine.
  g_setenv("PATH", (bin.string() + ":" + path).c_str(), TRUE);
  fs::create_directories(here_ / "shared");
  // The same `net` is on PATH in both passes; only FLATPAK_ID changes, so a missing tab in the
  // second pass is due to the sandbox.
  for (const bool sandboxed : {false, true}) {
    SCOPED_TRACE(sandboxed ? "sandboxed" : "on the host");
    if (sandboxed) g_setenv("FLATPAK_ID", "io.orvalend.Development", TRUE);
    GtkWindow* shown = present_location_properties(BrowserWindow::of(window_),
                                                   properties_request_for(uri_of(here_ / "shared"), "shared", true),
                                                   PropertiesTab::General);
    EXPECT_EQ(PropertiesWindow::page_named(shown, "sharing") != nullptr, !sandboxed);
    gtk_window_destroy(shown);
    g_unsetenv("FLATPAK_ID");
  }
  g_setenv("PATH", path.c_str(), TRUE);
}

// What the name field of a shown General tab gets from the real keyboard.
void type_into_name_field(GtkWindow* shown, const std::string& keys) {
  // The assertions below end only this helper when they fail; the test that called it goes on to
  // its own next check.
  GtkWidget* entry = GTK_WIDGET(name_entry_of(shown));
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(entry); }));
  gtk_widget_grab_focus(entry);
  ASSERT_TRUE(testing::pointer_to(entry, 4, 4));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+a"));
  // The keys are put between single quotes in the command, so they must not contain a single quote
  // themselves.
  ASSERT_TRUE(testing::xdotool("type --clearmodifiers '" + keys + "'"));
}

// In GTK 4 a popover is a child of the widget it is attached to, so a walk over the children finds
// it even while it is hidden.
GtkPopover* popover_under(GtkWidget* root) {
  if (GTK_IS_POPOVER(root)) return GTK_POPOVER(root);
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkPopover* found = popover_under(c)) return found;
  return nullptr;
}

// A typed name loses its trailing dots and spaces; a character no name may hold is refused with
// the balloon that lists them.
TEST_F(PropertiesRename, TheNameFieldCleansTheTypedNameAndRefusesASlash) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  fs::create_directories(here_ / "plans");
  GtkWindow* shown = present_location_properties(BrowserWindow::of(window_),
                                                 properties_request_for(uri_of(here_ / "plans"), "plans", true),
                                                 PropertiesTab::General);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(shown)));
  ASSERT_TRUE(wait_until([&] { return name_entry_of(shown) != nullptr; }));
  // Only "dr" may arrive in the field: the slash is refused at the moment it is typed, not when
  // the name is applied.
  type_into_name_field(shown, "dr/");
  GtkEntry* entry = name_entry_of(shown);
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))) == "dr"; }))
      << gtk_editable_get_text(GTK_EDITABLE(entry));
  GtkPopover* balloon = popover_under(GTK_WIDGET(entry));
  ASSERT_NE(balloon, nullptr) << "the field has its balloon";
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_visible(GTK_WIDGET(balloon)); }))
      << "the slash was refused with the balloon";
  // Goes on typing without focusing the field again, so the balloon must not have taken the
  // keyboard. The field then holds "drafts. ." as typed; the trailing dot, space and dot are
  // dropped when the name is applied, which leaves "drafts".
  ASSERT_TRUE(testing::xdotool("type --clearmodifiers 'afts. .'"));
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))) == "drafts. ."; }))
      << gtk_editable_get_text(GTK_EDITABLE(entry));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers alt+a"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(here_ / "drafts"); })) << "renamed without its trailing dots";
  EXPECT_FALSE(fs::exists(here_ / "plans"));
  ASSERT_TRUE(wait_until([&] { return uri_of(here_ / "drafts") == gtk_widget_get_name(GTK_WIDGET(shown)); }));
  gtk_window_destroy(shown);
}

// The header shows the picture chosen for the item's kind in place of the built-in icon.
TEST_F(PropertiesRename, TheHeaderShowsAChosenIconPicture) {
  const fs::path picture = folder_ / "mine.png";
  {
    // An opaque white picture: 16 by 16 pixels of 4 bytes each make 1024 bytes, and one row takes
    // 16 * 4 = 64, the stride given to the texture.
    std::vector<guchar> pixels(16 * 16 * 4, 0xff);
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
    Ref<GdkTexture> texture = adopt(gdk_memory_texture_new(16, 16, GDK_MEMORY_R8G8B8A8, bytes, 16 * 4));
    // The texture keeps its own reference to the bytes, and g_bytes_new copied the pixels, so both
    // can be let go here.
    g_bytes_unref(bytes);
    ASSERT_TRUE(gdk_texture_save_to_png(texture.get(), picture.c_str()));
  }
  // The overrides are held outside this fixture and are emptied again at the end of the test, or
  // later tests would show this picture too.
  set_file_icon_overrides({{"text", uri_of(picture)}});
  std::ofstream(here_ / "notes.txt") << "x";
  GtkWindow* shown = present_location_properties(BrowserWindow::of(window_),
                                                 properties_request_for(uri_of(here_ / "notes.txt"), "notes.txt", false),
                                                 PropertiesTab::General);
  ASSERT_TRUE(wait_until([&] { return name_entry_of(shown) != nullptr; }));
  GtkWidget* header = gtk_widget_get_parent(GTK_WIDGET(name_entry_of(shown)));
  // Looked up afresh on each call, because the header's first child may be replaced while the
  // picture loads and a kept pointer would then be stale.
  const auto first = [&] { return gtk_widget_get_first_child(header); };
  EXPECT_TRUE(wait_until([&] { return GTK_IS_IMAGE(first()) && gtk_image_get_paintable(GTK_IMAGE(first())) != nullptr; }))
      << G_OBJECT_TYPE_NAME(first());
  // The name field must come directly after the picture; an icon left between them would mean that
  // the picture was added rather than put in its place.
  EXPECT_EQ(gtk_widget_get_next_sibling(first()), GTK_WIDGET(name_entry_of(shown))) << "the picture replaced the icon";
  set_file_icon_overrides({});
  gtk_window_destroy(shown);
}

// The titles of the property groups under `root`, each a frame labelled with its title.
std::vector<std::string> group_frame_titles(GtkWidget* root) {
  // Collects the titles in the order they stand in the widget tree, a frame before the frames
  // inside it. Frames without a label are left out but still searched.
  std::vector<std::string> out;
  if (GTK_IS_FRAME(root) && gtk_widget_has_css_class(root, "properties-group") && gtk_frame_get_label(GTK_FRAME(root)))
    out.emplace_back(gtk_frame_get_label(GTK_FRAME(root)));
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    for (std::string& title : group_frame_titles(c)) out.push_back(std::move(title));
  return out;
}

// Escape is the one close key of Properties: Control+W leaves it open. Its groups are frames
// labelled with their titles.
TEST_F(PropertiesRename, EscapeAloneClosesPropertiesAndGroupsAreLabelledFrames) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  fs::create_directories(here_ / "album");
  GtkWindow* shown = present_location_properties(BrowserWindow::of(window_),
                                                 properties_request_for(uri_of(here_ / "album"), "album", true),
                                                 PropertiesTab::Customize);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(shown)));
  GtkWidget* customize = PropertiesWindow::page_named(shown, "customize");
  ASSERT_NE(customize, nullptr);
  EXPECT_TRUE(wait_until([&] { return !group_frame_titles(customize).empty(); }));
  const std::vector<std::string> titles = group_frame_titles(customize);
  EXPECT_NE(std::ranges::find(titles, "What kind of folder do you want?"), titles.end()) << titles.size();
  WeakObject<GtkWindow> weak(shown);
  ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(shown), 20, 20));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+w"));
  // The condition is never true, so this only runs the main loop until its time limit. Without it
  // the next check could pass before a close caused by Control+W had been handled.
  wait_until([] { return false; }, 500);
  ASSERT_TRUE(weak.lock()) << "Control+W closed the properties";
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(shown)));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Escape"));
  EXPECT_TRUE(wait_until([&] { return !weak.lock() || !gtk_widget_get_visible(GTK_WIDGET(shown)); }));
  if (Ref<GtkWindow> left = weak.lock()) gtk_window_destroy(left.get());
}

// Compares the label without its mnemonic underscores, so "Read-only" is found whichever letter is
// its access key. A check button can have no label, so null is ruled out before the text is read.
GtkCheckButton* check_labelled(GtkWidget* root, std::string_view label) {
  if (GTK_IS_CHECK_BUTTON(root) && gtk_check_button_get_label(GTK_CHECK_BUTTON(root)) != nullptr &&
      strip_mnemonic_underscores(gtk_check_button_get_label(GTK_CHECK_BUTTON(root))) == label)
    return GTK_CHECK_BUTTON(root);
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkCheckButton* found = check_labelled(c, label)) return found;
  return nullptr;
}

// Read-only on a file's General tab, ticked and applied with the pointer, takes the write bits
// away, and the read that follows keeps the check as the user left it.
TEST_F(PropertiesRename, ReadOnlyAppliesToTheFile) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path file = here_ / "draft.txt";
  std::ofstream(file) << "x";
  // Starts writable for owner and group. Taking the write bits 0222 away from 0664 leaves 0444: no
  // one may write and all may still read, which the two checks after Apply test apart.
  fs::permissions(file, fs::perms(0664));
  GtkWindow* shown = present_location_properties(BrowserWindow::of(window_), properties_request_for(uri_of(file), "draft.txt", false),
                                                 PropertiesTab::General);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(shown)));
  ASSERT_TRUE(wait_until([&] { return name_entry_of(shown) != nullptr; }));
  GtkCheckButton* read_only = check_labelled(PropertiesWindow::page_named(shown, "general"), "Read-only");
  ASSERT_NE(read_only, nullptr);
  EXPECT_FALSE(gtk_check_button_get_active(read_only));
  ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(read_only), true));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(shown).apply)));
  ASSERT_TRUE(testing::press(GTK_WIDGET(PropertiesWindow::buttons(shown).apply)));
  ASSERT_TRUE(wait_until([&] { return (fs::status(file).permissions() & fs::perms(0222)) == fs::perms::none; }));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms(0444), fs::perms(0444));
  // The permissions on disk can change before the window has finished applying, so the end of the
  // apply is waited for before its controls are read.
  ASSERT_TRUE(wait_until([&] { return !PropertiesWindow::applying(shown); }));
  // Handles events already pending, without blocking, so that a read of the file following the
  // apply can reach the check button. Its state is tested only after that.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(gtk_check_button_get_active(read_only));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(shown).apply)));
  gtk_window_destroy(shown);
}

// Tells a missing list from an empty one: no file gives an empty optional, an empty file an empty
// string. The test below needs this, because the list has to be removed when its last name goes.
std::optional<std::string> hidden_list_of(const fs::path& folder) {
  if (!fs::exists(folder / ".hidden")) return std::nullopt;
  std::ifstream in(folder / ".hidden");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Hidden on a local item edits the folder's list, and a rename takes its line along; the name
// itself keeps no dot.
TEST_F(PropertiesRename, HiddenListsTheNameAndARenameMovesTheLine) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(here_ / "plan.txt") << "x";
  GtkWindow* shown = properties_of("plan.txt");
  GtkCheckButton* hidden = check_labelled(PropertiesWindow::page_named(shown, "general"), "Hidden");
  ASSERT_NE(hidden, nullptr);
  ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(hidden)));
  // Presses Apply and waits until the window is done, so each step starts from a settled window. A
  // failed press returns only from this lambda, not from the test.
  const auto apply = [&] {
    ASSERT_TRUE(testing::press(GTK_WIDGET(PropertiesWindow::buttons(shown).apply)));
    EXPECT_TRUE(wait_until([&] { return !PropertiesWindow::applying(shown); }));
  };
  // Ticked with the pointer, the name typed on the keyboard, Apply pressed.
  ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(hidden), true));
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(shown).apply)));
  apply();
  // The list holds the full name on disk, with the extension the field hides, one name to a line.
  EXPECT_EQ(hidden_list_of(here_), "plan.txt\n");
  EXPECT_TRUE(fs::exists(here_ / "plan.txt"));

  ASSERT_TRUE(testing::type_into(GTK_WIDGET(name_entry_of(shown)), "plan 2"));
  apply();
  ASSERT_TRUE(wait_until([&] { return fs::exists(here_ / "plan 2.txt"); }));
  // "plan.txt" must be gone from the list as well: the whole content is compared, so a line that
  // was added instead of changed would fail.
  EXPECT_TRUE(wait_until([&] { return hidden_list_of(here_) == "plan 2.txt\n"; }));

  ASSERT_TRUE(testing::set_ticked(GTK_WIDGET(hidden), false));
  apply();
  EXPECT_EQ(hidden_list_of(here_), std::nullopt) << "the last name gone, the list goes";
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(shown).apply)));
  gtk_window_destroy(shown);
}

// A name typed with a leading dot hides the item: Hidden follows it, and nothing is left to apply
// (another OK must not take the dot away again).
TEST_F(PropertiesRename, ATypedDotNameTicksHidden) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(here_ / "draft.txt") << "x";
  GtkWindow* shown = present_location_properties(
      BrowserWindow::of(window_), properties_request_for(uri_of(here_ / "draft.txt"), "draft.txt", false),
      PropertiesTab::General);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(shown)));
  ASSERT_TRUE(wait_until([&] { return name_entry_of(shown) != nullptr; }));
  GtkCheckButton* hidden = check_labelled(PropertiesWindow::page_named(shown, "general"), "Hidden");
  ASSERT_NE(hidden, nullptr);
  type_into_name_field(shown, ".draft");
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(shown).apply)); }));
  ASSERT_TRUE(testing::press(GTK_WIDGET(PropertiesWindow::buttons(shown).apply)));
  // Waits for the file and for the end of the apply together, as Hidden and Apply are read right
  // after it.
  ASSERT_TRUE(wait_until([&] { return fs::exists(here_ / ".draft.txt") && !PropertiesWindow::applying(shown); }));
  EXPECT_TRUE(gtk_check_button_get_active(hidden));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(shown).apply)));
  gtk_window_destroy(shown);
}

TEST_F(PropertiesRename, ChangeAsksForTheDefaultAppOfTheItemShown) {
  std::ofstream(here_ / "notes.txt") << "n";
  const std::string address = uri_of(here_ / "notes.txt");
  open_properties_for_address(BrowserWindow::of(window_), address, PropertiesTab::General);
  GtkButton* change = nullptr;
  // A std::function, because the lambda calls itself. The raw label is compared, mnemonic
  // underscore included, and the loop stops once the button is found.
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (GTK_IS_BUTTON(w) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)), "_Change...") == 0) change = GTK_BUTTON(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr && change == nullptr; c = gtk_widget_get_next_sibling(c))
      walk(c);
  };
  // The window is opened by address with no pointer handed back, so it is looked for among all
  // toplevels. The returned pointer stays valid after the Ref is dropped because GTK itself holds
  // toplevels until they are destroyed; the list belongs to GTK and is not released here.
  auto toplevel = [](auto wanted) -> GtkWindow* {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      Ref<GtkWindow> shown = adopt(GTK_WINDOW(g_list_model_get_item(toplevels, i)));
      if (wanted(shown.get())) return shown.get();
    }
    return nullptr;
  };
  ASSERT_TRUE(wait_until([&] {
    GtkWindow* props = toplevel([&](GtkWindow* w) { return PropertiesWindow::of_widget(GTK_WIDGET(w)) != nullptr; });
    if (props != nullptr) walk(GTK_WIDGET(props));
    // The button may be there before it can be used, so its sensitivity is part of the wait; a
    // press on an insensitive button would do nothing.
    return change != nullptr && gtk_widget_get_sensitive(GTK_WIDGET(change));
  }));
  ASSERT_TRUE(testing::press(GTK_WIDGET(change)));
  GtkWindow* chooser = nullptr;
  ASSERT_TRUE(wait_until([&] {
    return (chooser = toplevel([](GtkWindow* w) { return TW_IS_OPEN_WITH_DIALOG(w); })) != nullptr;
  }));
  // The heading is compared with the one built from this item's address and name, so a chooser
  // opened for another item would not match.
  EXPECT_STREQ(gtk_label_get_text(open_with_dialog::parts(TW_OPEN_WITH_DIALOG(chooser)).heading),
               open_with_heading({address, "notes.txt", false}, true).c_str())
      << "the chooser sets the default for this item's type";
  gtk_window_destroy(chooser);
}

TEST_F(PropertiesRename, TheWindowIsResizableUnlessAFixedSizeIsChosen) {
  std::ofstream(here_ / "notes.txt") << "n";
  BrowserWindow& w = BrowserWindow::of(window_);
  for (const bool fixed : {false, true}) {
    PreferencesPatch patch;
    patch.fixed_properties_size = fixed;
    // The change is queued and runs later, so the lambda keeps its own copy of the patch. An error
    // from applying it is passed on as the result of the transaction.
    AppContext::of(w.context()).queue_settings_transaction([patch](Settings& s) -> SettingsResult {
      auto applied = Settings::apply_patch(s, patch);
      if (!applied) return std::unexpected(applied.error());
      return {};
    }, window_);
    // The window must have the new value before the properties are opened; otherwise they could
    // still be made with the previous setting.
    ASSERT_TRUE(wait_until([&] { return w.preferences_snapshot().fixed_properties_size == fixed; }));
    open_properties_for_address(w, uri_of(here_ / "notes.txt"), PropertiesTab::General);
    GtkWindow* shown = nullptr;
    ASSERT_TRUE(wait_until([&] {
      return (shown = w.find_child_window([](GtkWindow* child) {
                return PropertiesWindow::of_widget(GTK_WIDGET(child)) != nullptr;
              })) != nullptr;
    })) << "fixed " << fixed;
    EXPECT_EQ(gtk_window_get_resizable(shown), !fixed) << "fixed " << fixed;
    gtk_window_destroy(shown);
    // Waits until the browser window no longer counts the closed window among its children, so the
    // next pass cannot find this one and test its size again.
    ASSERT_TRUE(wait_until([&] {
      return w.find_child_window([](GtkWindow* child) { return PropertiesWindow::of_widget(GTK_WIDGET(child)) != nullptr; }) ==
             nullptr;
    }));
  }
}

TEST_F(PropertiesRename, OpenFileLocationShowsTheLinksTargetFolderInTheWindow) {
  fs::create_directories(here_ / "docs");
  std::ofstream(here_ / "docs" / "a.txt") << "a";
  // The target is relative and is resolved from the folder of the link, so "docs/a.txt" leads to
  // the "docs" folder expected at the end.
  fs::create_symlink("docs/a.txt", here_ / "notes");
  BrowserWindow& w = BrowserWindow::of(window_);
  open_properties_for_address(w, uri_of(here_ / "notes"), PropertiesTab::Shortcut);
  GtkButton* open = nullptr;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
    if (GTK_IS_BUTTON(widget) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), "Open _File Location") == 0)
      open = GTK_BUTTON(widget);
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
  };
  ASSERT_TRUE(wait_until([&] {
    // Cleared on each try, so a button found earlier, on a page that has been rebuilt since, is
    // not used again.
    open = nullptr;
    if (GtkWindow* shown = w.find_child_window([](GtkWindow* child) { return PropertiesWindow::of_widget(GTK_WIDGET(child)) != nullptr; }))
      walk(GTK_WIDGET(shown));
    return open != nullptr && gtk_widget_get_sensitive(GTK_WIDGET(open));
  }));
  ASSERT_TRUE(testing::press(GTK_WIDGET(open)));
  // The location is read from the browser window the properties were opened from: it has to go to
  // the folder itself.
  EXPECT_TRUE(wait_until([&] { return w.current_location() == uri_of(here_ / "docs"); })) << w.current_location();
}

// Properties with nothing selected are of the folder shown, named as its tab is: "Home" for the
// home folder, not the name of the user's folder.
TEST_F(PropertiesRename, PropertiesOfTheShownFolderAreNamedAsItsTab) {
  BrowserWindow& w = BrowserWindow::of(window_);
  struct Case {
    std::string folder, title;
  } cases[] = {{uri_of(g_get_home_dir()), "Home Properties"}, {uri_of(here_), "here Properties"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_EQ(w.navigate_to(c.folder), std::nullopt);
    // Waited for because the properties are made for the folder shown at that moment; asked for
    // too early, they would be those of the folder before.
    ASSERT_TRUE(wait_until([&] { return w.current_location() == c.folder; }));
    show_selection_properties(w, PropertiesTab::General);
    GtkWindow* shown = nullptr;
    ASSERT_TRUE(wait_until([&] {
      // Matches the address as well as the kind of window, so properties of another folder are not
      // taken for these.
      return (shown = w.find_child_window([&](GtkWindow* child) {
                return PropertiesWindow::of_widget(GTK_WIDGET(child)) != nullptr &&
                       c.folder == gtk_widget_get_name(GTK_WIDGET(child));
              })) != nullptr;
    }));
    EXPECT_STREQ(gtk_window_get_title(shown), c.title.c_str());
    gtk_window_destroy(shown);
  }
}

// A known folder is named as the desktop names it, whatever its path; a selected file as the
// views show it, here without its extension.
TEST_F(PropertiesRename, AKnownFolderKeepsItsDesktopNameAndAFileItsShownName) {
  BrowserWindow& w = BrowserWindow::of(window_);
  const fs::path papers = here_ / "papers";
  fs::create_directories(papers);
  std::ofstream(here_ / "report.pdf") << "%PDF-1.4";
  // The path is given with a slash at its end while the address navigated to has none, so the two
  // must be recognised as the same folder for the name "Documents" to appear.
  AppContext::of(w.context()).known_folders.push_back(KnownFolder{"Documents", papers.string() + "/", 1});
  // Finds the properties window for the address, reads its title and closes it, so each call
  // leaves nothing behind. If none appears it returns "(none)", which makes the comparison fail
  // with a readable text.
  const auto shown_title = [&](const std::string& address) -> std::string {
    GtkWindow* shown = nullptr;
    if (!wait_until([&] {
          return (shown = w.find_child_window([&](GtkWindow* child) {
                    return PropertiesWindow::of_widget(GTK_WIDGET(child)) != nullptr &&
                           address == gtk_widget_get_name(GTK_WIDGET(child));
                  })) != nullptr;
        }))
      return "(none)";
    // Copied before the window is destroyed, because the title returned by GTK belongs to the
    // window.
    std::string title = gtk_window_get_title(shown);
    gtk_window_destroy(shown);
    return title;
  };
  ASSERT_EQ(w.navigate_to(uri_of(papers)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(papers); }));
  show_selection_properties(w, PropertiesTab::General);
  EXPECT_EQ(shown_title(uri_of(papers)), "Documents Properties");

  ASSERT_EQ(w.navigate_to(uri_of(here_)), std::nullopt);
  TwFolderPane* pane = active_pane(w);
  // The folder holds two items, "papers" and "report.pdf". The selection below is by address, so
  // both must be listed first or there would be nothing to select.
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(pane).listed_address() == uri_of(here_) &&
                                      FolderPane::of(pane).item_count() == 2; }));
  // Sets the state to off outright, where activating the action without a value would switch it
  // over; the result is the same whatever the state was before.
  g_action_group_change_action_state(G_ACTION_GROUP(window_), "file-name-extensions", g_variant_new_boolean(FALSE));
  ASSERT_FALSE(w.extensions_shown());
  FolderPane::of(pane).select_uris({uri_of(here_ / "report.pdf")});
  show_selection_properties(w, PropertiesTab::General);
  EXPECT_EQ(shown_title(uri_of(here_ / "report.pdf")), "report Properties");
}

}  // namespace
}  // namespace tw
