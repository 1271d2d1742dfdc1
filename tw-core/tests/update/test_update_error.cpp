/*
 * Pins down the texts made from an UpdateError: the sentence for the user, the name of its kind
 * and the debug form with its fields. Errors are built by the factory functions, or by
 * UpdateError::of when a kind alone is enough, and then turned into text. The tests share no state
 * and need no files or programs, since the paths in them are only text.
 */
#include <gtest/gtest.h>

#include "tw-core/update/update_error.hpp"

namespace tw {
namespace {

using Kind = UpdateError::Kind;
using namespace std::chrono_literals;

TEST(UpdateError, MessagesFillTheirFields) {
  struct Case {
    UpdateError error;
    std::string message;
  };
  // A negative exit status is printed with its sign, as in -9. Two installation kinds share one
  // sentence, because the advice is the same for both. A storage error has its path added in
  // brackets after the sentence.
  const Case cases[] = {
      {UpdateError::check_refused(403), "GitHub refused the update check (HTTP 403). Try again later."},
      {UpdateError::download_refused(404),
       "GitHub could not provide the installer (HTTP 404). Nothing was installed."},
      {UpdateError::install_failed("E: broken"), "Installation was cancelled or failed. E: broken"},
      {UpdateError::package_tool_failed("/usr/bin/apt-get", 100),
       "The package tool /usr/bin/apt-get failed (exit status 100)."},
      {UpdateError::package_tool_failed("/usr/bin/apt-get", -9),
       "The package tool /usr/bin/apt-get failed (exit status -9)."},
      {UpdateError::package_tool_timed_out("/usr/bin/dpkg-query", std::chrono::duration<std::uint64_t>(30)),
       "The package tool /usr/bin/dpkg-query did not finish within 30 seconds."},
      {UpdateError::install_unavailable(Installation::Flatpak),
       "This build is a Flatpak. Update Tidewell with GNOME Software or flatpak update."},
      {UpdateError::install_unavailable(Installation::OtherPackage),
       "This build was installed by a system package manager. Update Tidewell with it, for example in GNOME "
       "Software."},
      {UpdateError::install_unavailable(Installation::DebianPackageWithoutTools),
       "In-app installation requires the installed Debian package and polkit. Use GitHub Releases for this build."},
      {UpdateError::install_unavailable(Installation::Unpackaged),
       "In-app installation requires the installed Debian package and polkit. Use GitHub Releases for this build."},
      {UpdateError::from_storage(PrivateStorageError{
           PrivateStorageError::Refused{PrivateStorageRefusal::FolderNotPrivate, "/tmp/c/updates"}}),
       "Application state directory must be owned by this user. (/tmp/c/updates)"},
      {UpdateError::of(Kind::QuitRefused), "Wait for the application update to finish before quitting."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.debug_text());
    EXPECT_EQ(c.error.message(), c.message);
  }
}

TEST(UpdateError, IoNamesThePathBeforeTheSystemSentence) {
  // The system's sentence for ENOENT can differ by platform and locale, so only the path in front
  // and the presence of more text after it are checked.
  const UpdateError error = UpdateError::io("/usr/bin/pkexec", IoError::from_errno(ENOENT));
  EXPECT_EQ(error.kind, Kind::Io);
  EXPECT_TRUE(error.message().starts_with("/usr/bin/pkexec: ")) << error.message();
  EXPECT_GT(error.message().size(), std::string_view("/usr/bin/pkexec: ").size());
}

TEST(UpdateError, EveryKindHasAMessageAndAName) {
  // Counts from 0 up to QuitRefused, so it covers the whole enumeration only while the values are
  // consecutive and QuitRefused stays last. A kind added after it would not be visited.
  for (int k = 0; k <= static_cast<int>(Kind::QuitRefused); ++k) {
    // Built from the kind alone, so the message must also work when no status, path or program was
    // given.
    const UpdateError error = UpdateError::of(static_cast<Kind>(k));
    EXPECT_FALSE(error.message().empty()) << k;
    EXPECT_NE(update_error_kind_name(error.kind), "Unknown") << k;
  }
}

TEST(UpdateError, DebugFormNamesTheKindAndItsFields) {
  // A kind without fields is just its name; braces appear once there is a field to show.
  EXPECT_EQ(UpdateError::of(Kind::NoStableRelease).debug_text(), "NoStableRelease");
  EXPECT_EQ(UpdateError::check_refused(403).debug_text(), "CheckRefused { status: 403 }");
  const std::string timed_out = UpdateError::package_tool_timed_out("/usr/bin/dpkg-deb", std::chrono::duration<std::uint64_t>(30)).debug_text();
  // Checks the order of the two fields and leaves open how the limit is written.
  EXPECT_LT(timed_out.find("program"), timed_out.find("limit")) << timed_out;
}

}  // namespace
}  // namespace tw
