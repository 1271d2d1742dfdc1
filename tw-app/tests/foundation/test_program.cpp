// The program as a user starts it.
#include <gtest/gtest.h>
#include <glib.h>

#include <cstdlib>
#include <string>

namespace {

// Runs the executable named by TW_PROGRAM with --version and compares its standard output exactly,
// final newline included.
TEST(Program, VersionPrintsProductLineAndExitsZero) {
  const char* program = std::getenv("TW_PROGRAM");
  ASSERT_NE(program, nullptr);
  const char* argv[] = {program, "--version", nullptr};
  char* out = nullptr;
  char* err = nullptr;
  int status = 0;
  GError* error = nullptr;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                           nullptr, &out, &err, &status, &error))
      << (error ? error->message : "");
  EXPECT_STREQ(out, "Tidewell 2.1.3\n");
  // The status is the raw wait status, not an exit code, so GLib has to interpret it.
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr));
  g_free(out);
  g_free(err);
}

}  // namespace
