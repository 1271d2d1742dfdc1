/*
 * Builds IoError values from the sources a failure can have (an errno, a text, a bare kind or a
 * GError) and turns them back into text. The factories fill in just the fields their source
 * provides, and description() relies on that: it uses the first field that is set, in a fixed
 * order. The kind is a coarse classification, while os_error keeps the exact number for later
 * lookups.
 */
#include "tw-core/system_error/io_error.hpp"

#include <cerrno>
#include <cstring>
#include <format>

namespace tw {

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// kind. The strings are static and untranslated, and the caller must not free them.
const char* io_error_kind_description(IoErrorKind kind) noexcept {
  switch (kind) {
    case IoErrorKind::NotFound: return "entity not found";
    case IoErrorKind::PermissionDenied: return "permission denied";
    case IoErrorKind::ConnectionRefused: return "connection refused";
    case IoErrorKind::ConnectionReset: return "connection reset";
    case IoErrorKind::HostUnreachable: return "host unreachable";
    case IoErrorKind::NetworkUnreachable: return "network unreachable";
    case IoErrorKind::ConnectionAborted: return "connection aborted";
    case IoErrorKind::NotConnected: return "not connected";
    case IoErrorKind::AddrInUse: return "address in use";
    case IoErrorKind::AddrNotAvailable: return "address not available";
    case IoErrorKind::NetworkDown: return "network down";
    case IoErrorKind::BrokenPipe: return "broken pipe";
    case IoErrorKind::AlreadyExists: return "entity already exists";
    case IoErrorKind::WouldBlock: return "operation would block";
    case IoErrorKind::NotADirectory: return "not a directory";
    case IoErrorKind::IsADirectory: return "is a directory";
    case IoErrorKind::DirectoryNotEmpty: return "directory not empty";
    case IoErrorKind::ReadOnlyFilesystem: return "read-only filesystem or storage medium";
    case IoErrorKind::StaleNetworkFileHandle: return "stale network file handle";
    case IoErrorKind::InvalidInput: return "invalid input parameter";
    case IoErrorKind::InvalidData: return "invalid data";
    case IoErrorKind::TimedOut: return "timed out";
    case IoErrorKind::WriteZero: return "write zero";
    case IoErrorKind::StorageFull: return "no storage space";
    case IoErrorKind::NotSeekable: return "seek on unseekable file";
    case IoErrorKind::QuotaExceeded: return "quota exceeded";
    case IoErrorKind::FileTooLarge: return "file too large";
    case IoErrorKind::ResourceBusy: return "resource busy";
    case IoErrorKind::ExecutableFileBusy: return "executable file busy";
    case IoErrorKind::Deadlock: return "deadlock";
    case IoErrorKind::CrossesDevices: return "cross-device link or rename";
    case IoErrorKind::TooManyLinks: return "too many links";
    case IoErrorKind::InvalidFilename: return "invalid filename";
    case IoErrorKind::ArgumentListTooLong: return "argument list too long";
    case IoErrorKind::Interrupted: return "operation interrupted";
    case IoErrorKind::Unsupported: return "unsupported";
    case IoErrorKind::UnexpectedEof: return "unexpected end of file";
    case IoErrorKind::OutOfMemory: return "out of memory";
    case IoErrorKind::Other: break;
  }
  return "other error";
}

// Several numbers may share a kind, such as EACCES and EPERM, so the number cannot be recovered
// from the result.
IoErrorKind io_error_kind_for_errno(int number) noexcept {
  switch (number) {
    case E2BIG: return IoErrorKind::ArgumentListTooLong;
    case EADDRINUSE: return IoErrorKind::AddrInUse;
    case EADDRNOTAVAIL: return IoErrorKind::AddrNotAvailable;
    case EBUSY: return IoErrorKind::ResourceBusy;
    case ECONNABORTED: return IoErrorKind::ConnectionAborted;
    case ECONNREFUSED: return IoErrorKind::ConnectionRefused;
    case ECONNRESET: return IoErrorKind::ConnectionReset;
    case EDEADLK: return IoErrorKind::Deadlock;
    case EDQUOT: return IoErrorKind::QuotaExceeded;
    case EEXIST: return IoErrorKind::AlreadyExists;
    case EFBIG: return IoErrorKind::FileTooLarge;
    case EHOSTUNREACH: return IoErrorKind::HostUnreachable;
    case EINTR: return IoErrorKind::Interrupted;
    case EINVAL: return IoErrorKind::InvalidInput;
    case EISDIR: return IoErrorKind::IsADirectory;
    case ELOOP: return IoErrorKind::TooManyLinks;  // the platform's "filesystem loop" kind
    case ENOENT: return IoErrorKind::NotFound;
    case ENOMEM: return IoErrorKind::OutOfMemory;
    case ENOSPC: return IoErrorKind::StorageFull;
    case ENOSYS: return IoErrorKind::Unsupported;
    case EMLINK: return IoErrorKind::TooManyLinks;
    case ENAMETOOLONG: return IoErrorKind::InvalidFilename;
    case ENETDOWN: return IoErrorKind::NetworkDown;
    case ENETUNREACH: return IoErrorKind::NetworkUnreachable;
    case ENOTCONN: return IoErrorKind::NotConnected;
    case ENOTDIR: return IoErrorKind::NotADirectory;
    case ENOTEMPTY: return IoErrorKind::DirectoryNotEmpty;
    case EPIPE: return IoErrorKind::BrokenPipe;
    case EROFS: return IoErrorKind::ReadOnlyFilesystem;
    case ESPIPE: return IoErrorKind::NotSeekable;
    case ESTALE: return IoErrorKind::StaleNetworkFileHandle;
    case ETIMEDOUT: return IoErrorKind::TimedOut;
    case ETXTBSY: return IoErrorKind::ExecutableFileBusy;
    case EXDEV: return IoErrorKind::CrossesDevices;
    case EACCES:
    case EPERM: return IoErrorKind::PermissionDenied;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this case covers both.
    case EAGAIN: return IoErrorKind::WouldBlock;
    default: return IoErrorKind::Other;
  }
}

// The number is stored even when its kind is Other, so system_error_from_io can still find a
// status for a number this file does not classify.
IoError IoError::from_errno(int number) {
  IoError error;
  error.kind = io_error_kind_for_errno(number);
  error.os_error = number;
  return error;
}

// Call it directly after the failed system call: another library call in between, even a
// successful one, may overwrite errno.
IoError IoError::last_os_error() { return from_errno(errno); }

// os_error stays empty, so description() returns this text without an error number after it.
IoError IoError::with_text(IoErrorKind kind, std::string text) {
  IoError error;
  error.kind = kind;
  error.text = std::move(text);
  return error;
}

IoError IoError::of_kind(IoErrorKind kind) {
  IoError error;
  error.kind = kind;
  return error;
}

// Copies the message, domain and code, so the caller may free the GError afterwards. text is set
// even for a null error, which means description() does not go on to the wording of the kind.
IoError IoError::from_gerror(const GError* gerror) {
  IoError error;
  error.kind = IoErrorKind::Other;
  error.text = (gerror != nullptr && gerror->message != nullptr) ? gerror->message : "";
  if (gerror != nullptr) error.gio = std::pair{gerror->domain, gerror->code};
  return error;
}

// The order matters: an inner error outranks the number, the number outranks the text, and the
// kind comes last. from_errno(ENOENT) on Linux gives "No such file or directory (os error 2)".
std::string IoError::description() const {
  if (inner) return inner->message();
  if (os_error) {
    // strerrordesc_np gives the untranslated English text whatever the locale, the same wording
    // system_error_in_text compares with. It returns null for a number it does not know, and 9999
    // then reads "Unknown error 9999 (os error 9999)".
    const char* desc = strerrordesc_np(*os_error);
    if (desc == nullptr) return std::format("Unknown error {} (os error {})", *os_error, *os_error);
    return std::format("{} (os error {})", desc, *os_error);
  }
  if (text) return *text;
  return io_error_kind_description(kind);
}

// Unlike description(), this names the outer kind too: kind Interrupted around a cancelled
// NodeError gives "operation interrupted: Cancelled".
std::string IoError::diagnostic_text() const {
  if (inner) return std::format("{}: {}", io_error_kind_description(kind), inner->diagnostic_text());
  return description();
}

}  // namespace tw
