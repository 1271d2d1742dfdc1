// The diagnosis report's derived members and its text, and the checks of the program's own
// small files on a folder of stand-ins: content, links, unreadable files and a FIFO.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tw-core/update/diagnosis.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(ManagedFiles, OnlyTheExactContentInARegularFileIsCurrent) {
  char pattern[] = "/tmp/tw-managed-XXXXXX";
  ASSERT_NE(g_mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const std::string content = "[Desktop Entry]\nName=Tidewell\n";
  std::ofstream(dir / "current") << content;
  std::ofstream(dir / "extra") << content << "\n";
  fs::create_symlink(dir / "current", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::ofstream(dir / "large") << std::string(70000, 'x');
  std::ofstream(dir / "latin1") << "Caf\xe9\n";
  struct Case {
    const char* name;
    ManagedFileState state;
  };
  const Case cases[] = {
      {"current", ManagedFileState::Current}, {"extra", ManagedFileState::Different},
      {"link", ManagedFileState::Link},       {"missing", ManagedFileState::Missing},
      {"fifo", ManagedFileState::Different},  {"large", ManagedFileState::Different},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = check_managed_file({dir / c.name, content});
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(*state, c.state);
  }
  auto latin1 = check_managed_file({dir / "latin1", "Café\n"});
  ASSERT_FALSE(latin1.has_value());
  EXPECT_EQ(latin1.error().path, dir / "latin1");

  const ManagedFile current{dir / "current", content};
  EXPECT_TRUE(all_managed_files_current({}));
  EXPECT_TRUE(all_managed_files_current(std::vector<ManagedFile>{current, current}));
  for (const char* other : {"link", "missing", "fifo", "latin1"})
    EXPECT_FALSE(all_managed_files_current(std::vector<ManagedFile>{current, {dir / other, content}})) << other;
  if (::geteuid() != 0) {
    fs::permissions(dir / "current", fs::perms(0));
    EXPECT_FALSE(all_managed_files_current(std::vector<ManagedFile>{current}));
  }
  fs::remove_all(dir);
}

TEST(IntegrationReport, TheRunningInstanceIsComparedOnlyWhenThereIsOne) {
  const RuntimeIdentity installed{"2.1.3", 1, std::string(64, 'a')};
  RuntimeIdentity other_build = installed;
  other_build.build = std::string(64, 'b');
  struct Case {
    const char* name;
    std::optional<std::string> owner;
    std::optional<RuntimeIdentity> running;
    std::optional<bool> matches;
    bool legacy;
  };
  const Case cases[] = {
      {"nothing runs", std::nullopt, std::nullopt, std::nullopt, false},
      {"an older release that cannot tell", ":1.7", std::nullopt, false, true},
      {"the same build", ":1.7", installed, true, false},
      {"the same version, another build", ":1.7", other_build, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IntegrationReport report = build_integration_report(installed, c.owner, c.running, "{}", {});
    EXPECT_EQ(report.matches, c.matches);
    EXPECT_EQ(report.legacy_process, c.legacy);
  }
  ShowInFolderReport show{":1.9", "Tidewell", true, false};
  const std::string text =
      write_integration_report(build_integration_report(installed, std::nullopt, std::nullopt, R"({"error":"x"})", show));
  EXPECT_EQ(text, R"({
  "installed": {
    "version": "2.1.3",
    "protocol": 1,
    "build": ")" + std::string(64, 'a') + R"("
  },
  "owner": null,
  "running": null,
  "matches": null,
  "legacyProcess": false,
  "associations": {
    "error": "x"
  },
  "showInFolder": {
    "owner": ":1.9",
    "ownerLabel": "Tidewell",
    "ownedByTidewell": true,
    "enabled": false
  }
})");
}

}  // namespace
}  // namespace tw
