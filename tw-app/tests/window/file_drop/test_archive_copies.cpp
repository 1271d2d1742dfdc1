// Members of an archive folder taken out as real files: the drag content that makes its copies
// once whoever asks, the copy-out of a real window on real archives, and the Copy command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/model.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/held_copy.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/archive_password.hpp"
#include "tw-app/window/file_drop/archive_copies.hpp"
#include "tw-app/window/file_drop/zip_drag_content.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-core/archive/preview.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/clipboard/clipboard_payload.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// One request for the content's data, as GDK makes it for another program or for a drop.
struct Request {
  // Collects what the provider writes and grows as needed. It belongs to the request, so the bytes
  // can still be read after the write has ended.
  Ref<GOutputStream> out = adopt(g_memory_output_stream_new_resizable());
  bool done = false;
  bool ok = false;
  GQuark domain = 0;
  int code = 0;
  std::string message;

  // Begins one asynchronous write and returns at once; the result arrives only while the main loop
  // turns. The callback gets `this`, so the request must neither move nor go out of scope before
  // `done` is set.
  void start(TwZipDragContent* content, const char* mime = "text/uri-list") {
    gdk_content_provider_write_mime_type_async(
        GDK_CONTENT_PROVIDER(content), mime, out.get(), G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* r = static_cast<Request*>(data);
          GError* error = nullptr;
          r->ok = gdk_content_provider_write_mime_type_finish(GDK_CONTENT_PROVIDER(source), result, &error);
          if (error != nullptr) {
            // The error's parts are copied into the request because the error itself is freed
            // here, while the tests compare domain, code and message later.
            r->domain = error->domain;
            r->code = error->code;
            r->message = error->message;
            g_error_free(error);
          }
          // Set on success and on failure alike: `done` says only that an answer came, and `ok`
          // says which kind.
          r->done = true;
        },
        this);
  }
  // The length comes from the count of bytes written, since the stream's buffer is not a
  // terminated string and may be larger than its content.
  std::string bytes() const {
    auto* memory = G_MEMORY_OUTPUT_STREAM(out.get());
    return {static_cast<const char*>(g_memory_output_stream_get_data(memory)), g_memory_output_stream_get_data_size(memory)};
  }
};

// A preparer that answers only when the test says so, counting its calls.
struct HeldPreparer {
  // Counts the copy-outs asked for, not the requests: the tests expect it to stay at 1 however
  // many requests one content serves.
  int calls = 0;
  // The answers still owed. Calling one delivers a result; destroying one uncalled stands for a
  // copy-out that ended without an answer.
  std::vector<std::move_only_function<void(CopyOutResult)>> pending;
  // The returned function keeps a plain pointer to this object, so the held preparer has to
  // outlive every content that may still call it. The tests declare it before the content for that
  // reason.
  std::shared_ptr<const CopiesPreparer> preparer() {
    return std::make_shared<const CopiesPreparer>([this](std::move_only_function<void(CopyOutResult)> done) {
      ++calls;
      pending.push_back(std::move(done));
    });
  }
};

// Turns the main loop until all the given requests are answered, and gives false when the wait
// runs out. Callers assert on it before reading results or letting the requests go out of scope.
bool wait_done(std::initializer_list<const Request*> requests) {
  return wait_until([&] { return std::ranges::all_of(requests, [](const Request* r) { return r->done; }); });
}

TEST(ZipDragContent, OneCopyOutServesEveryRequestOfTheDragWithTheSameAnswer) {
  struct Case {
    const char* what;
    CopyOutResult answer;
    bool ok;
    int code;
    std::string message;
  };
  // One row for each kind of answer a copy-out can give, with what a request must then report. The
  // code and message are compared only in the rows that fail.
  const Case cases[] = {
      {"copies", CopyOutResult::copies({"file:///c/a%20b.txt", "file:///c/docs"}), true, 0, ""},
      {"a failure", CopyOutResult::failed("Damaged archive."), false, G_IO_ERROR_FAILED, "Damaged archive."},
      {"cancelled", CopyOutResult::cancelled(), false, G_IO_ERROR_CANCELLED, translate("Operation cancelled.")},
  };
  for (const Case& c : cases) {
    HeldPreparer held;
    Ref<TwZipDragContent> content = adopt(zip_drag_content::create(held.preparer()));
    GdkContentFormats* formats = gdk_content_provider_ref_formats(GDK_CONTENT_PROVIDER(content.get()));
    gsize count = 0;
    // The array belongs to `formats`, which is why the formats are released only after the checks
    // on it.
    const char* const* mimes = gdk_content_formats_get_mime_types(formats, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(mimes[0], "text/uri-list");
    EXPECT_EQ(gdk_content_formats_get_gtypes(formats, nullptr), nullptr) << "no value is offered";
    gdk_content_formats_unref(formats);

    // The refused type is asked for first, while no copy-out has run, so a count of 0 afterwards
    // shows that the refusal came without calling the preparer.
    Request text;
    text.start(content.get(), "text/plain;charset=utf-8");
    ASSERT_TRUE(wait_done({&text}));
    EXPECT_EQ(text.code, G_IO_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(text.message, "Only a file list is offered.");
    EXPECT_EQ(held.calls, 0) << "a refused type extracts nothing";

    // Two drop targets ask at once: one copy-out runs for both.
    Request first, second;
    first.start(content.get());
    second.start(content.get());
    // There is no event to wait for, as both requests are meant to stay pending. Twenty turns that
    // do not block give a wrong second call, or an early answer, the chance to show itself.
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(held.calls, 1) << c.what;
    EXPECT_FALSE(first.done || second.done) << "both wait for the copies";
    // Moves the held answer out of the list and calls it, so the callback is destroyed at the end
    // of this statement instead of living on in `held`.
    std::exchange(held.pending.front(), nullptr)(c.answer);
    ASSERT_TRUE(wait_done({&first, &second})) << c.what;
    // This request starts when the answer is already known, so it can be served only from what the
    // content kept; the preparer has no second answer to give.
    Request later;
    later.start(content.get());
    ASSERT_TRUE(wait_done({&later}));
    EXPECT_EQ(held.calls, 1) << c.what << ": the answer is never made again";
    for (const Request* r : {&first, &second, &later}) {
      EXPECT_EQ(r->ok, c.ok) << c.what;
      if (c.ok) {
        // In this format each address ends with CR LF, the last one too, so two addresses give two
        // line ends.
        EXPECT_EQ(r->bytes(), "file:///c/a%20b.txt\r\nfile:///c/docs\r\n") << c.what;
      } else {
        EXPECT_EQ(r->domain, G_IO_ERROR) << c.what;
        EXPECT_EQ(r->code, c.code) << c.what;
        EXPECT_EQ(r->message, c.message) << c.what;
      }
    }
  }
}

TEST(ZipDragContent, WithoutAPreparerOrAFinishedCopyOutTheCopiesCouldNotBeMade) {
  // With no preparer at all the content can still be created, and the failure is reported to the
  // request instead.
  Ref<TwZipDragContent> bare = adopt(zip_drag_content::create(nullptr));
  Request request;
  request.start(bare.get());
  ASSERT_TRUE(wait_done({&request}));
  EXPECT_EQ(request.message, translate("The copies could not be made."));

  // A copy-out that lets go of its answer without giving one leaves nobody waiting forever.
  HeldPreparer held;
  Ref<TwZipDragContent> content = adopt(zip_drag_content::create(held.preparer()));
  Request first, second;
  first.start(content.get());
  second.start(content.get());
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  ASSERT_EQ(held.calls, 1);
  // Destroys the stored callback without calling it. Both waiting requests must be answered by
  // that alone, or the wait below runs out.
  held.pending.clear();
  ASSERT_TRUE(wait_done({&first, &second}));
  // The failure is kept like any other answer: a request made after it gets the same message, and
  // the preparer is not tried a second time.
  Request later;
  later.start(content.get());
  ASSERT_TRUE(wait_done({&later}));
  EXPECT_EQ(held.calls, 1);
  for (const Request* r : {&first, &second, &later}) {
    EXPECT_EQ(r->code, G_IO_ERROR_FAILED);
    EXPECT_EQ(r->message, translate("The copies could not be made."));
  }
}

// Gives each test a small source tree to pack, and helpers that pack it, open the archive in a
// window and take members out. The tree has three items at its top: `docs`, `other.txt` and the
// file with the accented name. That is the 3 which tests packing all of it pass to open_inside.
class ArchiveCopies : public PaneWindowTest {
 protected:
  void SetUp() override {
    PaneWindowTest::SetUp();
    here_ = folder_ / "here";
    // The nested folder lets a test see that choosing `docs` brings its whole subtree along, not
    // just its direct children.
    fs::create_directories(here_ / "src/docs/deep");
    std::ofstream(here_ / "src/docs/deep/a.txt") << "alpha";
    // The accented letter, the space and the `#` all need escaping in an address, so a step that
    // escapes too little or twice loses this file.
    std::ofstream(here_ / "src/caf\xC3\xA9 #1.txt") << "coffee";
    std::ofstream(here_ / "src/other.txt") << "other";
  }
  bool have(const char* tool) {
    GLibPtr<char> found{g_find_program_in_path(tool)};
    return found != nullptr;
  }
  // Runs the command through a real shell and is true only for a clean exit with status 0. The
  // spawn call splits its line into words but knows nothing of `cd`, `&&` or `*`, so the command
  // is quoted whole and handed to `sh -c` as one argument.
  static bool run(const std::string& command) {
    int status = -1;
    const std::string shell = "sh -c " + std::string(GLibPtr<char>{g_shell_quote(command.c_str())}.get());
    return g_spawn_command_line_sync(shell.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
  }
  // A window showing the inside of the archive, its items listed.
  TwBrowserWindow* open_inside(const fs::path& archive, guint items) {
    TwBrowserWindow* window = open();
    // The empty member path stands for the top of the archive.
    const std::string inside = collapse_slashes(ZipLocation{uri_of(archive), ""});
    EXPECT_EQ(BrowserWindow::of(window).navigate_to(inside), std::nullopt);
    // The listing arrives after navigate_to has returned. Waiting for the address and the item
    // count together keeps callers from looking up members in an old or half-filled list.
    EXPECT_TRUE(wait_until([&] { return pane(window).listed_address() == inside && pane(window).item_count() == items; },
                           10000));
    return window;
  }
  // Takes the address from the listing, so tests use the one the pane itself gives an item. A name
  // that is not listed records a failure and gives an empty address.
  std::string member_uri(TwBrowserWindow* window, const std::string& name) {
    for (guint i = 0; i < pane(window).item_count(); ++i)
      if (pane(window).entry_at(i)->name == name) return pane(window).entry_at(i)->uri;
    ADD_FAILURE() << name;
    return {};
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Turns a file address back into a path, undoing the escapes; an address that is not a local
  // file gives an empty path.
  static fs::path path_of(const std::string& uri) {
    GLibPtr<char> path{g_filename_from_uri(uri.c_str(), nullptr, nullptr)};
    return path ? fs::path(path.get()) : fs::path();
  }
  // Makes the asynchronous copy-out look like a plain call by turning the main loop until the
  // answer is in. Without an answer in 20 seconds it returns a failure with a text of its own, so
  // the caller's check on the kind prints something telling.
  CopyOutResult copy_out(BrowserWindow& w, std::vector<ArchiveMemberRef> members) {
    std::optional<CopyOutResult> got;
    prepare_drag_copies(w, std::move(members), [&](CopyOutResult result) { got = std::move(result); });
    EXPECT_TRUE(wait_until([&] { return got.has_value(); }, 20000));
    return got.value_or(CopyOutResult::failed("<no answer>"));
  }
  fs::path here_;
};

// The members of ZIP, 7z and TAR archives come out where the copies' addresses point, in the
// private copies folder, and nothing else of the archive does.
TEST_F(ArchiveCopies, ChosenMembersComeOutOfRealArchivesIntoThePrivateCopiesFolder) {
  struct Case {
    const char* tool;
    const char* name;
    const char* make;
  };
  const Case cases[] = {{"zip", "a.zip", "cd src && zip -qr ../a.zip ."},
                        {"7z", "a.7z", "cd src && 7z a -bd -bso0 ../a.7z ."},
                        {"tar", "a.tar", "cd src && tar -cf ../a.tar ./*"}};
  for (const Case& c : cases) {
    // A missing tool fails the test but not the loop, so the remaining formats are still tried.
    if (!have(c.tool)) {
      ADD_FAILURE() << c.tool << " is not installed";
      continue;
    }
    ASSERT_TRUE(run("cd '" + here_.string() + "' && " + c.make)) << c.name;
    TwBrowserWindow* window = open_inside(here_ / c.name, 3);
    BrowserWindow& w = BrowserWindow::of(window);
    // Two of the three items are chosen, the file before the folder. The checks below rely on the
    // addresses coming back in that order.
    auto members = archive_members_of({member_uri(window, "caf\xC3\xA9 #1.txt"), member_uri(window, "docs")});
    ASSERT_TRUE(members) << c.name;
    const CopyOutResult result = copy_out(w, *members);
    ASSERT_EQ(result.kind, CopyOutResult::Kind::Copies) << c.name << ": " << result.failure;
    ASSERT_EQ(result.uris.size(), 2u);
    // The accented letter becomes its two UTF-8 bytes `%C3%A9`, the space `%20` and the hash
    // `%23`.
    EXPECT_NE(result.uris[0].find("caf%C3%A9%20%231.txt"), std::string::npos) << result.uris[0];
    EXPECT_FALSE(result.uris[1].ends_with("/")) << "a folder's copy has no trailing slash";
    EXPECT_EQ(read(path_of(result.uris[0])), "coffee") << c.name;
    EXPECT_EQ(read(path_of(result.uris[1]) / "deep/a.txt"), "alpha") << c.name;
    // The copy lies in a folder of its own, one level below the copies folder and named with the
    // prefix `copy-`.
    const fs::path copy = path_of(result.uris[0]).parent_path();
    EXPECT_EQ(copy.parent_path(), fs::path(zip_copies_dir())) << c.name;
    EXPECT_TRUE(copy.filename().string().starts_with("copy-"));
    EXPECT_FALSE(fs::exists(copy / "other.txt")) << c.name << ": only the chosen members come out";
    // An exact comparison: the owner may do everything, and a single bit for group or others fails
    // it.
    EXPECT_EQ(fs::status(zip_copies_dir()).permissions(), fs::perms::owner_all);
    EXPECT_FALSE(result.note) << c.name;
    // The answer can arrive while the job still counts as running, so the window is closed only
    // once it is idle.
    ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// A window whose drag started, then closed before anybody asked, tells every request so.
TEST_F(ArchiveCopies, ARequestAfterTheDragsWindowClosedIsToldSo) {
  ASSERT_TRUE(run("cd '" + here_.string() + "/src' && zip -qr ../a.zip ."));
  TwBrowserWindow* window = open_inside(here_ / "a.zip", 3);
  auto members = archive_members_of({member_uri(window, "other.txt")});
  ASSERT_TRUE(members);
  // The content is made while the window is open, but the test holds its own reference, so it
  // outlives the window that its preparer was made for.
  Ref<TwZipDragContent> content =
      adopt(zip_drag_content::create(zip_drag_content::window_preparer(BrowserWindow::of(window), *members)));
  gtk_window_destroy(GTK_WINDOW(window));
  // Waits until the application no longer lists the window, so that the request below is surely
  // made after the close.
  ASSERT_TRUE(wait_until([&] { return gtk_application_get_windows(app_) == nullptr; }));
  Request first, later;
  first.start(content.get());
  ASSERT_TRUE(wait_done({&first}));
  later.start(content.get());
  ASSERT_TRUE(wait_done({&later}));
  for (const Request* r : {&first, &later}) EXPECT_EQ(r->message, translate("The window closed."));
}

// Links are left out of the copies and the window says how many; a busy window refuses.
TEST_F(ArchiveCopies, LeftOutLinksAreToldAndABusyWindowRefuses) {
  // The target is relative to `docs`, where there is no `other.txt`, so the link points at
  // nothing. It is packed with tar, which stores a link as a link.
  fs::create_symlink("other.txt", here_ / "src/docs/link");
  ASSERT_TRUE(run("cd '" + here_.string() + "/src' && tar -cf ../a.tar docs other.txt"));
  TwBrowserWindow* window = open_inside(here_ / "a.tar", 2);
  BrowserWindow& w = BrowserWindow::of(window);
  auto members = archive_members_of({member_uri(window, "docs")});
  ASSERT_TRUE(members);
  Ref<TwZipDragContent> content =
      adopt(zip_drag_content::create(zip_drag_content::window_preparer(w, *members)));
  Request request;
  request.start(content.get());
  ASSERT_TRUE(wait_done({&request}));
  ASSERT_TRUE(request.ok) << request.message;
  // One member was chosen, so the text up to the first line end is its whole address.
  const std::string uri = request.bytes().substr(0, request.bytes().find("\r\n"));
  EXPECT_EQ(read(path_of(uri) / "deep/a.txt"), "alpha");
  // Looks at the link itself. A plain existence check follows links, and would call this dangling
  // one absent even if it had been copied out.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path_of(uri) / "link")));
  ASSERT_TRUE(wait_until([&] { return w.last_toast() == "1 link or special file inside was left out."; })) << w.last_toast();

  // The first copy-out has to be over, so that the refusal below can come only from the held copy.
  ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
  ASSERT_TRUE(testing::start_held_copy(w, folder_ / "held"));
  // The refusal comes through the same callback as any other result, as a failure whose text can
  // be shown.
  const CopyOutResult refused = copy_out(w, *members);
  EXPECT_EQ(refused.kind, CopyOutResult::Kind::Failure);
  EXPECT_EQ(refused.failure, translate("Finish the current file operation before extracting."));
  // Lets the held copy go on, so that no blocked job is left behind when the test ends.
  ASSERT_TRUE(testing::release_held_copy(w));
}

// A member that could not be opened safely from its archive says what to do instead.
TEST_F(ArchiveCopies, AMemberThatCannotBeOpenedSafelySaysToCopyItOut) {
  std::ofstream(here_ / "src/setup.exe") << "MZ";
  // Only this file is packed, so the window lists one item and entry 0 is it.
  ASSERT_TRUE(run("cd '" + here_.string() + "/src' && zip -q ../a.zip setup.exe"));
  TwBrowserWindow* window = open_inside(here_ / "a.zip", 1);
  BrowserWindow& w = BrowserWindow::of(window);
  const std::optional<Entry> entry = pane(window).entry_at(0);
  ASSERT_TRUE(entry);
  activate_entry(w, *entry);
  EXPECT_TRUE(wait_until([&] {
    return w.last_toast() == translate("This file cannot be opened from the archive. Copy it out or use Extract all.");
  })) << w.last_toast();
}

// Copy on members puts their copies on the clipboard, unless something newer was copied while
// they were being made.
TEST_F(ArchiveCopies, CopyPutsTheCopiesOnTheClipboardUnlessItChangedMeanwhile) {
  ASSERT_TRUE(run("cd '" + here_.string() + "/src' && zip -qr ../a.zip ."));
  TwBrowserWindow* window = open_inside(here_ / "a.zip", 3);
  BrowserWindow& w = BrowserWindow::of(window);
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window));
  // Reads the clipboard back through the program's own format and returns its addresses. The list
  // is empty when this process does not own the clipboard's content, when the write does not
  // finish, or when the text does not parse, so it can be polled until the copies arrive.
  const auto copied_uris = [&]() -> std::vector<std::string> {
    GdkContentProvider* content = gdk_clipboard_get_content(clipboard);
    if (content == nullptr) return {};
    Ref<GOutputStream> out = adopt(g_memory_output_stream_new_resizable());
    bool done = false;
    gdk_content_provider_write_mime_type_async(
        content, kOwnClipboardMime, out.get(), G_PRIORITY_DEFAULT, nullptr,
        [](GObject*, GAsyncResult*, gpointer d) { *static_cast<bool*>(d) = true; }, &done);
    if (!wait_until([&] { return done; })) return {};
    auto* memory = G_MEMORY_OUTPUT_STREAM(out.get());
    const std::string json(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                           g_memory_output_stream_get_data_size(memory));
    auto payload = parse_clipboard_flavour(ClipboardFlavour::Own, json);
    return payload ? payload->uris : std::vector<std::string>{};
  };
  pane(window).select_uris({member_uri(window, "other.txt")});
  copy_selection_action(w, false);
  ASSERT_TRUE(wait_until([&] { return copied_uris().size() == 1; }, 20000)) << w.last_toast();
  const std::string copy = copied_uris().front();
  // The address lies under the private copies folder: what was copied is the extracted file, not
  // the address inside the archive.
  EXPECT_TRUE(copy.starts_with(file_uri_of_path(zip_copies_dir()))) << copy;
  EXPECT_EQ(read(path_of(copy)), "other");

  // With `true` the same call is refused for members of an archive, and only a toast tells of it.
  copy_selection_action(w, true);
  EXPECT_EQ(w.last_toast(), translate("Items in an archive are read-only. Use Copy, then Paste where you want them."));

  copy_selection_action(w, false);
  // The text is set before the main loop turns again, so it is on the clipboard before the
  // copy-out can deliver its result.
  gdk_clipboard_set_text(clipboard, "newer");
  ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }, 20000));
  // The job can end before its last callbacks have run. These turns let a late write to the
  // clipboard happen, if there is one, before the content is checked.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  ASSERT_TRUE(gdk_content_provider_get_value(gdk_clipboard_get_content(clipboard), &value, nullptr));
  // The string belongs to `value`, so it is compared before the value is cleared.
  EXPECT_STREQ(g_value_get_string(&value), "newer") << "the newer content stays";
  g_value_unset(&value);
}

// The password dialog of a copy-out, shown once the dialog's prompt says so.
TwDialog* password_dialog(const char* wanted) {
  TwDialog* found = nullptr;
  wait_until(
      [&] {
        TwDialog* dialog = testing::shown_dialog();
        // Set anew on each turn, so a dialog that has closed or changed its text since is never
        // returned.
        found = dialog != nullptr && testing::texts_under(GTK_WIDGET(dialog)).find(wanted) != std::string::npos ? dialog : nullptr;
        return found != nullptr;
      },
      20000);
  return found;
}

// Searches depth first, the root included, and gives the first password entry or null.
GtkEditable* password_entry(GtkWidget* root) {
  if (GTK_IS_PASSWORD_ENTRY(root)) return GTK_EDITABLE(root);
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkEditable* found = password_entry(c)) return found;
  return nullptr;
}

// Members of an encrypted archive come out once the password is typed into the dialog: Cancel
// ends the copy-out with nothing to show, a wrong one asks again saying so, and the one that
// worked is kept for the next copy-out.
TEST_F(ArchiveCopies, AnEncryptedArchiveAsksForThePasswordUntilTheRightOneComes) {
  ASSERT_TRUE(run("cd '" + here_.string() + "/src' && zip -q -P s3cret ../locked.zip other.txt"));
  // This encryption covers the contents and not the names, so the archive lists its item before
  // any password is given.
  TwBrowserWindow* window = open_inside(here_ / "locked.zip", 1);
  BrowserWindow& w = BrowserWindow::of(window);
  auto members = archive_members_of({member_uri(window, "other.txt")});
  ASSERT_TRUE(members);
  const std::string prompt = password_prompt_text("locked.zip");
  std::optional<CopyOutResult> got;
  prepare_drag_copies(w, *members, [&](CopyOutResult result) { got = std::move(result); });
  TwDialog* first = password_dialog(prompt.c_str());
  ASSERT_NE(first, nullptr) << w.last_toast();
  answer(first, "Cancel");
  ASSERT_TRUE(wait_until([&] { return got.has_value(); }, 20000));
  EXPECT_EQ(got->kind, CopyOutResult::Kind::Cancelled);
  // The next copy-out shows the same prompt. Unless the first dialog is gone by then,
  // password_dialog could find it again and the test would answer the wrong one.
  ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0 && testing::shown_dialog() == nullptr; }));

  got.reset();
  // Named with the prefix of real copy folders, so that a clean-up of old copies would take it for
  // one of them.
  const fs::path stale = fs::path(zip_copies_dir()) / "copy-stale";
  prepare_drag_copies(w, *members, [&](CopyOutResult result) { got = std::move(result); });
  struct Answer {
    // The first round waits for the plain prompt and types a wrong password; the second waits for
    // the text that says so and types the right one. Each wait thus proves what the answer before
    // it led to.
    const char* typed;
    const char* wanted;  // what the dialog must show first
  } answers[] = {{"wrong", prompt.c_str()}, {"s3cret", "The password is incorrect. Try again."}};
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.typed);
    TwDialog* dialog = password_dialog(a.wanted);
    ASSERT_NE(dialog, nullptr) << w.last_toast();
    ASSERT_FALSE(got) << "no answer before the password";
    // A day-old copy folder that turns up while the run waits is left to the next run: the
    // copies folder was readied once, before the first attempt.
    if (std::string(a.typed) == "wrong") {
      fs::create_directories(stale);
      // Making the folder stamps it with the present time, so it is set back 48 hours afterwards
      // to look old.
      fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(48));
    }
    GtkEditable* entry = password_entry(GTK_WIDGET(dialog));
    ASSERT_NE(entry, nullptr);
    gtk_editable_set_text(entry, a.typed);
    answer(dialog, "OK");
  }
  ASSERT_TRUE(wait_until([&] { return got.has_value(); }, 20000));
  ASSERT_EQ(got->kind, CopyOutResult::Kind::Copies) << got->failure;
  EXPECT_EQ(read(path_of(got->uris.front())), "other");
  EXPECT_EQ(remembered_archive_password(w, uri_of(here_ / "locked.zip")), "s3cret");
  ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
  EXPECT_TRUE(fs::exists(stale)) << "the attempts after a password answer ready nothing again";
  // Removed by hand, so that the next copy-out does not find it.
  fs::remove_all(stale);

  // Known now: the next copy-out asks nothing.
  const CopyOutResult again = copy_out(w, *members);
  // Were a password asked for here, nobody would type it: copy_out would run out of time and
  // report a failure instead of copies.
  ASSERT_EQ(again.kind, CopyOutResult::Kind::Copies) << again.failure;
  EXPECT_EQ(testing::shown_dialog(), nullptr);
}

// Opening a member of an encrypted archive asks for the password, then hands the application
// its private copy.
TEST_F(ArchiveCopies, OpeningAnEncryptedMemberAsksForThePasswordFirst) {
  ASSERT_TRUE(run("cd '" + here_.string() + "/src' && zip -q -P s3cret ../locked.zip other.txt"));
  TwBrowserWindow* window = open_inside(here_ / "locked.zip", 1);
  BrowserWindow& w = BrowserWindow::of(window);
  // Finds the private copy of the member in whichever preview folder holds it, or gives an empty
  // path. With the error code, a previews folder that does not exist yet counts as empty instead
  // of throwing.
  const auto staged = [] {
    std::error_code error;
    for (const auto& folder : fs::directory_iterator(archive_previews_dir(), error))
      if (fs::exists(folder.path() / "other.txt")) return folder.path() / "other.txt";
    return fs::path();
  };
  // No copy may exist beforehand, or the one found at the end could be left from something else.
  ASSERT_EQ(staged(), fs::path());
  const std::optional<Entry> entry = pane(window).entry_at(0);
  ASSERT_TRUE(entry);
  activate_entry(w, *entry);
  TwDialog* dialog = password_dialog(password_prompt_text("locked.zip").c_str());
  ASSERT_NE(dialog, nullptr) << w.last_toast();
  GtkEditable* typed = password_entry(GTK_WIDGET(dialog));
  ASSERT_NE(typed, nullptr);
  gtk_editable_set_text(typed, "s3cret");
  answer(dialog, "OK");
  // The copy is written on a worker; the password is kept once the window has it back.
  ASSERT_TRUE(wait_until([&] { return remembered_archive_password(w, uri_of(here_ / "locked.zip")).has_value(); },
                         20000))
      << w.last_toast();
  EXPECT_EQ(remembered_archive_password(w, uri_of(here_ / "locked.zip")), "s3cret");
  // The copy appears only after the password was accepted, and its content shows that it was
  // really decrypted.
  ASSERT_FALSE(staged().empty());
  EXPECT_EQ(read(staged()), "other");
}

}  // namespace
}  // namespace tw
