// The one error of mounting, unmounting, ejecting, safe removal and signing out, each kind
// with exactly one user sentence; and the error of the keyring that holds credentials.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tw-core/system_error/operation_error.hpp"

namespace tw {

struct CredentialError {
  enum class Kind : std::uint8_t { Unavailable, TimedOut, Cancelled, Failed };
  Kind kind = Kind::Failed;
  std::string detail;  // the keyring's own error (Failed), never shown

  [[nodiscard]] std::string message() const;
  friend bool operator==(const CredentialError&, const CredentialError&) = default;
};

class MountError {
 public:
  enum class Kind : std::uint8_t {
    Message,
    Gio,
    Cancelled,
    NotAFolder,
    VolumeGone,
    NoMountForVolume,
    OperationRunning,
    NoUserMount,
    UnmountRefused,
    NotEjectable,
    NotRemovable,
    SignOutBlocked,
    SignOutNeedsSmb,
    SignOutRunning,
    ServerSigningOut,
    ReconnectAfterSignOut,
    CredentialConflict,
    ServerMountsBusy,
    CredentialsNotRemoved,
  };

  MountError(Kind kind) : kind_(kind) {}  // NOLINT: a plain kind converts
  [[nodiscard]] static MountError message_text(std::string text);
  // Takes the error.
  [[nodiscard]] static MountError gio(GError* error);
  [[nodiscard]] static MountError credentials_not_removed(CredentialError error);

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] const GError* gio_error() const { return gio_.get(); }
  [[nodiscard]] const CredentialError& credential_error() const { return credential_; }
  // A cancelled operation, of either form: consumers show nothing for it.
  [[nodiscard]] bool is_cancelled() const;

  // The translated user sentence.
  [[nodiscard]] std::string message() const;
  // As a failure of the window's own roads: a GIO error keeps its kind, a cancel stays one.
  [[nodiscard]] ActionError action_error() const;

 private:
  Kind kind_;
  std::string text_;
  std::shared_ptr<GError> gio_;
  CredentialError credential_;
};

}  // namespace tw
