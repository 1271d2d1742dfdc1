// A picker window's confirmation as another program's dialog sees it: what is answered, what
// is refused with which sentence, and the question before files are replaced.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/tests/window/picker_request.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/picker/picker_request.hpp"
#include "tw-app/window/picker/picker_state.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-app/window/unmounting.hpp"
#include "tw-core/integration/file_chooser_bus.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// One picker under test: its window, the request it serves and the answers it gave. Tests act on
// the window through `browser()` and `state()` and read the outcome from `answers` and `portal`,
// which remain readable after an answer has closed the window.
struct Opened {
  Ref<TwBrowserWindow> window;
  std::shared_ptr<PortalRequest> portal;
  // Shared because the answer callback keeps its own pointer to the list. It can then write there
  // although this struct is handed from function to function.
  std::shared_ptr<std::vector<ChooserAnswer>> answers = std::make_shared<std::vector<ChooserAnswer>>();
  BrowserWindow& browser() const { return BrowserWindow::of(window.get()); }
  // Dereferences without a check, so it may be called only on a window for which `begin_picker`
  // has run.
  PickerState& state() const { return *picker_state(browser()); }
};

// Every test opens pickers on a folder holding exactly two files and one subfolder; several tests
// wait for an item count of 3, so another entry here would break them. A request goes in through
// `open`, the helpers type, click and read the dialog, and the answer lands in `Opened::answers`
// instead of going out to a caller.
class PickerChoice : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    docs_ = folder_ / "docs";
    fs::create_directories(docs_ / "sub");
    std::ofstream(docs_ / "a.txt") << "a";
    std::ofstream(docs_ / "b.txt") << "b";
    build();
  }

  // `extra` adds the method's own options to the current folder.
  Opened open(const char* method, const std::function<void(GVariantBuilder&)>& extra = {}) {
    // The usual way in: the picker starts in `docs_` and the call returns once that folder is
    // loaded.
    return open_in(docs_, method, extra, true);
  }
  // Builds a request, hands it to a new window and collects its answers. Pass false for `settle`
  // when the picker is expected to end up somewhere other than `docs_`, since the wait looks for
  // that folder only.
  Opened open_in(const fs::path& proposed, const char* method, const std::function<void(GVariantBuilder&)>& extra,
                 bool settle) {
    FileChooserRequest request = testing::unanswered_picker_request(method, proposed, extra);
    Opened opened;
    // Held: an answer closes the window.
    opened.window = Ref<TwBrowserWindow>::share(AppContext::of(state_->context()).new_window(app_, std::nullopt));
    // Taken before the request is moved into the window in the next step; afterwards there would
    // be nothing left to copy it from.
    opened.portal = request.request;
    begin_picker(opened.browser(), std::move(request));
    // Captures the shared list and not `opened`, which is a local that is returned by value.
    set_picker_answer(opened.browser(), [answers = opened.answers](const ChooserAnswer& a) { answers->push_back(a); });
    gtk_window_present(GTK_WINDOW(opened.window.get()));
    if (settle) {
      // EXPECT and not ASSERT, because ASSERT returns void and cannot be used in a function that
      // returns a value.
      EXPECT_TRUE(wait_until([&] {
        return opened.browser().current_location() == uri_of(docs_) && opened.browser().active_pane_loaded();
      }));
    }
    return opened;
  }

  // The text takes the place of what the field held: "notes" typed over the proposed "Untitled"
  // ends in notes.txt. A failed ASSERT leaves only this helper, and the test goes on after it.
  static void type(const Opened& opened, const std::string& text) {
    ASSERT_TRUE(testing::type_into(GTK_WIDGET(opened.state().name_field), text));
  }
  // Gives the toast's sentence only while it is visible, so text still held by a hidden label is
  // not taken for a message on screen.
  static std::string toast_text(BrowserWindow& browser) {
    TwToast* toast = browser.parts().toast;
    return gtk_widget_get_visible(GTK_WIDGET(toast)) ? gtk_label_get_text(Toast::of(toast).label()) : "";
  }
  // Looks at the first answer only. The result is empty without an answer and also for a cancelled
  // one, so a test that cares which it was has to look at `answers` itself.
  static std::vector<std::string> chosen_paths(const Opened& opened) {
    if (opened.answers->empty()) return {};
    const auto* chosen = std::get_if<ChooserChosen>(&opened.answers->front());
    return chosen != nullptr ? chosen->paths : std::vector<std::string>{};
  }
  // The dialog now shown inside the picker window, or null if there is none. Tests ask again each
  // time instead of keeping the pointer, since a frame goes away once it is answered.
  static TwDialogFrame* question(const Opened& opened) {
    TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(opened.window.get()));
    return layer != nullptr ? DialogLayer::of(layer).frame() : nullptr;
  }
  // Searches the direct children of the dialog's action area for a button with exactly this label
  // and gives null when there is none.
  static GtkButton* button_labelled(TwDialogFrame* frame, const char* label) {
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(DialogFrame::of(frame).actions())); child != nullptr;
         child = gtk_widget_get_next_sibling(child))
      if (GTK_IS_BUTTON(child) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(child)), label) == 0) return GTK_BUTTON(child);
    return nullptr;
  }
  // The accept button, clicked with the pointer (twice: a double click).
  static void accept(const Opened& opened, int clicks = 1) {
    ASSERT_TRUE(testing::press(GTK_WIDGET(opened.state().accept_button), std::nullopt, clicks));
  }
  // The focus may sit on the text widget inside the field, so a descendant counts as well.
  static bool name_has_focus(const Opened& opened) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(opened.window.get()));
    GtkWidget* field = GTK_WIDGET(opened.state().name_field);
    return focus != nullptr && (focus == field || gtk_widget_is_ancestor(focus, field));
  }

  fs::path docs_;
};

// What one confirmation ends in: the paths answered, a sentence, or a folder gone into.
struct Outcome {
  // Each case fills one of the three fields. The tests look at the paths first, then at the
  // sentence, and take a case with neither as going into `shown_folder`.
  std::vector<std::string> paths;
  std::string sentence;
  std::string shown_folder;
};

// Runs each typed text through the accept button. Plain names resolve against the folder shown,
// and quotes separate several names. A folder typed alone is entered, while a folder among several
// names is refused.
TEST_F(PickerChoice, AnOpenDialogTakesTypedNamesOrSaysWhyNot) {
  const std::string a = (docs_ / "a.txt").string(), b = (docs_ / "b.txt").string();
  struct Case {
    const char* typed;
    bool multiple;
    Outcome outcome;
  };
  const Case cases[] = {
      {"a.txt", false, {{a}, "", ""}},
      {"nothere.txt", false, {{}, "“nothere.txt” was not found. Check the file name and try again.", ""}},
      {"sub", false, {{}, "", "sub"}},
      {"\"a.txt\" \"b.txt\"", false, {{}, "Choose one file.", ""}},
      {"\"a.txt\" \"b.txt\"", true, {{a, b}, "", ""}},
      {"\"a.txt\" \"sub\"", true, {{}, "“sub” is a folder, not a file.", ""}},
      {"sftp://server/a.txt", false, {{}, "Choose a folder on this computer or a connected drive.", ""}},
  };
  // Each case opens its own picker, because an answer uses up the request and closes the window.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Opened opened = open("OpenFile", [&](GVariantBuilder& options) {
      g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(c.multiple));
    });
    type(opened, c.typed);
    accept(opened);
    const Outcome& want = c.outcome;
    // An answer arrives only after the main loop has run, hence the wait; the portal request must
    // then count as answered too.
    if (!want.paths.empty()) {
      ASSERT_TRUE(wait_until([&] { return !opened.answers->empty(); }));
      EXPECT_EQ(chosen_paths(opened), want.paths);
      EXPECT_TRUE(opened.portal->answered());
    } else if (!want.sentence.empty()) {
      EXPECT_TRUE(wait_until([&] { return toast_text(opened.browser()) == want.sentence; }))
          << toast_text(opened.browser());
      // A refusal leaves the request open, so the dialog goes on serving and the name can be tried
      // again.
      EXPECT_FALSE(opened.portal->answered());
      EXPECT_TRUE(name_has_focus(opened)) << "the name is ready to be corrected";
    } else {
      // Going into a folder is navigation and not an answer: typing "sub" ends with docs/sub as
      // the location and the request still open.
      EXPECT_TRUE(wait_until([&] { return opened.browser().current_location() == uri_of(docs_ / want.shown_folder); }));
      EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(opened.state().name_field)), "") << "the field is cleared";
      EXPECT_FALSE(opened.portal->answered());
    }
    gtk_window_destroy(GTK_WINDOW(opened.window.get()));
  }
}

// First the names that are decided without a question, each in a picker of its own, then one
// picker in which an existing file is declined once and accepted once.
TEST_F(PickerChoice, ASaveDialogChecksTheNameAndAsksBeforeReplacing) {
  std::ofstream(docs_ / "locked.txt") << "x";
  // Mode 0444 removes every write permission. The read-only sentence has to come in place of the
  // replace question, although the file exists.
  chmod((docs_ / "locked.txt").c_str(), 0444);
  // Every picker of this test proposes "Untitled" and has one filter for *.txt, which is where the
  // extension added to a bare name comes from.
  auto text_filter = [](GVariantBuilder& options) {
    g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string("Untitled"));
    g_variant_builder_add_parsed(&options, "{'filters', <[('Text', [(uint32 0, '*.txt')])]>}");
  };
  struct Case {
    const char* typed;
    Outcome outcome;
  };
  // "notes" gets the filter's extension and becomes notes.txt. "notes." ends in a dot, which is
  // dropped, and no extension is added. In "missing/notes.txt" the folder part is checked, and the
  // slash in "gone/" makes the whole name a folder. "sub" exists as a folder and is entered.
  const Case cases[] = {
      {"notes", {{(docs_ / "notes.txt").string()}, "", ""}},
      {"notes.", {{(docs_ / "notes").string()}, "", ""}},
      {"missing/notes.txt", {{}, "The folder “" + (docs_ / "missing").string() + "” does not exist.", ""}},
      {"gone/", {{}, "The folder “" + (docs_ / "gone").string() + "” does not exist.", ""}},
      {"locked.txt", {{}, "“locked.txt” is set to read-only. Try again with a different file name.", ""}},
      {"sub", {{}, "", "sub"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Opened opened = open("SaveFile", text_filter);
    type(opened, c.typed);
    accept(opened);
    const Outcome& want = c.outcome;
    if (!want.paths.empty()) {
      ASSERT_TRUE(wait_until([&] { return !opened.answers->empty(); }));
      EXPECT_EQ(chosen_paths(opened), want.paths);
    } else if (!want.sentence.empty()) {
      EXPECT_TRUE(wait_until([&] { return toast_text(opened.browser()) == want.sentence; }))
          << toast_text(opened.browser());
      EXPECT_FALSE(opened.portal->answered());
    } else {
      EXPECT_TRUE(wait_until([&] { return opened.browser().current_location() == uri_of(docs_ / want.shown_folder); }));
    }
    gtk_window_destroy(GTK_WINDOW(opened.window.get()));
  }

  // An existing file: "No" keeps the dialog serving, "Yes" answers the file.
  Opened opened = open("SaveFile", text_filter);
  type(opened, "a.txt");
  accept(opened);
  ASSERT_TRUE(wait_until([&] { return question(opened) != nullptr; }));
  EXPECT_NE(std::string(gtk_label_get_text(DialogFrame::of(question(opened)).message_label())).find("a.txt already exists."),
            std::string::npos);
  // Declining goes first, because the second half needs the same dialog to be still usable.
  GtkButton* no = button_labelled(question(opened), "No");
  ASSERT_NE(no, nullptr);
  EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(no))) << "the safe answer has the focus";
  ASSERT_TRUE(testing::press(GTK_WIDGET(no)));
  // The question has to be gone before the checks that follow, since the focus returns to the name
  // field only after it.
  ASSERT_TRUE(wait_until([&] { return question(opened) == nullptr; }));
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_sensitive(GTK_WIDGET(opened.state().accept_button)); }))
      << "the accept button is usable again";
  EXPECT_TRUE(opened.answers->empty());
  EXPECT_TRUE(name_has_focus(opened)) << "the name is there to be corrected";
  int start = -1, end = -1;
  EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(opened.state().name_field), &start, &end));
  // The stem of "a.txt" is one character long, so the selection runs from 0 to 1 and typing
  // replaces the "a" while ".txt" stays.
  EXPECT_EQ(std::pair(start, end), std::pair(0, 1)) << "the stem of a.txt is selected";
  // The name has not changed, so accepting it once more has to ask once more: the earlier "No"
  // settles nothing for later.
  accept(opened);
  ASSERT_TRUE(wait_until([&] { return question(opened) != nullptr; }));
  ASSERT_TRUE(testing::press(GTK_WIDGET(button_labelled(question(opened), "Yes"))));
  ASSERT_TRUE(wait_until([&] { return !opened.answers->empty(); }));
  EXPECT_EQ(chosen_paths(opened), std::vector<std::string>{(docs_ / "a.txt").string()});
}

// Such a name has to be stopped at both ways in, the insensitive button and Enter in the field,
// and the request has to stay open after both.
TEST_F(PickerChoice, ASaveNameOfWhiteSpaceOnlyNamesNoFile) {
#ifdef GDK_WINDOWING_WAYLAND
  // Asked at run time, because a GTK built with Wayland support can still be running on an X
  // display.
  if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()))
    GTEST_SKIP() << "xdotool types through the X server; the Wayland display takes no such keys";
#endif
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // The no-break and ideographic spaces are white space as much as the plain one. They are typed
  // as a person without such a key types them, through the field's Unicode entry (Ctrl+Shift+U,
  // the code, Space): xdotool's own remapped keys for them are not reliably seen by the field.
  const struct {
    const char* shown;
    // The hexadecimal digits of the character's code, pressed one at a time: a, 0 for U+00A0 and
    // 3, 0, 0, 0 for U+3000.
    std::vector<const char*> keys;  // none: typed as it is
  } names[] = {{"  ", {}}, {"\u00a0", {"a", "0"}}, {"\u3000", {"3", "0", "0", "0"}}};
  for (const auto& name : names) {
    SCOPED_TRACE(name.shown);
    Opened opened = open("SaveFile");
    if (name.keys.empty()) {
      type(opened, name.shown);
    } else {
      // Typing nothing empties the field, so that the character entered next is its whole text.
      type(opened, "");
      ASSERT_TRUE(testing::press_keys("ctrl+shift+u"));
      for (const char* key : name.keys) ASSERT_TRUE(testing::press_keys(key));
      ASSERT_TRUE(testing::press_keys("space"));
      // The character appears only when the closing Space has been handled, so the text is polled.
      // The std::string on the right makes this a comparison of contents; two C strings would
      // compare as pointers.
      ASSERT_TRUE(wait_until([&] { return gtk_editable_get_text(GTK_EDITABLE(opened.state().name_field)) == std::string(name.shown); }, 3000))
          << gtk_editable_get_text(GTK_EDITABLE(opened.state().name_field));
    }
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(opened.state().accept_button)));
    // Enter in the field asks for the same acceptance as the button.
    ASSERT_TRUE(testing::press_keys("Return"));
    // The result is ignored on purpose: this gives a wrong answer up to 1.5 seconds to arrive
    // before the next lines say there was none.
    testing::wait_for([&] { return !opened.answers->empty(); }, 1500);
    EXPECT_TRUE(opened.answers->empty());
    EXPECT_FALSE(opened.portal->answered());
    gtk_window_destroy(GTK_WINDOW(opened.window.get()));
  }
}

// For several files the picker chooses only a folder, and the names come with the request. The
// answer is that folder in both halves; existing names decide only whether a question comes first.
TEST_F(PickerChoice, SavingSeveralFilesAsksOnceForTheNamesThatExist) {
  // Returns the function that adds the "files" option. The names are captured by copy, because
  // that function runs after this one has returned.
  auto files = [](std::vector<const char*> names) {
    return [names](GVariantBuilder& options) {
      // The option is an array of byte strings and not of text, as file names on Linux need not be
      // valid UTF-8.
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("aay"));
      for (const char* name : names) g_variant_builder_add(&list, "@ay", g_variant_new_bytestring(name));
      g_variant_builder_add(&options, "{sv}", "files", g_variant_builder_end(&list));
    };
  };
  Opened fresh = open("SaveFiles", files({"x.txt", "y.txt"}));
  accept(fresh);
  ASSERT_TRUE(wait_until([&] { return !fresh.answers->empty(); }));
  EXPECT_EQ(chosen_paths(fresh), std::vector<std::string>{docs_.string()}) << "none exists: the folder at once";

  // "a.txt" and "b.txt" exist and "c.txt" does not, so the question has to speak of 2 files out of
  // the 3.
  Opened clashing = open("SaveFiles", files({"a.txt", "c.txt", "b.txt"}));
  accept(clashing);
  ASSERT_TRUE(wait_until([&] { return question(clashing) != nullptr; }));
  EXPECT_STREQ(gtk_label_get_text(DialogFrame::of(question(clashing)).message_label()),
               "2 files already exist in this folder. Replace them?");
  GtkButton* replace = button_labelled(question(clashing), "Replace");
  ASSERT_NE(replace, nullptr);
  // Here the accepting button has the focus, unlike the question for a single file, where it is
  // "No".
  EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(replace)));
  ASSERT_TRUE(testing::press(GTK_WIDGET(replace)));
  ASSERT_TRUE(wait_until([&] { return !clashing.answers->empty(); }));
  EXPECT_EQ(chosen_paths(clashing), std::vector<std::string>{docs_.string()});
}

// Covers the two plain ends of a request: a folder answered by the accept button, and a cancel
// that comes from closing the window.
TEST_F(PickerChoice, AFolderPickerAnswersWhereItIsAndClosingCancels) {
  Opened folders = open("OpenFile", [](GVariantBuilder& options) {
    g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(TRUE));
  });
  EXPECT_EQ(folders.state().name_field, nullptr) << "a folder picker has no name field";
  // A double click: one acceptance, one answer.
  accept(folders, 2);
  ASSERT_TRUE(wait_until([&] { return !folders.answers->empty(); }));
  EXPECT_EQ(chosen_paths(folders), std::vector<std::string>{docs_.string()});
  // The second click may arrive when the first has already answered. It must not add another entry
  // to the list.
  EXPECT_EQ(folders.answers->size(), 1u);

  Opened closed = open("OpenFile");
  // `gtk_window_close` asks the window to close, as its title bar button does, whereas
  // `gtk_window_destroy` skips that request. The cancel is expected at once, so no wait follows.
  gtk_window_close(GTK_WINDOW(closed.window.get()));
  ASSERT_EQ(closed.answers->size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ChooserCancelled>(closed.answers->front()));
  EXPECT_TRUE(closed.portal->answered());
}

// A closed window answers no action from the bus: on Wayland GTK leaves the window's actions
// exported, and one reached there would run on a window already torn down.
TEST_F(PickerChoice, AClosedPickerRunsNoActionFromTheBus) {
  Opened opened = open("OpenFile");
  // The object path is read while the window is open and kept as a string, so the second call can
  // be sent to the same address after the window has closed.
  const std::string path = path_of(opened.window.get());
  // The unique name addresses this very connection, whatever well-known name the application has
  // or lacks.
  const std::string app_name = g_dbus_connection_get_unique_name(g_application_get_dbus_connection(G_APPLICATION(app_)));
  // Sends the "hidden" action from the fixture's second connection, as another program would, and
  // returns when the call is finished. An error reply counts as finished too, because a closed
  // window may refuse the call or no longer be there to take it.
  const auto toggle_hidden = [&] {
    bool done = false;
    // The call is asynchronous because the window that has to serve it lives in this process: a
    // blocking call would hold up the main loop that handles the action.
    g_dbus_connection_call(
        peer_, app_name.c_str(), path.c_str(), "org.gtk.Actions", "Activate",
        g_variant_new("(sava{sv})", "hidden", nullptr, nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          if (reply != nullptr) g_variant_unref(reply);
          *static_cast<bool*>(data) = true;
        },
        &done);
    EXPECT_TRUE(wait_until([&] { return done; }));
  };
  // Reads the state from the window object and not over the bus, so it still works after closing;
  // the test holds a reference to the window. The returned variant belongs to the caller and is
  // released here.
  const auto hidden_shown = [&] {
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(opened.window.get()), "hidden");
    const bool on = state != nullptr && g_variant_get_boolean(state);
    if (state != nullptr) g_variant_unref(state);
    return on;
  };
  const bool before = hidden_shown();
  toggle_hidden();
  // This first toggle proves that the address, the action name and the arguments are right.
  // Without it the later check would also pass if the call never reached anything.
  ASSERT_TRUE(wait_until([&] { return hidden_shown() != before; })) << "an open window takes the action";
  gtk_window_close(GTK_WINDOW(opened.window.get()));
  ASSERT_EQ(opened.answers->size(), 1u);
  toggle_hidden();
  // Nothing is expected to happen, so there is no state to wait for; this leaves time for a late
  // effect.
  wait_until([] { return false; }, 200);
  // The first toggle left the state at the opposite of `before`. A second one that got through
  // would have brought it back.
  EXPECT_EQ(hidden_shown(), !before) << "a closed window ran an action asked over the bus";
}

// Tries a proposed path that does not exist and one that is a file. Neither can be shown, so the
// picker has to end in some other folder that does exist.
TEST_F(PickerChoice, APickerStartsInTheFirstProposedPlaceThatIsAFolder) {
  for (const fs::path& proposed : {folder_ / "missing", docs_ / "a.txt"}) {
    SCOPED_TRACE(proposed.string());
    // Does not wait for `docs_`, as the place the picker falls back to depends on the machine.
    Opened opened = open_in(proposed, "OpenFile", {}, false);
    // The standard folders come next, the home folder last.
    EXPECT_TRUE(wait_until([&] {
      const std::string shown = opened.browser().current_location();
      // Gives null for an address that has no local path, also while no location is set yet. Such
      // an address is not accepted as a folder, and `g_free` takes null.
      gchar* path = g_filename_from_uri(shown.c_str(), nullptr, nullptr);
      const bool folder = path != nullptr && fs::is_directory(path);
      g_free(path);
      return folder && shown != uri_of(proposed);
    })) << opened.browser().current_location();
    gtk_window_destroy(GTK_WINDOW(opened.window.get()));
  }
}

TEST_F(PickerChoice, APickerShowsItsTitleInPlaceOfTabsAndLeadsNowhereElse) {
  Opened opened = open("SaveFile", [](GVariantBuilder& options) {
    g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string("Report.final.pdf"));
  });
  const BrowserWindowParts& parts = opened.browser().parts();
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(parts.tab_strip)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(parts.new_tab_button)));
  // The actions that would lead out of the dialog still exist but are disabled, so the lookup has
  // to find each of them before its state is checked.
  for (const char* name : {"new-tab", "open-window", "settings", "split-view", "full-screen", "move-tab-to-new-window"}) {
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(opened.window.get()), name);
    ASSERT_NE(action, nullptr) << name;
    EXPECT_FALSE(g_action_get_enabled(action)) << name;
  }
  // The name's stem is selected, ready to be typed over.
  int first = 0, last = 0;
  ASSERT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(opened.state().name_field), &first, &last));
  // The selection is counted in characters and `substr` in bytes; for this plain ASCII name the
  // two are the same.
  const std::string shown = gtk_editable_get_text(GTK_EDITABLE(opened.state().name_field));
  EXPECT_EQ(first, 0);
  // Only the last extension is split off: of "Report.final.pdf" the first 12 characters are
  // selected, "Report.final". When the picker hides the suffix, the field holds the stem alone and
  // all of it is selected.
  EXPECT_EQ(shown.substr(0, std::size_t(last)), opened.state().hidden_suffix ? shown : "Report.final");
}

// Keys typed into the name field edit the name; they never act on the selected files.
TEST_F(PickerChoice, KeysInTheNameFieldNeverReachTheSelectedFiles) {
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()))
    GTEST_SKIP() << "xdotool types through the X server; the Wayland display takes no such keys";
#endif
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  Opened opened = open("SaveFile", [](GVariantBuilder& options) {
    g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string("new.txt"));
  });
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(opened.window.get())); }));
  // xdotool sends the keys to whichever window has the focus, so the picker must be active before
  // the first one.
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(opened.window.get())); }));
  FolderPane& pane = FolderPane::of(active_pane(opened.browser()));
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 3; }));
  // Gives the file keys something to act on. With no file selected, Delete would do no harm even
  // if it reached the list, and the test would prove nothing.
  pane.select_uris({uri_of(docs_ / "a.txt")});
  GtkWidget* field = GTK_WIDGET(opened.state().name_field);
  ASSERT_TRUE(gtk_widget_grab_focus(field));
  // An end of -1 means the end of the text, so Delete below removes the whole name.
  gtk_editable_select_region(GTK_EDITABLE(field), 0, -1);
  for (const char* key : {"Delete", "ctrl+z", "ctrl+v", "ctrl+x"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(testing::xdotool(std::string("key --clearmodifiers ") + key));
    // Runs up to 100 rounds of the main loop without blocking, enough for the key and what it sets
    // off to be handled even when nothing is pending at the end.
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(fs::exists(docs_ / "a.txt"));
    EXPECT_TRUE(name_has_focus(opened));
  }
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "") << "Delete took the selected name away";
  // The file's selection has to outlast the keys as well, not just the file.
  EXPECT_EQ(pane.selected_uris(), std::vector<std::string>{uri_of(docs_ / "a.txt")});
}

// The picker's new-folder keys make a folder while the person is in the name field, where the
// keys would otherwise stay with the text.
TEST_F(PickerChoice, TheNewFolderKeysActFromTheNameField) {
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()))
    GTEST_SKIP() << "xdotool types through the X server; the Wayland display takes no such keys";
#endif
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // Counts the folders on disk, not in the view; a true `is_directory()` adds 1. The count starts
  // at 1 because of "sub".
  const auto folders = [&] {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(docs_)) n += entry.is_directory();
    return n;
  };
  Opened opened = open("SaveFile", [](GVariantBuilder& options) {
    g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string("new.txt"));
  });
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(opened.window.get())); }));
  const std::size_t before = folders();
  // If the focus were in the file list, the keys would work there anyway and the case meant here
  // would go untested.
  ASSERT_TRUE(name_has_focus(opened)) << "a save picker starts in its name field";
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+shift+n"));
  EXPECT_TRUE(wait_until([&] { return folders() == before + 1; }));
  // The wait above ends with the first new folder. These extra rounds give a second one, from the
  // same key handled twice, the chance to appear.
  for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(folders(), before + 1) << "one key press, one folder";
}

// Whether extensions are shown at the start depends on a setting, so the expected texts are worked
// out from the state found and not assumed.
TEST_F(PickerChoice, ASaveNameFollowsTheExtensionsSwitch) {
  Opened opened = open("SaveFile", [](GVariantBuilder& options) {
    g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string("Budget.ods"));
  });
  GtkEditable* field = GTK_EDITABLE(opened.state().name_field);
  const bool hidden_at_start = !opened.browser().extensions_shown();
  EXPECT_STREQ(gtk_editable_get_text(field), hidden_at_start ? "Budget" : "Budget.ods");
  // Two switches: the first turns the setting over, the second turns it back, so the part below
  // runs in the starting state.
  for (bool hidden : {!hidden_at_start, hidden_at_start}) {
    g_action_group_activate_action(G_ACTION_GROUP(opened.window.get()), "file-name-extensions", nullptr);
    EXPECT_STREQ(gtk_editable_get_text(field), hidden ? "Budget" : "Budget.ods");
  }
  // What the field stands for is the same whichever way it shows it.
  type(opened, "Budget 2");
  accept(opened);
  ASSERT_TRUE(wait_until([&] { return !opened.answers->empty(); }));
  // With extensions hidden, the suffix kept aside is put back, and "Budget 2" is saved as "Budget
  // 2.ods". With extensions shown, the typed text is the complete name and nothing is added.
  EXPECT_EQ(chosen_paths(opened), std::vector<std::string>{(docs_ / (hidden_at_start ? "Budget 2.ods" : "Budget 2")).string()});
}

// The accept button has to follow the folder shown: usable in `docs_`, not in the trash, and
// usable again on the way back.
TEST_F(PickerChoice, AFolderPickerCannotChooseAPlaceWithoutALocalPath) {
  Opened opened = open("OpenFile", [](GVariantBuilder& options) {
    g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(TRUE));
  });
  GtkWidget* accept_button = GTK_WIDGET(opened.state().accept_button);
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_sensitive(accept_button); }));
  // An empty result means the address was taken. The move itself finishes later, so the button is
  // polled.
  ASSERT_EQ(opened.browser().navigate_to("trash:///"), std::nullopt);
  // Both conditions are waited for together, so an insensitive button without the explaining
  // tooltip does not pass.
  EXPECT_TRUE(wait_until([&] {
    return !gtk_widget_get_sensitive(accept_button) &&
           g_strcmp0(gtk_widget_get_tooltip_text(accept_button), "Choose a folder on this computer or a connected drive.") == 0;
  })) << opened.browser().current_location() << " " << gtk_widget_get_sensitive(accept_button);
  ASSERT_EQ(opened.browser().navigate_to(uri_of(docs_)), std::nullopt);
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_sensitive(accept_button); }));
}

// A picker for one item still gets a list that can hold several. Adding a second item must leave
// the newest alone selected, not the first and not both; only "multiple" keeps the two.
TEST_F(PickerChoice, APickerForOneItemKeepsTheItemJustAdded) {
  struct Case {
    const char* method;
    bool multiple;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"SaveFile", false, {"b.txt"}},
      {"OpenFile", false, {"b.txt"}},
      {"OpenFile", true, {"a.txt", "b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.multiple ? " multiple" : ""));
    Opened opened = open(c.method, [&](GVariantBuilder& options) {
      if (c.multiple) g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(TRUE));
    });
    FolderPane& pane = FolderPane::of(active_pane(opened.browser()));
    ASSERT_TRUE(wait_until([&] { return pane.item_count() == 3; }));
    // Looks the row up by name, so the test does not depend on the sort order. G_MAXUINT stands
    // for a name that is not listed.
    auto position_of = [&](const char* name) {
      for (guint at = 0; at < pane.item_count(); ++at)
        if (pane.entry_at(at)->name == name) return at;
      return G_MAXUINT;
    };
    GtkSelectionModel* selection = pane.model().selection();
    // TRUE drops the rest of the selection first, so each case starts from "a.txt" alone.
    gtk_selection_model_select_item(selection, position_of("a.txt"), TRUE);
    // As Ctrl and a click add an item.
    gtk_selection_model_select_item(selection, position_of("b.txt"), FALSE);
    std::vector<std::string> selected;
    for (const std::string& uri : pane.selected_uris()) selected.push_back(fs::path(uri).filename().string());
    // Sorted because the test is about which items are kept and not about the order they come in.
    std::ranges::sort(selected);
    EXPECT_EQ(selected, c.kept);
    gtk_window_destroy(GTK_WINDOW(opened.window.get()));
  }
}

// A filter's glob is matched whole however long it is, up to the request's limit: the listing
// shows what the name field would take.
TEST_F(PickerChoice, AFilterWithALongGlobListsTheFilesItMatches) {
  // A bracket set matches one character, and repeating the "a" 700 times adds nothing to it. The
  // glob is 706 characters long and still means "a.txt". Cut short, it would lose its closing
  // bracket and match differently.
  const std::string glob = "[" + std::string(700, 'a') + "].txt";
  Opened opened = open("OpenFile", [&](GVariantBuilder& options) {
    g_variant_builder_add_parsed(&options, ("{'filters', <[('Long', [(uint32 0, '" + glob + "')])]>}").c_str());
  });
  FolderPane& pane = FolderPane::of(active_pane(opened.browser()));
  // Two rows: the matching file, and "sub", since folders stay listed whatever the filter. "b.txt"
  // is left out.
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 2; })) << pane.item_count();
  std::vector<std::string> names;
  for (guint at = 0; at < pane.item_count(); ++at) names.push_back(pane.entry_at(at)->name);
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub"}));
  gtk_window_destroy(GTK_WINDOW(opened.window.get()));
}

// A pane emptied under the picker (its drive ejected) leaves nothing chosen: the accept button
// no longer offers the folder that was selected there.
TEST_F(PickerChoice, APaneEmptiedUnderThePickerLeavesNothingToAccept) {
  Opened opened = open("OpenFile");
  FolderPane& pane = FolderPane::of(active_pane(opened.browser()));
  ASSERT_TRUE(wait_until([&] { return pane.item_count() == 3; }));
  // Starts as "not found", so the ASSERT after the loop catches a missing folder before the index
  // is used.
  guint sub = G_MAXUINT;
  for (guint at = 0; at < pane.item_count(); ++at)
    if (pane.entry_at(at)->name == "sub") sub = at;
  ASSERT_NE(sub, G_MAXUINT);
  gtk_selection_model_select_item(pane.model().selection(), sub, TRUE);
  GtkWidget* accept_button = GTK_WIDGET(opened.state().accept_button);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_sensitive(accept_button); }));
  // The picker remembers the selection apart from the pane. This copy is what could outlive the
  // files, so it must be there first for its removal to mean anything.
  ASSERT_TRUE(opened.state().kept_selection.has_value());
  // The predicate picks the panes to empty: those that show `docs_` or anything below it.
  reset_panes_showing(opened.browser(), [&](const std::string& address) { return is_same_or_under(address, uri_of(docs_)); });
  // Everything from here is checked without a wait, so emptying the pane has to update the button
  // and the remembered selection in the same call.
  EXPECT_EQ(pane.item_count(), 0u);
  EXPECT_FALSE(gtk_widget_get_sensitive(accept_button));
  EXPECT_FALSE(opened.state().kept_selection.has_value());
  gtk_window_destroy(GTK_WINDOW(opened.window.get()));
}

}  // namespace
}  // namespace tw
