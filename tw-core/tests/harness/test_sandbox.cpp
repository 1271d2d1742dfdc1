// Inside the build root the unprivileged test user can make user namespaces and bubblewrap
// sandboxes, which the guarded helpers and the thumbnailer rely on.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The status is a raw wait status, not an exit code, and means something only when ran is true.
struct Outcome {
  bool ran = false;
  int status = -1;
  std::string errors;
};

Outcome run(std::vector<std::string> args) {
  std::vector<gchar*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Outcome outcome;
  gchar* err = nullptr;
  GError* error = nullptr;
  outcome.ran = g_spawn_sync(nullptr, argv.data(), nullptr,
                             static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH |
                                                      G_SPAWN_STDOUT_TO_DEV_NULL),
                             nullptr, nullptr, nullptr, &err, &outcome.status, &error);
  // A failed spawn, such as a program not found on PATH, is reported here; what the program itself
  // wrote to stderr is appended below.
  if (error != nullptr) {
    outcome.errors = error->message;
    g_error_free(error);
  }
  if (err != nullptr) {
    outcome.errors += err;
    g_free(err);
  }
  return outcome;
}

TEST(Sandbox, UserNamespaceAndBubblewrapAsTestUser) {
  // Root may create namespaces where an ordinary user may not, so a pass as root would prove
  // nothing.
  ASSERT_NE(geteuid(), 0u) << "tests must not run as root";
  // Each command ends in "true", so exit status 0 means the namespace or sandbox was set up.
  const std::vector<std::vector<std::string>> commands = {
      {"unshare", "-U", "-r", "true"},
      {"bwrap", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "true"},
      {"bwrap", "--unshare-all", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc",
       "true"},
  };
  for (const auto& command : commands) {
    const Outcome outcome = run(command);
    // The status is decoded only after a successful spawn.
    EXPECT_TRUE(outcome.ran && g_spawn_check_wait_status(outcome.status, nullptr))
        << command[0] << " " << command[1] << ": " << outcome.errors;
  }
}

}  // namespace
