// The I/O error of the program's own system calls: a kind, and either the operating system's
// error number, a text of its own, or just the kind. Its description follows the form the
// system error table recognises ("<strerror text> (os error N)").
#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tw-core/system_error/operation_error.hpp"

namespace tw {

enum class IoErrorKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  HostUnreachable,
  NetworkUnreachable,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  NetworkDown,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  StaleNetworkFileHandle,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  StorageFull,
  NotSeekable,
  QuotaExceeded,
  FileTooLarge,
  ResourceBusy,
  ExecutableFileBusy,
  Deadlock,
  CrossesDevices,
  TooManyLinks,
  InvalidFilename,
  ArgumentListTooLong,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  Other,
};

// The English description of a kind, as used when an error has neither number nor text.
[[nodiscard]] const char* io_error_kind_description(IoErrorKind kind) noexcept;
// The kind the platform gives an error number.
[[nodiscard]] IoErrorKind io_error_kind_for_errno(int number) noexcept;

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  std::optional<int> os_error;     // errno, when the error came from the system
  std::optional<std::string> text;  // a text of its own
  // A GIO error carried along (domain and code), when the text came from one.
  std::optional<std::pair<GQuark, int>> gio;
  // The operation error this failure stands for (a cancellation found before a read): its user
  // text is the failure's.
  std::optional<NodeError> inner;

  [[nodiscard]] static IoError from_errno(int number);
  // The current errno.
  [[nodiscard]] static IoError last_os_error();
  [[nodiscard]] static IoError with_text(IoErrorKind kind, std::string text);
  [[nodiscard]] static IoError of_kind(IoErrorKind kind);
  // Kind Other with the GError's message; the error is not consumed.
  [[nodiscard]] static IoError from_gerror(const GError* error);

  [[nodiscard]] std::string description() const;
  // The form for logs: the description, or the kind and the inner error's own form.
  [[nodiscard]] std::string diagnostic_text() const;
};

}  // namespace tw
