// The handshake with a running instance over the session bus: stand-in instances export their
// actions under ids of their own on the test bus, on threads of their own as separate programs
// would, and the starting side decides what to do with each.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tw-app/application/running_instance.hpp"
#include "tw-app/update/launch_guard.hpp"
#include "tw-app/update/service.hpp"
#include "tw-core/archive/object_path.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;
using Kind = HandoverError::Kind;

GDBusConnection* private_bus() {
  GLibPtr<char> address{g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
  return g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// The daemon's answer is dropped, so a caller does not learn here whether it got the name. With
// flags 0 the connection queues behind the present owner.
void request_name(GDBusConnection* bus, const std::string& id, guint flags) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", id.c_str(), flags), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

// A running instance: publishes `info` in "runtime-info" (no action when none), replaces it by
// `later` after `later_after`, and on "quit" leaves the bus unless told to stay. With `queued`
// a second process waits for the name and takes it when the first leaves.
struct StandInOptions {
  std::optional<std::string> info{};
  // Takes effect only together with `info`, because without it there is no action whose state
  // could change.
  std::optional<std::string> later{};
  std::chrono::milliseconds later_after{0};
  // The quit call is still counted, but the name is kept.
  bool stays = false;
  bool queued = false;
};

// The constructor starts a thread that builds all bus objects, serves them from its own main loop
// and frees them after the loop ends; the destructor stops the loop and joins. The test thread
// reads only the two atomics meanwhile. Thread and callbacks hold `this`, so the object must stay
// at one address.
class StandIn {
 public:
  StandIn(std::string id, StandInOptions options) : id_(std::move(id)), options_(std::move(options)) {
    // Started in the body, when all members are initialised. The constructor then waits for
    // ready_, so a probe made after it finds the actions exported and the name requested.
    thread_ = std::thread([this] { run(); });
    while (!ready_) std::this_thread::yield();
  }
  ~StandIn() {
    // The loop is stopped from inside its own context. ready_ is set just before g_main_loop_run,
    // and a direct quit landing in that gap would be lost and leave join() waiting; an attached
    // source stays pending until the loop runs.
    GSource* stop = g_idle_source_new();
    g_source_set_callback(stop, +[](gpointer loop) {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_, nullptr);
    g_source_attach(stop, context_);
    g_source_unref(stop);
    // run() uses the loop and the context to its last line, so both are released only after the
    // join.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  int quit_calls() const { return quit_calls_; }

 private:
  void run() {
    // GDBus delivers calls on an exported group to the context that is the thread default at
    // export time, so this has to come before the export. Otherwise "quit" would not run on this
    // thread's loop.
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = private_bus();
    GSimpleActionGroup* actions = g_simple_action_group_new();
    GSimpleAction* info = nullptr;
    if (options_.info) {
      info = g_simple_action_new_stateful("runtime-info", nullptr, g_variant_new_string(options_.info->c_str()));
      g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(info));
    }
    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect(quit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                       auto* self = static_cast<StandIn*>(data);
                       // Counted before `stays` is looked at, so an instance that ignores the
                       // request still reports one call.
                       ++self->quit_calls_;
                       if (self->options_.stays) return;
                       // Gives up the name but keeps the connection open. If a second connection
                       // is queued, the daemon hands it the name at once.
                       GVariant* reply = g_dbus_connection_call_sync(
                           self->bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ReleaseName", g_variant_new("(s)", self->id_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           -1, nullptr, nullptr);
                       if (reply != nullptr) g_variant_unref(reply);
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(quit));
    // The quit handler releases the name through bus_, so it is set before the actions can be
    // reached.
    bus_ = bus;
    // Exported before the name is requested: whoever sees an owner for the id can already find its
    // actions.
    const guint exported = g_dbus_connection_export_action_group(bus, application_object_path(id_).c_str(),
                                                                 G_ACTION_GROUP(actions), nullptr);
    request_name(bus, id_, 4);  // do not queue
    GDBusConnection* waiting = nullptr;
    if (options_.queued) {
      // Plays the other process: a connection with its own unique name that exports no actions and
      // merely waits in the queue for the id.
      waiting = private_bus();
      request_name(waiting, id_, 0);
    }
    if (options_.later && info != nullptr) {
      later_action_ = info;
      // The time runs from here, shortly before ready_ is set. The table's 100 ms therefore falls
      // well inside the 400 ms settle_limit of context_for.
      GSource* timer = g_timeout_source_new(static_cast<guint>(options_.later_after.count()));
      g_source_set_callback(timer, +[](gpointer data) {
        auto* self = static_cast<StandIn*>(data);
        g_simple_action_set_state(self->later_action_, g_variant_new_string(self->options_.later->c_str()));
        return G_SOURCE_REMOVE;
      }, this, nullptr);
      g_source_attach(timer, context_);
      g_source_unref(timer);
    }
    ready_ = true;
    g_main_loop_run(loop_);
    g_dbus_connection_unexport_action_group(bus, exported);
    // Closing a connection makes the daemon drop the names it still owns, so nothing stays behind
    // under this id.
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    if (waiting != nullptr) {
      g_dbus_connection_close_sync(waiting, nullptr, nullptr);
      g_object_unref(waiting);
    }
    if (info != nullptr) g_object_unref(info);
    g_object_unref(quit);
    g_object_unref(actions);
    g_object_unref(bus);
    g_main_context_pop_thread_default(context_);
  }

  std::string id_;
  StandInOptions options_;
  // Must stand before loop_: members are initialised in declaration order and the loop is built on
  // this context.
  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  GDBusConnection* bus_ = nullptr;
  GSimpleAction* later_action_ = nullptr;
  std::atomic<bool> ready_ = false;
  std::atomic<int> quit_calls_ = 0;
  std::thread thread_;
};

std::string fresh_id() {
  static int counter = 0;
  return "org.tidewellprobe.Instance" + std::to_string(getpid()) + "x" + std::to_string(++counter);
}

InstanceProbeContext context_for(const std::string& id) {
  auto context = InstanceProbeContext::connect(id);
  EXPECT_TRUE(context.has_value());
  context->settle_limit = 400ms;
  context->quit_limit = 600ms;
  context->poll_interval = 20ms;
  return std::move(*context);
}

const RuntimeIdentity kOwn{"2.1.3", 1, std::string(64, 'a')};

TEST(RunningInstance, HandoverDecidesByTheRunningBuild) {
  // The stamp is made up and does not count as part of the identity, so this still equals kOwn.
  const std::string same = kOwn.to_json("1:2:3:4.000000000:5.000000000");
  // An identity whose build is not known yet. It can be completed by `later` and then match, or
  // stay empty until the wait ends.
  const std::string empty_build = RuntimeIdentity{"2.1.3", 1, ""}.to_json();
  struct Case {
    const char* name;
    std::optional<StandInOptions> instance;  // none: nothing runs
    bool force;
    // None leaves the RestartQuestion empty, as for a start that has nobody to ask; a build that
    // stays empty then ends in Declined.
    std::optional<bool> answer;  // none: no question to ask
    std::optional<Kind> error;
    // False in a row that has an answer means the handover was decided without the question, as
    // for the same build.
    bool asked;
    int quit_calls;
  };
  // `force` overrides even a match: in the forced row the instance runs the same build and is
  // still told to quit once, without a question.
  const Case cases[] = {
      {"nothing runs", std::nullopt, false, true, std::nullopt, false, 0},
      {"same build", StandInOptions{same}, false, true, std::nullopt, false, 0},
      {"build published while waiting", StandInOptions{empty_build, same, 100ms}, false, false, std::nullopt, false, 0},
      {"other protocol, not now", StandInOptions{RuntimeIdentity{"2.1.3", 2, kOwn.build}.to_json()}, false, false,
       Kind::Declined, true, 0},
      {"build stays empty, no question", StandInOptions{empty_build}, false, std::nullopt, Kind::Declined, false, 0},
      {"older release, restart agreed", StandInOptions{"legacy text"}, false, true, std::nullopt, true, 1},
      {"forced restart asks nothing", StandInOptions{same}, true, false, std::nullopt, false, 1},
      {"old instance stays", StandInOptions{.info = empty_build, .stays = true}, true, std::nullopt, Kind::StillRunning,
       false, 1},
      {"another process takes over", StandInOptions{.info = empty_build, .queued = true}, true, std::nullopt,
       Kind::Replaced, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = fresh_id();
    std::optional<StandIn> instance;
    if (c.instance) instance.emplace(id, *c.instance);
    InstanceProbeContext context = context_for(id);
    bool asked = false;
    std::optional<InstanceProbe> seen;
    RestartQuestion question;
    if (c.answer) {
      question = [&](const InstanceProbe& probe) {
        asked = true;
        // Copied, because the probe is looked at again after the handover has returned.
        seen = probe;
        return *c.answer;
      };
    }
    auto handed = hand_over_to_running_instance(context, kOwn, c.force, question);
    if (c.error) {
      ASSERT_FALSE(handed.has_value());
      EXPECT_EQ(handed.error().kind, *c.error);
    } else {
      EXPECT_TRUE(handed.has_value()) << handed.error().message();
    }
    EXPECT_EQ(asked, c.asked);
    if (instance) { EXPECT_EQ(instance->quit_calls(), c.quit_calls); }
    // "legacy text" does not parse as an identity, so the question is asked with `running` unset.
    if (seen && std::string_view(c.name).starts_with("older")) {
      EXPECT_FALSE(seen->running.has_value());
    }
  }
}

TEST(RunningInstance, StartHandsTheSameExecutableOverWithoutAsking) {
  auto own_stamp = running_executable_stamp();
  ASSERT_TRUE(own_stamp.has_value());
  // Another version, but the very file this process runs: no identity comparison.
  const std::string id = fresh_id();
  // Version and build are foreign; only the stamp matches this process, so a handover that
  // succeeds must rest on the stamp.
  StandIn same_file(id, {RuntimeIdentity{"0.0.1", 1, "b"}.to_json(own_stamp)});
  InstanceProbeContext context = context_for(id);
  bool asked = false;
  // Records the call and agrees, so a question asked by mistake would show in `asked` and could
  // also lead to a quit.
  auto question = [&](const InstanceProbe&) { return asked = true; };
  EXPECT_TRUE(start_handover(context, false, false, question).has_value());
  EXPECT_FALSE(asked);
  EXPECT_EQ(same_file.quit_calls(), 0);

  // A service start never asks: another build running is declined.
  const std::string other = fresh_id();
  StandIn other_file(other, {RuntimeIdentity{"0.0.1", 1, "b"}.to_json("1:2:3:4.000000000:5.000000000")});
  InstanceProbeContext other_context = context_for(other);
  // The third argument marks a service start. A question is supplied all the same, to show that it
  // goes unused.
  auto declined = start_handover(other_context, false, true, question);
  ASSERT_FALSE(declined.has_value());
  EXPECT_EQ(declined.error().kind, Kind::Declined);
  EXPECT_FALSE(asked);
}

TEST(RunningInstance, ProbeReadsOnlyIdentities) {
  // A full identity is read without its stamp, free text gives none, and so does an instance
  // without the action.
  const std::pair<std::optional<std::string>, std::optional<RuntimeIdentity>> cases[] = {
      {kOwn.to_json("1:2:3:4.000000000:5.000000000"), kOwn},
      {std::string("tidewell 2.1.3 exe:abc protocol:1"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [info, running] : cases) {
    const std::string id = fresh_id();
    StandIn instance(id, {info});
    InstanceProbeContext context = context_for(id);
    auto probe = probe_running_instance(context, kOwn);
    ASSERT_TRUE(probe.has_value());
    // The owner is reported in all three cases: that something runs is known apart from what it
    // is.
    EXPECT_TRUE(probe->owner.has_value());
    EXPECT_EQ(probe->running, running) << info.value_or("no action");
  }
}

TEST(RunningInstance, RuntimeInfoIsCompletedWithTheDigest) {
  // Starts with an identity whose build is empty, the state that publishing has to complete.
  GSimpleAction* action = g_simple_action_new_stateful(
      "runtime-info", nullptr, g_variant_new_string(RuntimeIdentity::without_build(Version{2, 1, 3}).to_json().c_str()));
  publish_runtime_identity(Version{2, 1, 3}, "1:2:3:4.000000000:5.000000000", action);
  for (int i = 0; i < 1000; ++i) {
    GVariant* state = g_action_get_state(G_ACTION(action));
    const bool complete = !RuntimeIdentity::from_json(g_variant_get_string(state, nullptr))->build.empty();
    g_variant_unref(state);
    if (complete) break;
    // The finished identity arrives through the default main context, so the test must run it.
    // Blocking until a source is dispatched avoids spinning.
    g_main_context_iteration(nullptr, TRUE);
  }
  GVariant* state = g_action_get_state(G_ACTION(action));
  // Copied into a string because the characters belong to the variant released next.
  const std::string text = g_variant_get_string(state, nullptr);
  g_variant_unref(state);
  g_object_unref(action);
  auto published = RuntimeIdentity::from_json(text);
  ASSERT_TRUE(published.has_value());
  // The digest must be that of the file this test runs from; the stamp checked below has to
  // survive the completion.
  EXPECT_EQ(published->build, RuntimeIdentity::of_file("/proc/self/exe", "2.1.3")->build);
  EXPECT_EQ(runtime_info_executable(text), "1:2:3:4.000000000:5.000000000");
}

TEST(RunningInstance, ExecutablePathDropsTheReplacedMark) {
  char pattern[] = "/tmp/tw-exe-XXXXXX";
  ASSERT_NE(g_mkdtemp(pattern), nullptr);
  const std::filesystem::path copy = std::filesystem::path(pattern) / "sleeper";
  // A private copy, so that the file can be removed while a process still runs it.
  std::filesystem::copy_file("/bin/sleep", copy);
  GError* error = nullptr;
  GSubprocess* child = g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, &error, copy.c_str(), "30", nullptr);
  ASSERT_NE(child, nullptr) << error->message;
  // Linux now adds " (deleted)" to the target of the child's exe link; the function has to return
  // the path without it.
  std::filesystem::remove(copy);
  const std::string link = std::string("/proc/") + g_subprocess_get_identifier(child) + "/exe";
  EXPECT_EQ(executable_path_from_link(link), copy);
  g_subprocess_force_exit(child);
  // Waits for the killed child, so that it is reaped before the test goes on.
  g_subprocess_wait(child, nullptr, nullptr);
  g_object_unref(child);
  std::filesystem::remove_all(pattern);
  // A link that cannot be read comes back as it was given.
  EXPECT_EQ(executable_path_from_link("/nonexistent/exe"), "/nonexistent/exe");
}

// The restarted program shares our standard streams and runs in a session of its own; a
// program that cannot start is named with the system's words.
TEST(RunningInstance, TheRestartedProgramRunsInASessionOfItsOwnWithOurStreams) {
  char pattern[] = "/tmp/tw-restart-XXXXXX";
  ASSERT_NE(g_mkdtemp(pattern), nullptr);
  const std::filesystem::path log = std::filesystem::path(pattern) / "facts";
  // The shell's own descriptors, read before anything is redirected for the report.
  const std::string script = "a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); c=$(readlink /proc/$$/fd/2); "
                             "read -r _ _ _ _ _ sid _ < /proc/$$/stat; [ \"$sid\" = \"$$\" ] && s=own-session; "
                             "printf '%s\\n' \"$a\" \"$b\" \"$c\" \"$s\" > '" + log.string() + ".tmp'; "
                             "mv '" + log.string() + ".tmp' '" + log.string() + "'";
  ASSERT_TRUE(spawn_restart({"/bin/sh", "-c", script}).has_value());
  // spawn_restart does not wait for the program, so the report is polled for: 100 rounds of 50 ms,
  // 5 seconds at most.
  for (int i = 0; i < 100 && !std::filesystem::exists(log); ++i) g_usleep(50'000);
  gchar* facts = nullptr;
  ASSERT_TRUE(g_file_get_contents(log.c_str(), &facts, nullptr, nullptr));
  // Reads what the test's own descriptor points to. A pipe's link text holds its inode number, so
  // equal texts mean the same pipe and not just another one.
  const auto own = [](int fd) { return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string(); };
  EXPECT_EQ(std::string(facts), own(0) + "\n" + own(1) + "\n" + own(2) + "\nown-session\n");
  g_free(facts);
  std::filesystem::remove_all(pattern);

  auto started = spawn_restart({"/nonexistent/tidewell", "--restart"});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().kind, UpdateError::Kind::Io);
  // The expected words come from system_error_for_errno, so the check follows whatever text that
  // gives for ENOENT.
  EXPECT_EQ(started.error().message(), "/nonexistent/tidewell: " + system_error_for_errno(ENOENT)->text());
}

}  // namespace
}  // namespace tw
