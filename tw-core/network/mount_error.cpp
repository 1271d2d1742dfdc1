#include "tw-core/network/mount_error.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

std::string CredentialError::message() const {
  switch (kind) {
    case Kind::Unavailable:
      return translate(
          "The system keyring is unavailable. Credentials are reused in this window only; they cannot survive closing "
          "it.");
    case Kind::TimedOut: return translate("The system keyring did not answer in time.");
    case Kind::Cancelled: return translate("The keyring unlock was cancelled.");
    case Kind::Failed: break;
  }
  return translate("The system keyring reported an error.");
}

MountError MountError::message_text(std::string text) {
  MountError error(Kind::Message);
  error.text_ = std::move(text);
  return error;
}

MountError MountError::gio(GError* gerror) {
  MountError error(Kind::Gio);
  error.gio_ = std::shared_ptr<GError>(gerror, [](GError* e) {
    if (e != nullptr) g_error_free(e);
  });
  return error;
}

MountError MountError::credentials_not_removed(CredentialError credential) {
  MountError error(Kind::CredentialsNotRemoved);
  error.credential_ = std::move(credential);
  return error;
}

bool MountError::is_cancelled() const {
  // GVfs answers a sign-in the user closed with "failed, handled": nothing more to say.
  return kind_ == Kind::Cancelled ||
         (kind_ == Kind::Gio && (g_error_matches(gio_.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                                 g_error_matches(gio_.get(), G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED)));
}

ActionError MountError::action_error() const {
  if (is_cancelled()) return ActionError::cancelled();
  if (kind_ == Kind::Gio && gio_) return gio_error_text(g_error_copy(gio_.get()));
  // A failure given only as text stays text: it is no network failure the window would explain.
  if (kind_ == Kind::Message) return {ActionError::Kind::Message, text_};
  return {ActionError::Kind::Other, message()};
}

std::string MountError::message() const {
  switch (kind_) {
    case Kind::Message: return text_;
    case Kind::Gio: return network_error_text(system_error_from_glib(gio_.get())).text();
    case Kind::Cancelled: return translate("Operation cancelled.");
    case Kind::NotAFolder: return translate("This location is not a folder.");
    case Kind::VolumeGone: return translate("This volume is no longer available.");
    case Kind::NoMountForVolume: return translate("The system did not return a mount for this volume.");
    case Kind::OperationRunning: return translate("Finish the active file operation first.");
    case Kind::NoUserMount: return translate("This location has no active user-session mount.");
    case Kind::UnmountRefused: return translate("The system does not permit unmounting this location.");
    case Kind::NotEjectable: return translate("This device cannot be ejected.");
    case Kind::NotRemovable: return translate("This drive cannot be safely removed.");
    case Kind::SignOutBlocked:
      return translate("Finish active file operations in every Tidewell window before signing out.");
    case Kind::SignOutNeedsSmb: return translate("Select an SMB location to sign out.");
    case Kind::SignOutRunning: return translate("Sign-out is already in progress for this server.");
    case Kind::ServerSigningOut: return translate("This server is being signed out. Reopen it after sign-out finishes.");
    case Kind::ReconnectAfterSignOut: return translate("Sign-out is in progress. Reconnect after it finishes.");
    case Kind::CredentialConflict:
      return translate(
          "Multiple connections to a server or shared resource by the same user, using more than one user name, are not "
          "allowed. Disconnect all previous connections to the server or shared resource and try again.");
    case Kind::ServerMountsBusy:
      return translate(
          "The system cannot disconnect one of this server\u2019s mounts. Close other applications using it and try "
          "again.");
    case Kind::CredentialsNotRemoved: {
      const std::string advice = credential_.kind == CredentialError::Kind::Unavailable
                                     ? translate("Make sure the system keyring is running and try Sign out again.")
                                     : credential_.message();
      return translate_format("Disconnected, but saved credentials could not be removed. {advice}",
                              {{"advice", advice}});
    }
  }
  return text_;
}

}  // namespace tw
