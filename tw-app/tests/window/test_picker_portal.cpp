// Other programs' Open and Save dialogs through the real desktop portal: the portal reads our
// portal definition file and its settings from a folder of its own, hands the app's calls to our
// back end, and the app gets the picker's answer in the request's Response signal.
#include <gio/gio.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/picker/picker_request.hpp"
#include "tw-app/window/picker/picker_state.hpp"
#include "tw-core/integration/file_chooser_bus.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::wait_for;

// SetUp asserts that this path is executable before it spawns it, so a machine without the portal
// fails these tests and does not skip them.
constexpr const char* kPortal = "/usr/libexec/xdg-desktop-portal";
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";

// Asks the bus daemon itself. It answers a name nobody holds with an error, so a null reply means
// no owner yet, though a call that fails or exceeds 2000 ms reads the same. That suits SetUp,
// which simply polls again.
std::optional<std::string> owner_of(GDBusConnection* connection, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  const char* owner = nullptr;
  // The & in the format lends a pointer into reply, so the owner is copied to a string before
  // reply is released.
  g_variant_get(reply, "(&s)", &owner);
  std::string out = owner;
  g_variant_unref(reply);
  return out;
}

// The Response signals the app got, by request path.
struct Responses {
  std::map<std::string, std::pair<guint32, OwnedVariant>> by_path;
};

// Each test gets a portal process of its own, so handle tokens need to differ only within one
// test. The app's side speaks over peer_, while the back end answers on the application's
// connection. The order in SetUp matters: the back end holds its name and serves calls, and the
// portal's folder is filled, before the portal starts.
class PickerThroughPortal : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    docs_ = folder_ / "docs";
    fs::create_directories(docs_);
    std::ofstream(docs_ / "a.txt") << "a";
    build();
    GDBusConnection* connection = g_application_get_dbus_connection(G_APPLICATION(app_));
    ASSERT_NE(connection, nullptr);
    // The fixture's application is not unique: the back end's name is taken here, as the
    // program's own application holds it.
    GVariant* owned = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "io.orvalend.Development", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 3000,
        nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    guint32 answer = 0;
    g_variant_get(owned, "(u)", &answer);
    g_variant_unref(owned);
    // Flag 4 in the call asks not to be queued for the name, so the useful answers are 1, now the
    // owner, and 4, already the owner. Answer 3, held by another connection, stops here: the
    // portal would hand its calls to that one.
    ASSERT_TRUE(answer == 1 || answer == 4) << "RequestName answered " << answer;
    // As the application's presenter does it: a window of its own for each request.
    FileChooserBackend backend{share(connection),
                               [this](FileChooserRequest request) {
                                 TwBrowserWindow* window = BrowserWindow::create(app_, state_->context());
                                 begin_picker(BrowserWindow::of(window), std::move(request));
                                 BrowserWindow::of(window).present_restored();
                                 return false;
                               },
                               caller_process_name};
    service_ = std::make_unique<FileChooserService>(std::move(backend));
    auto started = service_->start();
    ASSERT_TRUE(started) << started.error();

    // A failed ASSERT leaves SetUp at once and the test body does not run, but TearDown still
    // does. Whatever is set below this point may therefore be unset there.
    ASSERT_TRUE(g_file_test(kPortal, G_FILE_TEST_IS_EXECUTABLE)) << kPortal << " is missing (xdg-desktop-portal)";
    // What the switch-over writes for a portal with a folder of its own: the settings file of
    // the desktop and a link to the installed definition file.
    const fs::path portals = folder_ / "portals";
    fs::create_directories(portals);
    const fs::path definition = fs::path(g_getenv("TW_SOURCE_ROOT")) / "data" / "io.orvalend.Development.portal";
    ASSERT_TRUE(fs::is_regular_file(definition)) << definition;
    fs::create_symlink(definition, portals / "io.orvalend.Development.portal");
    // The portal looks for this file under the lower-case name of XDG_CURRENT_DESKTOP, so the
    // prefix must match the "Tidewell" set below. With default=none, only the file chooser has a
    // back end. The stream is a temporary, closed at the end of the statement, so the file is
    // complete before the portal reads it.
    std::ofstream(portals / "tidewell-portals.conf")
        << "[preferred]\ndefault=none\norg.freedesktop.impl.portal.FileChooser=io.orvalend.Development\n";

    // It inherits this test's bus and display.
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_setenv(launcher, "XDG_DESKTOP_PORTAL_DIR", portals.c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_CURRENT_DESKTOP", "Tidewell", TRUE);
    const std::string log = std::string(g_getenv("TW_TEST_TMP") ? g_getenv("TW_TEST_TMP") : g_get_tmp_dir()) +
                            "/xdg-desktop-portal.log";
    // Standard error is merged into this file by the flag below, so the log named in the failure
    // message holds all the portal prints.
    g_subprocess_launcher_set_stdout_file_path(launcher, log.c_str());
    g_subprocess_launcher_set_flags(launcher, G_SUBPROCESS_FLAGS_STDERR_MERGE);
    GError* error = nullptr;
    portal_ = g_subprocess_launcher_spawn(launcher, &error, kPortal, "--verbose", nullptr);
    g_object_unref(launcher);
    ASSERT_NE(portal_, nullptr) << error->message;
    // A spawned process is not yet a portal that can be called: the tests' calls go to the bus
    // name, so SetUp ends only after the name has an owner.
    ASSERT_TRUE(wait_for([&] { return owner_of(peer_, kPortalName).has_value(); }, 15000))
        << "the portal did not take its name; see " << log;

    // Subscribed before any request is made, and with no object path, so Responses of all requests
    // arrive here. A test need not know a request's path in advance, and a quick answer cannot
    // slip by before it is watched.
    response_watch_ = g_dbus_connection_signal_subscribe(
        peer_, kPortalName, "org.freedesktop.portal.Request", "Response", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char* path, const char*, const char*, GVariant* parameters,
            gpointer data) {
          guint32 code = 99;
          GVariant* results = nullptr;
          // The @ in the format gives results a reference of its own, which stays valid after the
          // signal's parameters are gone.
          g_variant_get(parameters, "(u@a{sv})", &code, &results);
          static_cast<Responses*>(data)->by_path[path] = {code, OwnedVariant(results)};
        },
        &responses_, nullptr);
  }
  void TearDown() override {
    // The subscription goes first because its handler writes into responses_, a member of this
    // fixture. The service and the portal follow, and the wait makes sure the portal process has
    // ended before the base fixture is torn down.
    if (response_watch_ != 0) g_dbus_connection_signal_unsubscribe(peer_, response_watch_);
    if (service_) service_->stop();
    if (portal_ != nullptr) {
      g_subprocess_send_signal(portal_, SIGTERM);
      g_subprocess_wait(portal_, nullptr, nullptr);
      g_object_unref(portal_);
    }
    WindowFixture::TearDown();
  }

  // Calls the portal as an app does; the request's path, or "" on an error.
  std::string call_portal(const char* method, const char* token, const std::function<void(GVariantBuilder&)>& extra) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    // The portal builds the last part of the request's path from this token, so two requests of
    // one test need different tokens to be told apart in by_path.
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
    extra(options);
    struct Call {
      bool done = false;
      std::string path, error;
    } call;
    // Made without blocking, since the portal passes the request on to the back end in this same
    // process, whose main loop must keep turning. The builder is used up by g_variant_new and
    // needs no clearing.
    g_dbus_connection_call(
        peer_, kPortalName, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.FileChooser", method,
        g_variant_new("(ssa{sv})", "", "Pick", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 20000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<Call*>(data);
          GError* error = nullptr;
          if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)) {
            const char* path = nullptr;
            g_variant_get(reply, "(&o)", &path);
            c->path = path;
            g_variant_unref(reply);
          } else {
            c->error = error->message;
            g_error_free(error);
          }
          c->done = true;
        },
        &call);
    EXPECT_TRUE(wait_for([&] { return call.done; }, 20000));
    // An error is recorded as a failure here and leaves the path empty. The tests assert on the
    // path, so they stop before waiting for a picker that will not come.
    EXPECT_EQ(call.error, "");
    return call.path;
  }

  // The picker window the portal's call opened, once it shows the folder it was given.
  TwBrowserWindow* picker_window() {
    // Polls the application's windows for one that has picker state, stands at docs_ and has
    // finished loading; null after 15 seconds. Nothing here tells two pickers apart, so a test
    // must have one answered before it asks for the next.
    TwBrowserWindow* found = nullptr;
    const std::string docs = uri_of(docs_);
    wait_for(
        [&] {
          for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next) {
            if (!TW_IS_BROWSER_WINDOW(l->data)) continue;
            BrowserWindow& browser = BrowserWindow::of(TW_BROWSER_WINDOW(l->data));
            if (picker_state(browser) && browser.current_location() == docs && browser.active_pane_loaded())
              found = TW_BROWSER_WINDOW(l->data);
          }
          return found != nullptr;
        },
        15000);
    return found;
  }

  // The Response the app got for the request, waited for.
  std::optional<std::pair<guint32, std::vector<std::string>>> response(const std::string& path) {
    if (!wait_for([&] { return responses_.by_path.contains(path); }, 15000)) return std::nullopt;
    const auto& [code, results] = responses_.by_path.at(path);
    std::vector<std::string> uris;
    // A Response without "uris", as for a cancelled dialog, gives an empty list and not a failure.
    if (GVariant* list = g_variant_lookup_value(results.get(), "uris", G_VARIANT_TYPE("as"))) {
      gsize n = 0;
      const char** all = g_variant_get_strv(list, &n);
      uris.assign(all, all + n);
      // Only the array is freed: the strings belong to list, and were copied into uris before list
      // is released.
      g_free(all);
      g_variant_unref(list);
    }
    return std::pair{code, uris};
  }

  // The window must come from picker_window, which has checked that its picker state exists. A
  // failed ASSERT leaves only this helper; the test goes on and then fails for want of a Response.
  static void type_and_accept(TwBrowserWindow* window, const char* name) {
    PickerState& state = *picker_state(BrowserWindow::of(window));
    ASSERT_TRUE(testing::type_into(GTK_WIDGET(state.name_field), name));
    ASSERT_TRUE(testing::press(GTK_WIDGET(state.accept_button)));
  }

  fs::path docs_;
  std::unique_ptr<FileChooserService> service_;
  GSubprocess* portal_ = nullptr;
  // GDBus gives no subscription the id 0, so 0 means that there is nothing to unsubscribe.
  guint response_watch_ = 0;
  Responses responses_;
};

TEST_F(PickerThroughPortal, AnOpenDialogAnswersTheAppWithTheChosenFileOrItsCancel) {
  const std::string folder = docs_.string();
  auto in_docs = [&](GVariantBuilder& options) {
    // The option is a plain path sent as bytes with a closing NUL, not a URI, while the answer
    // comes back as URIs.
    g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(folder.c_str()));
  };
  const std::string chosen = call_portal("OpenFile", "open1", in_docs);
  ASSERT_FALSE(chosen.empty());
  TwBrowserWindow* window = picker_window();
  ASSERT_NE(window, nullptr) << "no picker opened at " << folder;
  type_and_accept(window, "a.txt");
  auto answer = response(chosen);
  ASSERT_TRUE(answer) << "the app got no Response";
  // The portal's codes: 0 is a choice made, 1 is a dialog the person cancelled.
  EXPECT_EQ(answer->first, 0u);
  EXPECT_EQ(answer->second, std::vector<std::string>{uri_of(docs_ / "a.txt")});

  // Closed without a choice, the dialog is cancelled for the app.
  const std::string cancelled = call_portal("OpenFile", "open2", in_docs);
  ASSERT_FALSE(cancelled.empty());
  window = picker_window();
  ASSERT_NE(window, nullptr);
  gtk_window_close(GTK_WINDOW(window));
  answer = response(cancelled);
  ASSERT_TRUE(answer) << "the app got no Response";
  EXPECT_EQ(answer->first, 1u);
  EXPECT_TRUE(answer->second.empty());
}

TEST_F(PickerThroughPortal, ASaveDialogAnswersTheTypedNameAndTheAppCanCloseIt) {
  const std::string folder = docs_.string();
  auto save_in_docs = [&](GVariantBuilder& options) {
    g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(folder.c_str()));
    g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string("draft.txt"));
  };
  const std::string saved = call_portal("SaveFile", "save1", save_in_docs);
  ASSERT_FALSE(saved.empty());
  TwBrowserWindow* window = picker_window();
  ASSERT_NE(window, nullptr) << "no picker opened at " << folder;
  // The request proposed draft.txt. The answer must name notes.txt alone, so the typed name has to
  // replace the proposal and not add to it.
  type_and_accept(window, "notes.txt");
  auto answer = response(saved);
  ASSERT_TRUE(answer) << "the app got no Response";
  EXPECT_EQ(answer->first, 0u);
  EXPECT_EQ(answer->second, std::vector<std::string>{uri_of(docs_ / "notes.txt")});
  EXPECT_FALSE(fs::exists(docs_ / "notes.txt")) << "the app writes the file, not the dialog";

  // The app gives up its request: the portal closes our picker, and the app hears nothing more.
  const std::string closed = call_portal("SaveFile", "save2", save_in_docs);
  ASSERT_FALSE(closed.empty());
  window = picker_window();
  ASSERT_NE(window, nullptr);
  // A weak reference lets the test see the window go without keeping it alive itself.
  GWeakRef weak;
  g_weak_ref_init(&weak, window);
  // Not a blocking call: the portal passes the Close on to this process's main loop.
  bool close_done = false;
  // The request's path is also the object to call: an app closes its dialog through the Request
  // interface found there.
  g_dbus_connection_call(peer_, kPortalName, closed.c_str(), "org.freedesktop.portal.Request", "Close", nullptr,
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
                         +[](GObject* source, GAsyncResult* result, gpointer data) {
                           GError* error = nullptr;
                           GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                           EXPECT_NE(reply, nullptr) << error->message;
                           if (reply != nullptr) g_variant_unref(reply);
                           if (error != nullptr) g_error_free(error);
                           *static_cast<bool*>(data) = true;
                         },
                         &close_done);
  EXPECT_TRUE(wait_for([&] { return close_done; }, 15000));
  EXPECT_TRUE(wait_for(
      [&] {
        // Getting the object takes a strong reference, dropped at once so that the polling does
        // not hold the window. A picker that is hidden counts as closed, as does one already
        // destroyed.
        GObject* alive = static_cast<GObject*>(g_weak_ref_get(&weak));
        if (alive != nullptr) g_object_unref(alive);
        return alive == nullptr || !gtk_widget_get_visible(GTK_WIDGET(alive));
      },
      15000))
      << "the picker stayed open";
  g_weak_ref_clear(&weak);
  // The condition is never true, so this just lets 300 ms pass, giving an unwanted Response time
  // to arrive before its absence is checked.
  wait_for([] { return false; }, 300);
  EXPECT_FALSE(responses_.by_path.contains(closed)) << "a request the app closed is not answered";
}

// A picker is a dialog: without a size of its own saved it opens smaller than a browser window,
// and the size it is given is kept for the next one, apart from the browser windows' size.
TEST_F(PickerThroughPortal, APickerOpensAtADialogsSizeAndKeepsTheOneItIsGiven) {
  const std::string folder = docs_.string();
  auto in_docs = [&](GVariantBuilder& options) {
    g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(folder.c_str()));
  };
  const auto window_size = [](TwBrowserWindow* window) {
    int width = 0, height = 0;
    gtk_window_get_default_size(GTK_WINDOW(window), &width, &height);
    return std::pair{width, height};
  };
  AppContext& context = AppContext::of(state_->context());
  // The default size can be tested only while no dialog size is saved; a leftover one would make
  // the first picker open at that size.
  ASSERT_FALSE(context.preferences_copy().dialog_size.has_value());
  const std::string first = call_portal("OpenFile", "size1", in_docs);
  ASSERT_FALSE(first.empty());
  TwBrowserWindow* window = picker_window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window_size(window), (std::pair{980, 640}));
  // Shown at its default, it has nothing to save.
  wait_for([] { return false; }, 1200);
  EXPECT_FALSE(context.preferences_copy().dialog_size.has_value());

  // Stands in for the person resizing the picker. The save is not immediate, so the next line
  // waits for it.
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  EXPECT_TRUE(wait_for([&] { return context.preferences_copy().dialog_size == WindowSize{1000, 700, false}; }, 5000));
  EXPECT_FALSE(context.preferences_copy().window_size.has_value()) << "a picker keeps the browser windows' size";
  gtk_window_close(GTK_WINDOW(window));
  // Waits until the first request is answered, so that picker_window below looks for the second
  // picker only.
  ASSERT_TRUE(response(first));

  const std::string second = call_portal("OpenFile", "size2", in_docs);
  ASSERT_FALSE(second.empty());
  window = picker_window();
  ASSERT_NE(window, nullptr);
  // The second picker opens at the saved 1000 by 700, not at the 980 by 640 the first one had.
  EXPECT_EQ(window_size(window), (std::pair{1000, 700}));
  gtk_window_close(GTK_WINDOW(window));
  ASSERT_TRUE(response(second));
}

}  // namespace
}  // namespace tw
