// Running the current test case again, alone, in a fresh process of the same test program: for
// a case whose subject is set once per process (a registered bundle, a shared converter), so
// that neither the order of the run nor an earlier case decides what it sees.
#pragma once

#include <gtest/gtest.h>
#include <glib.h>

#include <string>
#include <vector>

namespace tw::testing {

// True in the fresh process that run_alone_in_fresh_process started with this mark.
inline bool in_fresh_process(const char* mark) { return g_getenv(mark) != nullptr; }

// Runs the current case in a fresh process with the mark set in its environment, started
// through the wrapper's words when there are any (a sandbox, say); fails the test unless that
// run passed the one case. A skip there is this case's skip.
inline void run_alone_in_fresh_process(const char* mark, const std::vector<std::string>& wrapper = {}) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  ASSERT_NE(self, nullptr);
  std::vector<const gchar*> argv;
  for (const std::string& word : wrapper) argv.push_back(word.c_str());
  argv.insert(argv.end(), {self, filter.c_str(), nullptr});
  gchar** envp = g_environ_setenv(g_get_environ(), mark, "1", TRUE);
  envp = g_environ_unsetenv(envp, "GTEST_OUTPUT");
  gchar* out = nullptr;
  gint status = -1;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), envp, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                &out, nullptr, &status, &error);
  const std::string text = out != nullptr ? out : "";
  g_free(out);
  g_strfreev(envp);
  g_free(self);
  ASSERT_TRUE(ran) << (error != nullptr ? error->message : "");
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << text;
  if (text.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << "skipped alone: " << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

}  // namespace tw::testing
