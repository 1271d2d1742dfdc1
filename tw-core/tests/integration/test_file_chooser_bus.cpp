/*
 * Runs the file chooser service on the real session bus and checks what a caller gets back, down
 * to the exact error texts. A test describes a portal's behaviour as JSON steps; PortalRun starts
 * the service, hands the steps to a separate process, and turns the main loop until that process
 * has printed its outcomes. Meanwhile the service's request handler acts out one chosen reaction
 * of the application and records what it saw. The caller identity tests at the end need no
 * service: they check the plain functions that turn handles, application ids and process ids into
 * names. The service tests need a session bus and python3.
 */
#include "tw-core/integration/file_chooser_bus.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

namespace tw {
namespace {

// Connects on the first call and returns the same connection afterwards. The error is not asked
// for, so a failed connection shows only as null.
GDBusConnection* session_bus() {
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

// A second start of the program starts and at once stops the service; the stop may come
// while the service thread is still on its way into its loop.
TEST(FileChooserService, StartThenStopAtOnceNeverHangs) {
  ASSERT_NE(session_bus(), nullptr);
  FileChooserService service(FileChooserBackend{share(session_bus()), nullptr, nullptr});
  // Whether the stop overtakes the thread is a matter of timing, so a single round could pass by
  // luck; many rounds make a missed quit likely to show.
  for (int round = 0; round < 200; ++round) {
    auto started = service.start();
    ASSERT_TRUE(started) << started.error();
    EXPECT_TRUE(service.running());
    service.stop();  // joins the thread: hangs here if the loop missed its quit
    EXPECT_FALSE(service.running());
  }
}

// What the application does with a request it is handed.
enum class Taking { Keep, Refuse, Drop, Choose };

// Runs the stand-in portal (a separate python3-gi process) against a running service and gives
// its outcomes, one JSON object per call or close.
struct PortalRun {
  Taking taking = Taking::Keep;
  // Holding a request keeps its call open, so that a later Close has something to end. Letting go
  // of it unanswered would answer the call at once.
  std::vector<FileChooserRequest> kept;
  std::vector<std::pair<std::string, std::optional<std::string>>> seen;  // app id, folder key
  int hooks_run = 0;

  // Takes the steps as the text of a JSON array. If the service or the child cannot start, the
  // failure is recorded and a null JSON value returned, which matches no expected list of
  // outcomes.
  nlohmann::json run(const std::string& steps) {
    FileChooserBackend backend{share(session_bus()),
                               [this](FileChooserRequest request) {
                                 seen.emplace_back(request.app_id, request.folder_key);
                                 // Set before the switch, so refused, dropped and answered
                                 // requests carry the hook too; a count of 0 in those cases shows
                                 // that it did not run, not that it was absent.
                                 request.request->set_close_hook([this] { ++hooks_run; });
                                 switch (taking) {
                                   // True tells the service that the request could not be taken,
                                   // and the caller gets a Failed error. The other branches return
                                   // false, even when nothing was kept.
                                   case Taking::Refuse: return true;
                                   // The request dies with the handler's parameter, still
                                   // unanswered, and the caller is told that the dialog ended.
                                   case Taking::Drop: return false;
                                   case Taking::Choose:
                                     // Answers from inside the handler, before it returns: no
                                     // filter, one path with a space to be escaped, no choices,
                                     // and writable.
                                     answer_request(*request.request, ChooserChosen{{}, {"/tmp/a b.txt"}, {}, true});
                                     return false;
                                   case Taking::Keep: break;
                                 }
                                 kept.push_back(std::move(request));
                                 return false;
                               },
                               caller_process_name};
    FileChooserService service(std::move(backend));
    if (auto started = service.start(); !started) {
      ADD_FAILURE() << started.error();
      return {};
    }
    std::string script = std::string(TW_TEST_SOURCE_DIR) + "/portal_stand_in.py";
    GError* error = nullptr;
    // The script is given this connection's unique name, so it can address the service without the
    // service owning a well-known name.
    GSubprocess* child = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "python3", script.c_str(),
                                          g_dbus_connection_get_unique_name(session_bus()), steps.c_str(), nullptr);
    if (child == nullptr) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return {};
    }
    // Lives on this stack frame while the callback writes to it, so run() must not return before
    // done is set; the loop below sees to that.
    struct Out {
      bool done = false;
      std::string text;
    } out;
    // Read asynchronously so that the default main context keeps turning while the child runs; a
    // blocking read would hold up whatever is dispatched there.
    g_subprocess_communicate_utf8_async(
        child, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          gchar* text = nullptr;
          g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &text, nullptr, nullptr);
          o->text = text != nullptr ? text : "";
          g_free(text);
          o->done = true;
        },
        &out);
    while (!out.done) g_main_context_iteration(nullptr, TRUE);
    g_object_unref(child);
    service.stop();
    // With exceptions off, output that is not JSON gives a discarded value, so the test fails on
    // its comparison instead of throwing.
    return nlohmann::json::parse(out.text, nullptr, false);
  }
};

constexpr const char* kHandle = "/org/freedesktop/portal/desktop/request/1_7/t1";

// Gives one step as JSON text. The options are in GVariant notation, where an empty dictionary
// needs its type spelled out, hence "@a{sv} {}". The conn number picks which of the portal's
// connections acts, so that a test can change the name's owner.
std::string call(const char* method, const char* options = "@a{sv} {}", const char* app_id = "org.example.App",
                 int conn = 0) {
  return nlohmann::json{{"op", "call"}, {"conn", conn}, {"method", method}, {"handle", kHandle}, {"app_id", app_id},
                        {"title", "Pick"}, {"options", options}}
      .dump();
}
std::string op(const char* name, int conn = 0) { return nlohmann::json{{"op", name}, {"conn", conn}}.dump(); }
std::string close_step(int conn = 0) {
  return nlohmann::json{{"op", "close"}, {"conn", conn}, {"handle", kHandle}}.dump();
}
std::string wait_step(int ms) { return nlohmann::json{{"op", "wait"}, {"ms", ms}}.dump(); }

nlohmann::json error(const char* name, const char* message) { return {{"error", name}, {"message", message}}; }
nlohmann::json reply(const char* text) { return {{"reply", text}}; }

constexpr const char* kDenied = "org.freedesktop.DBus.Error.AccessDenied";
constexpr const char* kNoObject = "org.freedesktop.DBus.Error.UnknownMethod";

TEST(FileChooserService, AnswersEachCallOnceAsTheDesktopPortalSeesIt) {
  struct Case {
    const char* what;
    Taking taking;
    std::vector<std::string> steps;
    nlohmann::json outcomes;
    int hooks_run;
  };
  const nlohmann::json ended = reply("(uint32 2, @a{sv} {})");
  // The wording comes from GLib and is compared exactly, typographic quotes included; the path in
  // it has to match kHandle.
  const nlohmann::json gone = error(kNoObject, "Object does not exist at path “/org/freedesktop/portal/desktop/request/1_7/t1”");
  // Only calls and closes yield outcomes, in the order of the steps; own, release and wait yield
  // none. In the first Close case the call reports 2 (ended), the first close an empty reply, and
  // the second finds no object. The 300 ms wait lets the request reach the handler before it is
  // closed. In the ownership case connection 1 holds the name but is denied, while connection 0,
  // which opened the dialog, may still close it after giving the name up.
  const std::vector<Case> cases = {
      {"a caller that does not own the portal's name", Taking::Keep, {call("OpenFile")},
       {error(kDenied, "Only the desktop portal may open Tidewell's file dialogs.")}, 0},
      {"refused options export no request object", Taking::Keep,
       {op("own"), call("SaveFiles"), close_step()},
       {error("org.freedesktop.DBus.Error.InvalidArgs", "No files to save were named."),
        gone},
       0},
      {"Close from the portal ends the call and closes the picker", Taking::Keep,
       {op("own"), call("OpenFile"), wait_step(300), close_step(), close_step()},
       {ended, reply("()"),
        gone},
       1},
      {"only the name that opened the dialog may close it, not the name's new owner", Taking::Keep,
       {op("own"), call("OpenFile"), wait_step(300), op("release"), op("own", 1), close_step(1), close_step(0)},
       {ended, error(kDenied, "Only the desktop portal that opened this dialog may close it."), reply("()")}, 1},
      {"a request the application cannot take fails and frees its path", Taking::Refuse,
       {op("own"), call("OpenFile"), wait_step(300), close_step()},
       {error("org.freedesktop.DBus.Error.Failed", "Tidewell could not show the file dialog."),
        gone},
       0},
      {"a request dropped unanswered answers that it ended", Taking::Drop, {op("own"), call("SaveFile")}, {ended}, 0},
      {"a choice answers with local files as URIs", Taking::Choose, {op("own"), call("OpenFile")},
       {reply("(uint32 0, {'uris': <['file:///tmp/a%20b.txt']>, 'writable': <true>})")}, 0},
  };
  for (const Case& c : cases) {
    // A fresh run for each case, so that hook counts and kept requests do not carry over.
    PortalRun run;
    run.taking = c.taking;
    nlohmann::json steps = nlohmann::json::array();
    // Parsed first, so that the array holds objects rather than strings of JSON.
    for (const std::string& step : c.steps) steps.push_back(nlohmann::json::parse(step));
    EXPECT_EQ(run.run(steps.dump()), c.outcomes) << c.what;
    EXPECT_EQ(run.hooks_run, c.hooks_run) << c.what;
  }
}

TEST(FileChooserService, NamesTheCallerForRememberedFolders) {
  auto steps = [](const char* app_id) {
    nlohmann::json call_step = nlohmann::json::parse(call("OpenFile", "@a{sv} {}", app_id));
    // The fixed kHandle would point at sender :1.7, whichever connection that is, and the second
    // half of this test looks the caller up through its handle.
    call_step["handle"] = "auto";
    return nlohmann::json::array({nlohmann::json::parse(op("own")), call_step}).dump();
  };
  PortalRun named;
  named.taking = Taking::Drop;
  named.run(steps("org.example.App"));
  ASSERT_EQ(named.seen.size(), 1u);
  EXPECT_EQ(named.seen[0].second, "org.example.App");
  // Without an application id the caller is found through its handle and named by its program.
  PortalRun unnamed;
  unnamed.taking = Taking::Drop;
  unnamed.run(steps(""));
  ASSERT_EQ(unnamed.seen.size(), 1u);
  ASSERT_TRUE(unnamed.seen[0].second.has_value());
  // Only the start is compared, since python3 is often a link to a binary with a longer, versioned
  // name.
  EXPECT_TRUE(unnamed.seen[0].second->starts_with("exe:python3")) << *unnamed.seen[0].second;
}

TEST(CallerIdentity, ReadsTheSenderFromARequestHandle) {
  // The sender's part of the path has an underscore where the bus name has a dot, and lacks the
  // colon: 1_42 gives ":1.42". A part already written with a dot is refused, and so is a handle
  // with no token after the sender.
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"/org/freedesktop/portal/desktop/request/1_42/token", ":1.42"},
      {"/org/freedesktop/portal/desktop/request/1.42/token", std::nullopt},
      {"/org/freedesktop/portal/desktop/request/abc/token", std::nullopt},
      {"/org/freedesktop/portal/desktop/request/142/token", std::nullopt},
      {"/org/freedesktop/portal/desktop/request/1_42/", std::nullopt},
      {"/org/freedesktop/portal/desktop/request/1_42", std::nullopt},
      {"/org/freedesktop/portal/desktop/other/1_42/t", std::nullopt},
  };
  for (const auto& [handle, sender] : cases) EXPECT_EQ(sender_from_handle(handle), sender) << handle;
}

TEST(CallerIdentity, KeysFoldersByApplicationOrExecutable) {
  const std::string long_id(256, 'a');
  struct Case {
    std::string app_id;
    std::optional<std::string> process;
    std::optional<std::string> key;
  };
  // A usable application id wins over the process. The 256-character id is one longer than D-Bus
  // allows a name to be, so the key falls back to "exe:" and the program. Process names with
  // control characters give no key, whether a plain byte 0x01 or U+0085 in its two-byte UTF-8
  // form.
  const std::vector<Case> cases = {
      {"org.example.App", "python3", "org.example.App"},
      {"", "python3", "exe:python3"},
      {long_id, "python3", "exe:python3"},
      {"org/example", std::nullopt, std::nullopt},
      {"", "bad\x01name", std::nullopt},
      {"", "bad\xc2\x85name", std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dialog_folder_key(c.app_id, c.process), c.key) << c.app_id;
}

TEST(CallerIdentity, NamesAProcessByItsExecutableEvenWhenReplaced) {
  // A copy of a program run and then deleted reads as "name (deleted)".
  std::string dir = std::filesystem::temp_directory_path() / ("tw-exe-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string copy = dir + "/tw-sleeper";
  std::filesystem::copy_file("/bin/sleep", copy, std::filesystem::copy_options::overwrite_existing);
  GError* error = nullptr;
  GSubprocess* child = g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, &error, copy.c_str(), "30", nullptr);
  ASSERT_NE(child, nullptr) << error->message;
  // Deleted only once the child has started; the running process keeps its executable, and just
  // the path is gone.
  std::filesystem::remove_all(dir);
  std::uint32_t pid = static_cast<std::uint32_t>(std::stoul(g_subprocess_get_identifier(child)));
  EXPECT_EQ(process_name(pid), "tw-sleeper");
  g_subprocess_force_exit(child);
  // Killing does not wait. Until the child has been reaped its process id still exists, and the
  // last check could find it.
  g_subprocess_wait(child, nullptr, nullptr);
  g_object_unref(child);
  EXPECT_EQ(process_name(pid), std::nullopt);
}

}  // namespace
}  // namespace tw
