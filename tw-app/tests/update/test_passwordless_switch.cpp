// The passwordless switch through stand-ins of pkexec and the helper: the exit status decides
// whether the attempt failed, and the system files what the switch shows afterwards.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tw-app/update/passwordless.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(PasswordlessSwitch, TheExitStatusDecidesAndTheSystemFilesShow) {
  char pattern[] = "/tmp/tw-passwordless-switch-XXXXXX";
  ASSERT_NE(g_mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  PasswordlessSupport support;
  support.pkexec = root / "pkexec";
  support.helper = root / "helper";
  support.rule = root / "rules.d/60-io.orvalend.Development.install-update.rules";
  support.marker = root / "marker";
  fs::create_directories(support.rule.parent_path());
  auto script = [](const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms(0755));
  };
  script(support.pkexec, "exec \"$@\"");
  struct Case {
    const char* name;
    bool turns_on;  // the helper leaves the rule behind
    int status;
    bool failed;
    bool enabled;
  };
  const Case cases[] = {
      {"turned on", true, 0, false, true},
      {"prompt dismissed", false, 126, false, false},
      {"approval refused", false, 127, false, false},
      {"failed after turning it on", true, 1, true, true},
      {"failed", false, 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(support.rule);
    script(support.helper, std::string(c.turns_on ? "touch '" + support.rule.string() + "'\n" : "") +
                               "[ \"$1\" = --enable-passwordless ] || exit 9\nexit " + std::to_string(c.status));
    std::optional<std::pair<bool, bool>> answer;
    set_passwordless_installation(support, true, [&](bool failed, bool enabled) { answer.emplace(failed, enabled); });
    while (!answer) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(answer->first, c.failed);
    EXPECT_EQ(answer->second, c.enabled);
  }
  // No pkexec at all is a failure, answered at once.
  fs::remove(support.pkexec);
  std::optional<bool> failed;
  set_passwordless_installation(support, false, [&](bool f, bool) { failed = f; });
  EXPECT_EQ(failed, true);
  fs::remove_all(root);
}

}  // namespace
}  // namespace tw
