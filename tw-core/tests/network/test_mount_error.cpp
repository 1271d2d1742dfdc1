// Every mount error has one sentence: the fixed ones, a GIO failure in its network wording,
// a carried text untouched, and the keyring advice of a sign-out that kept its credentials.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/network/mount_error.hpp"

namespace tw {
namespace {

using K = MountError::Kind;

TEST(MountErrors, FixedSentences) {
  struct Case {
    K kind;
    const char* sentence;
  };
  const std::vector<Case> cases = {
      {K::Cancelled, "Operation cancelled."},
      {K::NotAFolder, "This location is not a folder."},
      {K::VolumeGone, "This volume is no longer available."},
      {K::NoMountForVolume, "The system did not return a mount for this volume."},
      {K::OperationRunning, "Finish the active file operation first."},
      {K::NoUserMount, "This location has no active user-session mount."},
      {K::UnmountRefused, "The system does not permit unmounting this location."},
      {K::NotEjectable, "This device cannot be ejected."},
      {K::NotRemovable, "This drive cannot be safely removed."},
      {K::SignOutBlocked,
       "Finish active file operations in every Tidewell window before signing out."},
      {K::SignOutNeedsSmb, "Select an SMB location to sign out."},
      {K::SignOutRunning, "Sign-out is already in progress for this server."},
      {K::ServerSigningOut, "This server is being signed out. Reopen it after sign-out finishes."},
      {K::ReconnectAfterSignOut, "Sign-out is in progress. Reconnect after it finishes."},
      {K::CredentialConflict,
       "Multiple connections to a server or shared resource by the same user, using more than one "
       "user name, are not "
       "allowed. Disconnect all previous connections to the server or shared resource and try "
       "again."},
      {K::ServerMountsBusy,
       "The system cannot disconnect one of this server\u2019s mounts. Close other applications "
       "using it and try "
       "again."},
  };
  for (const auto& c : cases) EXPECT_EQ(MountError(c.kind).message(), c.sentence) << int(c.kind);
  // A carried text is shown as it is, with no second translation.
  EXPECT_EQ(MountError::message_text("Cancel").message(), "Cancel");
}

TEST(MountErrors, GioFailuresInNetworkWording) {
  struct Case {
    GQuark domain;
    int code;
    const char* text;
    const char* sentence;
  };
  const std::vector<Case> cases = {
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "nope", "The network name cannot be found."},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "slow", "The network name cannot be found."},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "no", "The network name cannot be found."},
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "no", "Access is denied."},
  };
  for (const auto& c : cases) {
    const MountError error = MountError::gio(g_error_new_literal(c.domain, c.code, c.text));
    EXPECT_EQ(error.message(), c.sentence) << c.code;
    EXPECT_FALSE(error.is_cancelled());
  }
  EXPECT_TRUE(
      MountError::gio(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "x")).is_cancelled());
  EXPECT_TRUE(MountError(K::Cancelled).is_cancelled());
  // GVfs ends a mount whose sign-in the user closed with "handled": it was said already.
  EXPECT_TRUE(
      MountError::gio(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED, "x")).is_cancelled());
  // The error can be copied to several consumers and is freed with the last one.
  const MountError first = MountError::gio(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "x"));
  const MountError second = first;
  EXPECT_EQ(first.gio_error(), second.gio_error());
}

TEST(MountErrors, AsFailuresOfTheWindowsRoads) {
  using A = ActionError::Kind;
  struct Case {
    MountError error;
    A kind;
    const char* sentence;  // empty: any
  };
  const std::vector<Case> cases = {
      {MountError::gio(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "x")), A::PermissionDenied, ""},
      {MountError::gio(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED, "x")), A::Cancelled, ""},
      {MountError(K::Cancelled), A::Cancelled, ""},
      {MountError(K::NotAFolder), A::Other, "This location is not a folder."},
      {MountError::message_text("Typed wrong."), A::Message, "Typed wrong."},
  };
  for (const auto& c : cases) {
    const ActionError failure = c.error.action_error();
    EXPECT_EQ(failure.kind, c.kind) << c.error.message();
    if (*c.sentence != 0) {
      EXPECT_EQ(failure.sentence, c.sentence);
    }
  }
}

TEST(MountErrors, CredentialsThatWereNotRemoved) {
  struct Case {
    CredentialError::Kind kind;
    const char* ending;
  };
  const std::vector<Case> cases = {
      {CredentialError::Kind::Unavailable,
       "Make sure the system keyring is running and try Sign out again."},
      {CredentialError::Kind::TimedOut, "The system keyring did not answer in time."},
      {CredentialError::Kind::Cancelled, "The keyring unlock was cancelled."},
      {CredentialError::Kind::Failed, "The system keyring reported an error."},
  };
  for (const auto& c : cases) {
    const std::string sentence =
        MountError::credentials_not_removed({c.kind, "dbus said no"}).message();
    EXPECT_EQ(sentence,
              std::string("Disconnected, but saved credentials could not be removed. ") + c.ending);
  }
  const CredentialError unavailable{CredentialError::Kind::Unavailable, {}};
  EXPECT_EQ(unavailable.message(),
            "The system keyring is unavailable. Credentials are reused in this window only; they "
            "cannot survive "
            "closing it.");
}

}  // namespace
}  // namespace tw
