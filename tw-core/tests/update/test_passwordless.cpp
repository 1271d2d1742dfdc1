// Whether updates install without a password, read from a stand-in of the system files: the
// installed rule decides, and only where its folder is closed to us the marker does.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tw-core/update/passwordless.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Lays out a private copy of the system paths under /tmp, and every path in support_ points into
// it, so the results do not depend on what the machine has installed. Only the parent folders are
// made: a test begins with no template, no rule and no marker, and writes those it needs.
class Passwordless : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because g_mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/tw-passwordless-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    root_ = pattern;
    support_.helper = root_ / "opt/tidewell/libexec/tidewell-install-update";
    support_.rule_template = root_ / "usr/share/tidewell/install-update.rules";
    support_.rule = root_ / "etc/polkit-1/rules.d/60-io.orvalend.Development.install-update.rules";
    support_.marker = root_ / "var/lib/tidewell/install-updates-without-password";
    for (const fs::path& path : {support_.rule_template, support_.rule, support_.marker})
      fs::create_directories(path.parent_path());
  }
  void TearDown() override {
    // The last closed case leaves the rules folder with mode 0, and remove_all could not list it
    // until access is given back.
    fs::permissions(support_.rule.parent_path(), fs::perms(0755));
    fs::remove_all(root_);
  }
  fs::path root_;
  PasswordlessSupport support_;
};

TEST_F(Passwordless, OnlyTheFullPackageWithARealTemplateOffersIt) {
  const std::optional<fs::path> helper = support_.helper;
  // The helper is named but the template is not written yet, so the helper alone is not enough.
  EXPECT_FALSE(passwordless_support(Installation::DebianPackage, helper, support_).has_value());
  std::ofstream(support_.rule_template) << "rule\n";
  auto support = passwordless_support(Installation::DebianPackage, helper, support_);
  ASSERT_TRUE(support.has_value());
  EXPECT_EQ(passwordless_command(*support, true),
            (std::vector<std::string>{"/usr/bin/pkexec", helper->string(), "--enable-passwordless"}));
  EXPECT_EQ(passwordless_command(*support, false).back(), "--disable-passwordless");
  EXPECT_FALSE(passwordless_support(Installation::DebianPackage, std::nullopt, support_).has_value());
  EXPECT_FALSE(passwordless_support(Installation::Flatpak, helper, support_).has_value());
  // The same template is now reached through a link: its content can still be read, yet the offer
  // is withdrawn.
  fs::rename(support_.rule_template, root_ / "elsewhere");
  fs::create_symlink(root_ / "elsewhere", support_.rule_template);
  EXPECT_FALSE(passwordless_support(Installation::DebianPackage, helper, support_).has_value());
}

TEST_F(Passwordless, TheRuleDecidesAndTheMarkerOnlyBehindAClosedFolder) {
  struct Case {
    const char* name;
    const char* rule;  // nullptr: none; "link": a link to a regular file
    // Read like rule: nullptr for none, "link" for a link, otherwise the exact bytes to write.
    const char* marker;
    bool closed;  // the rules folder may not be read
    bool enabled;
  };
  const Case cases[] = {
      {"a rule", "rule", nullptr, false, true},
      {"no rule, whatever the marker", nullptr, "on\n", false, false},
      {"a rule that is a link", "link", nullptr, false, false},
      {"closed, marker on", nullptr, "on\n", true, true},
      {"closed, marker without its line feed", nullptr, "on", true, false},
      {"closed, marker with a second line", nullptr, "on\nx\n", true, false},
      {"closed, marker is a link", nullptr, "link", true, false},
      {"closed, no marker", nullptr, nullptr, true, false},
  };
  const fs::path folder = support_.rule.parent_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.closed && ::geteuid() == 0) continue;  // the administrator reads every folder
    // Opened before the removals, since a closed case leaves mode 0 behind and removing the rule
    // would then fail.
    fs::permissions(folder, fs::perms(0755));
    fs::remove(support_.rule);
    fs::remove(support_.marker);
    // The target holds "on\n", the very bytes that enable as a regular marker, so a refused link
    // is refused for being a link.
    const fs::path target = root_ / "target";
    std::ofstream(target) << "on\n";
    if (c.rule != nullptr) {
      if (std::string_view(c.rule) == "link") fs::create_symlink(target, support_.rule);
      else std::ofstream(support_.rule) << c.rule;
    }
    if (c.marker != nullptr) {
      if (std::string_view(c.marker) == "link") fs::create_symlink(target, support_.marker);
      else std::ofstream(support_.marker) << c.marker;
    }
    // Closed last, because the rule has to be created inside the folder first.
    if (c.closed) fs::permissions(folder, fs::perms(0));
    EXPECT_EQ(passwordless_enabled(support_), c.enabled);
  }
}

}  // namespace
}  // namespace tw
