/*
 * Turns three lower-level failures, a GLib error, a system IoError and a NodeError, into one value
 * made of a coarse kind and a finished sentence. Each converter picks the kind with a switch, and
 * what has no kind of its own here ends as Other. Cancellation carries no sentence, so message
 * supplies its text when asked.
 */
#include "tw-core/gio_node/file_op_error.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

FileOpError FileOpError::from_gio(GError* error) {
  Kind kind = Kind::Other;
  // Codes are numbers that mean something within one domain, so an equal code from another domain
  // must not be matched. A null error also stays Other.
  if (error != nullptr && error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED: kind = Kind::Cancelled; break;
      case G_IO_ERROR_NOT_MOUNTED: kind = Kind::NotMounted; break;
      case G_IO_ERROR_NOT_FOUND: kind = Kind::NotFound; break;
      case G_IO_ERROR_PERMISSION_DENIED: kind = Kind::PermissionDenied; break;
      case G_IO_ERROR_EXISTS: kind = Kind::Exists; break;
      case G_IO_ERROR_NOT_SUPPORTED: kind = Kind::NotSupported; break;
      case G_IO_ERROR_NOT_DIRECTORY: kind = Kind::NotDirectory; break;
      default: break;
    }
  }
  FileOpError result{kind, {}};
  // The sentence is read out of the error, so this has to come before the free below.
  if (kind != Kind::Cancelled) result.sentence = file_error_text(error);
  if (error != nullptr) g_error_free(error);
  return result;
}

FileOpError FileOpError::from_io(const IoError& error) {
  Kind kind = Kind::Other;
  switch (error.kind) {
    case IoErrorKind::NotFound: kind = Kind::NotFound; break;
    case IoErrorKind::PermissionDenied: kind = Kind::PermissionDenied; break;
    case IoErrorKind::AlreadyExists: kind = Kind::Exists; break;
    default: break;
  }
  return {kind, system_error_text(error)};
}

FileOpError FileOpError::from_node_error(const NodeError& error) {
  using K = NodeError::Kind;
  switch (error.kind) {
    case K::Cancelled: return cancelled();
    case K::NotFound: return {Kind::NotFound, error.sentence};
    case K::Exists: return {Kind::Exists, error.sentence};
    case K::NotMounted: return {Kind::NotMounted, error.sentence};
    case K::NotSupported:
    case K::ReplaceUnsupported: return {Kind::NotSupported, error.sentence};
    case K::PermissionDenied: return {Kind::PermissionDenied, error.sentence};
    case K::RecoveryRequired:
    case K::NoSpace:
    case K::Busy:
    case K::InsideSource:
    case K::Failed: break;
  }
  // The refusal flag travels on this path alone; the kinds returned above leave it false.
  return {Kind::Other, error.sentence, error.refusal};
}

std::string FileOpError::message() const {
  if (kind == Kind::Cancelled) return translate("Operation cancelled.");
  return sentence;
}

}  // namespace tw
