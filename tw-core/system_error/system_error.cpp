/*
 * Reduces errno numbers, GLib errors and IoErrors to one fixed table of status codes with English
 * messages, and builds the sentences shown to the user from it. The code_for_ functions choose a
 * code, system_status finds its row, and translation waits until the text is requested. Wording
 * inside an error's message is also matched, since it can be more exact than the error's code.
 * Functions that take a non-const GError free it; those that take a const one leave it to the
 * caller. The message and log forms of NodeError and ActionError are defined here as well.
 */
#include "tw-core/system_error/system_error.hpp"

#include <cerrno>
#include <cstring>
#include <format>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// Marks the table's texts for the translators' template; they are translated when shown.
constexpr std::string_view mark_translatable(std::string_view text) { return text; }

// Every code returned by the functions below needs a row here, or system_status quietly turns it
// into the unspecified error. The messages double as translation keys, so changing a word also
// detaches its translations. Searches take the first match: 0x800704CF and 0x800704D0 share a
// sentence, and looking that sentence up gives 0x800704CF.
constexpr SystemStatus kStatuses[] = {
    {0x80070001, mark_translatable("Incorrect function.")},
    {0x80070002, mark_translatable("The system cannot find the file specified.")},
    {0x80070003, mark_translatable("The system cannot find the path specified.")},
    {0x80070004, mark_translatable("The system cannot open the file.")},
    {0x80070005, mark_translatable("Access is denied.")},
    {0x80070006, mark_translatable("The handle is invalid.")},
    {0x80070008, mark_translatable("Not enough memory resources are available to process this command.")},
    {0x8007000D, mark_translatable("The data is invalid.")},
    {0x80070011, mark_translatable("The system cannot move the file to a different disk drive.")},
    {0x80070013, mark_translatable("The media is write protected.")},
    {0x80070015, mark_translatable("The device is not ready.")},
    {0x800701B1, mark_translatable("A device which does not exist was specified.")},
    {0x80070020,
     mark_translatable("The process cannot access the file because it is being used by another process.")},
    {0x80070032, mark_translatable("The request is not supported.")},
    {0x80070035, mark_translatable("The network path was not found.")},
    {0x8007003B, mark_translatable("An unexpected network error occurred.")},
    {0x80070040, mark_translatable("The specified network name is no longer available.")},
    {0x80070043, mark_translatable("The network name cannot be found.")},
    {0x80070057, mark_translatable("The parameter is incorrect.")},
    {0x80070070, mark_translatable("There is not enough space on the disk.")},
    {0x80070079, mark_translatable("The semaphore timeout period has expired.")},
    {0x8007007B, mark_translatable("The filename, directory name, or volume label syntax is incorrect.")},
    {0x80070091, mark_translatable("The directory is not empty.")},
    {0x800700B7, mark_translatable("Cannot create a file when that file already exists.")},
    {0x800700CE, mark_translatable("The filename or extension is too long.")},
    {0x800700DF, mark_translatable("The file size exceeds the limit allowed and cannot be saved.")},
    {0x8007010B, mark_translatable("The directory name is invalid.")},
    {0x80070150, mark_translatable("An operation is not supported on a directory.")},
    {0x8007045D, mark_translatable("The request could not be performed because of an I/O device error.")},
    {0x80070483, mark_translatable("No application is associated with the specified file for this operation.")},
    {0x8007048F, mark_translatable("The device is not connected.")},
    {0x800704C7, mark_translatable("The operation was canceled by the user.")},
    {0x800704C9, mark_translatable("The remote computer refused the network connection.")},
    {0x800704CF, mark_translatable("The network location cannot be reached.")},
    {0x800704D0, mark_translatable("The network location cannot be reached.")},
    {0x800704D4, mark_translatable("The network connection was aborted by the local system.")},
    {0x8007050F,
     mark_translatable("The requested file operation failed because the storage quota was exceeded. To free up "
     "disk space, move files to a different location or delete unnecessary files. For more "
     "information, contact your system administrator.")},
    {0x8007052E, mark_translatable("The user name or password is incorrect.")},
    {0x80070570, mark_translatable("The file or directory is corrupted and unreadable.")},
    {0x800705B4, mark_translatable("This operation returned because the timeout period expired.")},
    {0x80070781, mark_translatable("The name of the file cannot be resolved by the system.")},
    {0x80071126, mark_translatable("The file or directory is not a reparse point.")},
    {0x80004005, mark_translatable("Unspecified error")},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(std::size(kStatuses) == 43);

// The common fallback; its row closes the table, so looking it up succeeds too.
constexpr std::uint32_t kUnspecified = 0x80004005;

SystemError status(std::uint32_t code) { return system_status(code); }

// An unmapped number gives nullopt and not kUnspecified, so system_error_from_io can go on to the
// text and kind, and system_error_in_text can skip the number.
std::optional<std::uint32_t> code_for_errno(int n) {
  switch (n) {
    case ENOENT: return 0x80070002;
    case ENFILE: case EMFILE: return 0x80070004;
    case EPERM: case EACCES: return 0x80070005;
    case EBADF: return 0x80070006;
    case ENOMEM: return 0x80070008;
    case EXDEV: return 0x80070011;
    case EROFS: return 0x80070013;
    case ENOMEDIUM: return 0x80070015;
    case EBUSY: case ETXTBSY: return 0x80070020;
    case ENOSYS: case EOPNOTSUPP: return 0x80070032;
    case EREMOTEIO: return 0x8007003B;
    case EPIPE: case ECONNRESET: case ESTALE: return 0x80070040;
    case EINVAL: return 0x80070057;
    case ENOSPC: return 0x80070070;
    case ETIMEDOUT: return 0x80070079;
    case EILSEQ: return 0x8007007B;
    case ENOTEMPTY: return 0x80070091;
    case EEXIST: return 0x800700B7;
    case ENAMETOOLONG: return 0x800700CE;
    case EFBIG: return 0x800700DF;
    case ENOTDIR: return 0x8007010B;
    case EISDIR: return 0x80070150;
    case EIO: return 0x8007045D;
    case ENXIO: case ENODEV: case ENOTCONN: case ESHUTDOWN: return 0x8007048F;
    case ECANCELED: return 0x800704C7;
    case ECONNREFUSED: return 0x800704C9;
    case ENETDOWN: case ENETUNREACH: return 0x800704CF;
    case EHOSTDOWN: case EHOSTUNREACH: return 0x800704D0;
    case ECONNABORTED: return 0x800704D4;
    case EDQUOT: return 0x8007050F;
    case EUCLEAN: return 0x80070570;
    case ELOOP: return 0x80070781;
    default: return std::nullopt;
  }
}

// Takes a bare code, so the caller must first have checked that the domain is G_IO_ERROR. Codes
// without a case, G_IO_ERROR_FAILED among them, become the unspecified error.
std::uint32_t code_for_gio(int code) {
  switch (code) {
    case G_IO_ERROR_NOT_INITIALIZED: return 0x80070001;
    case G_IO_ERROR_NOT_FOUND: return 0x80070002;
    case G_IO_ERROR_TOO_MANY_OPEN_FILES: return 0x80070004;
    case G_IO_ERROR_PERMISSION_DENIED: return 0x80070005;
    case G_IO_ERROR_CLOSED: return 0x80070006;
    case G_IO_ERROR_PARTIAL_INPUT: case G_IO_ERROR_INVALID_DATA: return 0x8007000D;
    case G_IO_ERROR_READ_ONLY: return 0x80070013;
    case G_IO_ERROR_NOT_MOUNTED: return 0x80070015;
    case G_IO_ERROR_BUSY: return 0x80070020;
    case G_IO_ERROR_NOT_REGULAR_FILE: case G_IO_ERROR_NOT_MOUNTABLE_FILE:
    case G_IO_ERROR_NOT_SUPPORTED: return 0x80070032;
    case G_IO_ERROR_HOST_NOT_FOUND: return 0x80070035;
    case G_IO_ERROR_BROKEN_PIPE: return 0x80070040;  // also G_IO_ERROR_CONNECTION_CLOSED
    case G_IO_ERROR_INVALID_ARGUMENT: return 0x80070057;
    case G_IO_ERROR_NO_SPACE: return 0x80070070;
    case G_IO_ERROR_TIMED_OUT: return 0x80070079;
    case G_IO_ERROR_INVALID_FILENAME: return 0x8007007B;
    case G_IO_ERROR_NOT_EMPTY: return 0x80070091;
    case G_IO_ERROR_EXISTS: case G_IO_ERROR_WOULD_MERGE: return 0x800700B7;
    case G_IO_ERROR_FILENAME_TOO_LONG: return 0x800700CE;
    case G_IO_ERROR_NOT_DIRECTORY: return 0x8007010B;
    case G_IO_ERROR_IS_DIRECTORY: return 0x80070150;
    case G_IO_ERROR_NOT_CONNECTED: case G_IO_ERROR_NO_SUCH_DEVICE: return 0x8007048F;
    // GIO reports FAILED_HANDLED when a helper has already dealt with the user; it gets the same
    // status as a cancellation.
    case G_IO_ERROR_CANCELLED: case G_IO_ERROR_FAILED_HANDLED: return 0x800704C7;
    case G_IO_ERROR_CONNECTION_REFUSED: return 0x800704C9;
    case G_IO_ERROR_NETWORK_UNREACHABLE: case G_IO_ERROR_PROXY_FAILED:
    case G_IO_ERROR_PROXY_AUTH_FAILED: case G_IO_ERROR_PROXY_NEED_AUTH:
    case G_IO_ERROR_PROXY_NOT_ALLOWED: return 0x800704CF;
    case G_IO_ERROR_HOST_UNREACHABLE: return 0x800704D0;
    case G_IO_ERROR_TOO_MANY_LINKS: return 0x80070781;
    case G_IO_ERROR_NOT_SYMBOLIC_LINK: return 0x80071126;
    default: return kUnspecified;
  }
}

// For the G_FILE_ERROR domain only, because the numbers overlap with GIO's: 1 is
// G_FILE_ERROR_ISDIR here and gives 0x80070150, while code_for_gio reads 1 as NOT_FOUND and gives
// 0x80070002.
std::uint32_t code_for_file_error(int code) {
  switch (code) {
    case G_FILE_ERROR_NOENT: return 0x80070002;
    case G_FILE_ERROR_MFILE: case G_FILE_ERROR_NFILE: return 0x80070004;
    case G_FILE_ERROR_ACCES: case G_FILE_ERROR_PERM: return 0x80070005;
    case G_FILE_ERROR_BADF: return 0x80070006;
    case G_FILE_ERROR_NOMEM: return 0x80070008;
    case G_FILE_ERROR_ROFS: return 0x80070013;
    case G_FILE_ERROR_TXTBSY: return 0x80070020;
    case G_FILE_ERROR_NOSYS: return 0x80070032;
    case G_FILE_ERROR_PIPE: return 0x80070040;
    case G_FILE_ERROR_INVAL: return 0x80070057;
    case G_FILE_ERROR_NOSPC: return 0x80070070;
    case G_FILE_ERROR_EXIST: return 0x800700B7;
    case G_FILE_ERROR_NAMETOOLONG: return 0x800700CE;
    case G_FILE_ERROR_NOTDIR: return 0x8007010B;
    case G_FILE_ERROR_ISDIR: return 0x80070150;
    case G_FILE_ERROR_IO: return 0x8007045D;
    case G_FILE_ERROR_NXIO: case G_FILE_ERROR_NODEV: return 0x8007048F;
    case G_FILE_ERROR_LOOP: return 0x80070781;
    default: return kUnspecified;
  }
}

// The last resort of system_error_from_io, after number and text. Connection kinds have no case:
// made with from_errno, ECONNREFUSED is resolved by its number, but of_kind(ConnectionRefused)
// ends as the unspecified error.
std::uint32_t code_for_kind(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound: return 0x80070002;
    case IoErrorKind::PermissionDenied: return 0x80070005;
    case IoErrorKind::OutOfMemory: return 0x80070008;
    case IoErrorKind::InvalidData: case IoErrorKind::UnexpectedEof: return 0x8007000D;
    case IoErrorKind::ReadOnlyFilesystem: return 0x80070013;
    case IoErrorKind::ResourceBusy: case IoErrorKind::ExecutableFileBusy: return 0x80070020;
    case IoErrorKind::Unsupported: return 0x80070032;
    case IoErrorKind::InvalidInput: return 0x80070057;
    case IoErrorKind::StorageFull: return 0x80070070;
    case IoErrorKind::TimedOut: return 0x80070079;
    case IoErrorKind::AlreadyExists: return 0x800700B7;
    case IoErrorKind::InvalidFilename: return 0x800700CE;
    case IoErrorKind::Interrupted: return 0x800704C7;
    default: return kUnspecified;
  }
}

void log_system_error(std::string_view text) {
  // A small buffer that grows; formatting never stops the conversion.
  GString* line = g_string_sized_new(128);
  g_string_append(line, "System error: ");
  // The length is passed because a string_view need not end in NUL.
  g_string_append_len(line, text.data(), static_cast<gssize>(text.size()));
  // The text goes in as an argument, not as the format, so a percent sign in a file name is
  // printed and not interpreted.
  g_log(G_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "%s", line->str);
  g_string_free(line, TRUE);
}

// Strips ASCII white space only. The result points into the caller's text and is valid no longer
// than that; a blank text gives an empty view.
std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// The status whose message, or the translation of it, is the whole text.
std::optional<SystemError> status_named_by(std::string_view text) {
  for (const auto& s : kStatuses) {
    // Both forms are compared because the text may have been translated already. The result
    // carries the English message, since text() translates it again from there.
    if (text == s.message || text == translate(s.message)) {
      return SystemError{std::string(s.message), s.code};
    }
  }
  return std::nullopt;
}

// For display only: bytes that are not UTF-8 are replaced, so the result may no longer open the
// file.
std::string display_path(const char* path) {
  gchar* valid = g_utf8_make_valid(path, -1);
  std::string text(valid);
  g_free(valid);
  return text;
}

// The name a quoted part of a GIO message shows: a path as it is, a URI as its local path or
// its parse name.
std::string quoted_name(const std::string& quoted) {
  if (quoted.starts_with('/')) return quoted;
  GFile* file = g_file_new_for_uri(quoted.c_str());
  std::string name;
  if (gchar* path = g_file_get_path(file)) {
    name = display_path(path);
    g_free(path);
  } else {
    gchar* parse_name = g_file_get_parse_name(file);
    name = parse_name != nullptr ? parse_name : quoted;
    g_free(parse_name);
  }
  g_object_unref(file);
  return name;
}

}  // namespace

// Translates at each call, while message stays English; network_error_text depends on that when it
// compares messages.
std::string SystemError::text() const { return translate(message); }

// Pads the code to eight hex digits, as in "Error 0x80070005: Access is denied." The named
// placeholders let a translation change their order.
std::string SystemError::caption() const {
  const std::string code_text = std::format("0x{:08X}", code);
  const std::string message_text = text();
  return translate_format("Error {code}: {message}",
                          {{"code", code_text}, {"message", message_text}});
}

std::span<const SystemStatus> system_status_table() noexcept { return kStatuses; }

// An unknown code is not preserved: the result carries kUnspecified as its code, and
// network_error_text uses that difference to recognise codes outside the table.
SystemError system_status(std::uint32_t code) {
  for (const auto& s : kStatuses) {
    if (s.code == code) return SystemError{std::string(s.message), s.code};
  }
  return SystemError{"Unspecified error", kUnspecified};
}

SystemError unspecified_system_error() { return system_status(kUnspecified); }

std::optional<SystemError> system_error_for_errno(int number) {
  if (auto code = code_for_errno(number)) return status(*code);
  return std::nullopt;
}

// Looks for the system's wording at the end of a longer message. "Error opening /a: No such file
// or directory (os error 2)" loses its suffix, then everything up to the last ": ", and the rest
// matches ENOENT, giving 0x80070002.
std::optional<SystemError> system_error_in_text(std::string_view text) {
  text = trim(text);
  constexpr std::string_view kOsError = " (os error ";
  if (const auto at = text.rfind(kOsError);
      at != std::string_view::npos && at + kOsError.size() < text.size() && text.ends_with(')')) {
    // The suffix has to go first, or its closing bracket would make the next step take "os error
    // 2" as the candidate.
    text = text.substr(0, at);
  }
  std::string_view candidate;
  // A closing bracket takes precedence over a colon: "Failed: x (Permission denied)" yields
  // "Permission denied".
  if (const auto open = text.rfind(" ("); text.ends_with(')') && open != std::string_view::npos) {
    candidate = text.substr(open + 2, text.size() - 1 - (open + 2));
  } else if (const auto colon = text.rfind(": "); colon != std::string_view::npos) {
    candidate = text.substr(colon + 2);
  } else {
    candidate = text;
  }
  candidate = trim(candidate);
  if (candidate.empty()) return std::nullopt;
  // 133 is the highest errno on common Linux platforms. Numbers without a status are skipped
  // before the comparison, and the lowest matching number wins.
  for (int n = 1; n <= 133; ++n) {
    const auto code = code_for_errno(n);
    if (!code) continue;
    const char* english = strerrordesc_np(n);
    // GLib's own messages use the locale's wording, so that form is recognised as well.
    if ((english != nullptr && candidate == english) || candidate == g_strerror(n)) {
      return status(*code);
    }
  }
  return std::nullopt;
}

// The message is tried before the code because GIO often reports a plain FAILED. With "Error
// writing file: Input/output error" the text gives 0x8007045D, while the code alone would give the
// unspecified error. The domain is checked before a code is read, as each domain numbers its codes
// on its own.
SystemError system_error_from_glib(const GError* error) {
  if (error == nullptr) return unspecified_system_error();
  const char* message = error->message != nullptr ? error->message : "";
  log_system_error(message);
  if (auto found = system_error_in_text(message)) return *found;
  if (error->domain == G_IO_ERROR) return status(code_for_gio(error->code));
  if (error->domain == G_FILE_ERROR) return status(code_for_file_error(error->code));
  if (error->domain == G_RESOLVER_ERROR) {
    if (error->code == G_RESOLVER_ERROR_NOT_FOUND ||
        error->code == G_RESOLVER_ERROR_TEMPORARY_FAILURE) {
      return status(0x80070035);
    }
    return status(0x8007003B);
  }
  return unspecified_system_error();
}

// Goes from the most exact evidence to the least: number, text, kind. The text counts here only if
// it is a complete table sentence; wording inside a longer text is left to system_error_text.
SystemError system_error_from_io(const IoError& error) {
  log_system_error(error.description());
  if (error.os_error) {
    if (auto found = system_error_for_errno(*error.os_error)) return *found;
  }
  if (error.text) {
    if (auto found = status_named_by(*error.text)) return *found;
  }
  return status(code_for_kind(error.kind));
}

// Rewords a status for a network location: "The system cannot find the file specified." becomes
// "The network name cannot be found." The result has the new code as well as the new message.
SystemError network_error_text(const SystemError& s) {
  const SystemError own = system_status(s.code);
  // Only an unchanged table row is reworded. A status with its own message, or with a code outside
  // the table, is returned as it came.
  if (own.code != s.code || own.message != s.message) return s;
  switch (s.code) {
    case 0x80070002:
    case 0x80070003:
    case 0x80070079:
    case 0x800704C9:
    case 0x800704CF:
    case 0x800704D0:
    case 0x800705B4: return status(0x80070043);
    case 0x800704D4: return status(0x80070040);
    default: return s;
  }
}

// Keeps what the error's own text says and replaces just the system wording in it: "a.txt:
// Permission denied" becomes "a.txt: " followed by the translated "Access is denied."
std::string system_error_text(const IoError& error) {
  if (error.inner) return error.inner->message();
  // Stands before the text check because it also writes the log line, so errors with a text are
  // logged too.
  const SystemError s = system_error_from_io(error);
  if (!error.text) return s.text();
  const std::string& t = *error.text;
  // A table sentence is complete already and is returned in the language it came in.
  if (status_named_by(t)) return t;
  if (const auto colon = t.rfind(": "); colon != std::string::npos) {
    if (auto found = system_error_in_text(std::string_view(t).substr(colon + 2))) {
      return t.substr(0, colon) + ": " + found->text();
    }
    // With a colon but no known wording after it, the text is returned whole.
    return t;
  }
  if (auto found = system_error_in_text(t)) return found->text();
  return t;
}

// Puts the file's name before the status sentence when the GLib message reveals one: "Error
// opening file “/tmp/a”: Permission denied" gives "/tmp/a: Access is denied." in the user's
// language. Without a recognisable name the sentence stands alone.
std::string file_error_text(const GError* error) {
  const std::string m = system_error_from_glib(error).text();
  if (error == nullptr || error->message == nullptr) return m;
  const std::string_view message = error->message;

  constexpr std::string_view kOpen = "\u201C";
  constexpr std::string_view kClose = "\u201D";
  if (const auto open = message.find(kOpen); open != std::string_view::npos) {
    // The quotation marks take several bytes in UTF-8, so the name starts after kOpen.size()
    // bytes, not one.
    const auto start = open + kOpen.size();
    const auto close = message.find(kClose, start);
    // An unclosed or empty quotation ends the search; the unquoted form below is not tried.
    if (close == std::string_view::npos || close == start) return m;
    return quoted_name(std::string(message.substr(start, close - start))) + ": " + m;
  }

  // For messages without curly quotes. The last ": " ends the part that may hold the name, so an
  // earlier colon can belong to the path, and the first " /" starts it, so the path may contain
  // spaces.
  const auto colon = message.rfind(": ");
  if (colon == std::string_view::npos) return m;
  const std::string_view before = message.substr(0, colon);
  const auto slash = before.find(" /");
  if (slash == std::string_view::npos) return m;
  std::string_view name = before.substr(slash + 1);
  // Drops a bracketed remark after the path: "/tmp/a (details)" becomes "/tmp/a".
  if (before.ends_with(')')) {
    if (const auto paren = name.rfind(" ("); paren != std::string_view::npos &&
                                              paren + 2 < name.size()) {
      name = name.substr(0, paren);
    }
  }
  return std::string(name) + ": " + m;
}

// Takes ownership of the error and frees it, so the caller must not use it afterwards. The kind
// comes from GIO codes only; an error of another domain keeps Failed but still gets its own
// sentence. Null gives Failed with the unspecified sentence.
NodeError io_error_from_glib(GError* error) {
  NodeError result;
  result.sentence = file_error_text(error);
  result.kind = NodeError::Kind::Failed;
  if (error != nullptr && error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_NOT_FOUND: result.kind = NodeError::Kind::NotFound; break;
      case G_IO_ERROR_EXISTS: result.kind = NodeError::Kind::Exists; break;
      case G_IO_ERROR_NO_SPACE: result.kind = NodeError::Kind::NoSpace; break;
      case G_IO_ERROR_PERMISSION_DENIED:
        result.kind = NodeError::Kind::PermissionDenied;
        break;
      case G_IO_ERROR_NOT_SUPPORTED: result.kind = NodeError::Kind::NotSupported; break;
      case G_IO_ERROR_NOT_MOUNTED: result.kind = NodeError::Kind::NotMounted; break;
      case G_IO_ERROR_BUSY: result.kind = NodeError::Kind::Busy; break;
      // A cancelled step is a cancellation wherever it happens, never a failure to report.
      case G_IO_ERROR_CANCELLED:
        result.kind = NodeError::Kind::Cancelled;
        // Cancelled carries no sentence, in line with NodeError::cancelled(); message() supplies
        // the text.
        result.sentence.clear();
        break;
      default: break;
    }
  }
  if (error != nullptr) g_error_free(error);
  return result;
}

// Sentence and kind are worked out separately: a StorageFull error with the text "x" becomes
// NoSpace with the sentence "x".
NodeError io_error_user_text(IoError error) {
  NodeError result;
  result.sentence = system_error_text(error);
  switch (error.kind) {
    case IoErrorKind::NotFound: result.kind = NodeError::Kind::NotFound; break;
    case IoErrorKind::PermissionDenied: result.kind = NodeError::Kind::PermissionDenied; break;
    case IoErrorKind::AlreadyExists: result.kind = NodeError::Kind::Exists; break;
    case IoErrorKind::StorageFull: result.kind = NodeError::Kind::NoSpace; break;
    case IoErrorKind::ResourceBusy:
    case IoErrorKind::ExecutableFileBusy: result.kind = NodeError::Kind::Busy; break;
    default: result.kind = NodeError::Kind::Failed; break;
  }
  return result;
}

// Frees the error like io_error_from_glib, but puts no file name before the sentence. A
// cancellation skips the conversion and is therefore not logged either.
GioFailure gio_error_text(GError* error) {
  using Kind = ActionError::Kind;
  Kind kind = Kind::Other;
  if (error != nullptr && error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_NOT_MOUNTED: kind = Kind::NotMounted; break;
      case G_IO_ERROR_PERMISSION_DENIED: kind = Kind::PermissionDenied; break;
      case G_IO_ERROR_NOT_FOUND: kind = Kind::NotFound; break;
      case G_IO_ERROR_NOT_DIRECTORY: kind = Kind::NotDirectory; break;
      case G_IO_ERROR_NOT_SUPPORTED: kind = Kind::NotSupported; break;
      case G_IO_ERROR_NOT_CONNECTED: kind = Kind::NotConnected; break;
      case G_IO_ERROR_CANCELLED: kind = Kind::Cancelled; break;
      default: break;
    }
  }
  GioFailure failure{kind, {}};
  // Has to come before g_error_free, since it reads the message.
  if (kind != Kind::Cancelled) failure.sentence = system_error_from_glib(error).text();
  if (error != nullptr) g_error_free(error);
  return failure;
}

// Codes outside 1 to 47 become 0, the value of G_IO_ERROR_FAILED. A null error or another domain
// gives kOtherErrorDomain instead, so callers can tell the two cases apart.
int gio_error_code(const GError* error) noexcept {
  if (error == nullptr || error->domain != G_IO_ERROR) return kOtherErrorDomain;
  return (error->code >= 1 && error->code <= 47) ? error->code : 0;
}

// Here 0 is a real code, G_FILE_ERROR_EXIST, and passes through. Negative codes and those from 24
// up become G_FILE_ERROR_FAILED, which is 24 itself.
int file_error_code(const GError* error) noexcept {
  if (error == nullptr || error->domain != G_FILE_ERROR) return kOtherErrorDomain;
  if (error->code < 0) return G_FILE_ERROR_FAILED;
  return error->code < 24 ? error->code : G_FILE_ERROR_FAILED;
}

std::string NodeError::message() const {
  if (kind == Kind::Cancelled) return translate("Operation cancelled.");
  return sentence;
}

namespace {

// Fixed English names for logs, not translated.
const char* node_error_kind_name(NodeError::Kind kind) {
  switch (kind) {
    case NodeError::Kind::Cancelled: return "Cancelled";
    case NodeError::Kind::NotFound: return "NotFound";
    case NodeError::Kind::Exists: return "Exists";
    case NodeError::Kind::NotMounted: return "NotMounted";
    case NodeError::Kind::NotSupported: return "NotSupported";
    case NodeError::Kind::ReplaceUnsupported: return "ReplaceUnsupported";
    case NodeError::Kind::RecoveryRequired: return "RecoveryRequired";
    case NodeError::Kind::PermissionDenied: return "PermissionDenied";
    case NodeError::Kind::NoSpace: return "NoSpace";
    case NodeError::Kind::Busy: return "Busy";
    case NodeError::Kind::InsideSource: return "InsideSource";
    case NodeError::Kind::Failed: break;
  }
  return "Failed";
}

// The text in double quotes, with quotes, backslashes, control and unprintable characters escaped.
std::string quoted_for_log(std::string_view text) {
  std::string out = "\"";
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    // GLib takes a NUL for a broken sequence: it is written as an escape of its own.
    const gunichar c = *at == '\0' ? 0 : g_utf8_get_char_validated(at, end - at);
    // GLib returns -1 for an invalid sequence and -2 for one cut off at the end. Moving on by a
    // single byte lets decoding resume at the next character, so a stray byte between a and b
    // costs neither letter.
    if (c == gunichar(-1) || c == gunichar(-2)) {
      // Not UTF-8: the byte stands for one replacement character.
      out += "\\u{fffd}";
      ++at;
      continue;
    }
    const char* next = c == 0 ? at + 1 : g_utf8_next_char(at);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (g_unichar_iscntrl(c) || !g_unichar_isprint(c)) out += std::format("\\u{{{:x}}}", std::uint32_t(c));
        else out.append(at, next);
        break;
    }
    at = next;
  }
  return out + "\"";
}

}  // namespace

// NotFound with the sentence a "b" gives NotFound("a \"b\""). Escaping turns line breaks in the
// sentence into \n, so the short form stays on one line.
std::string NodeError::diagnostic_text(bool multi_line) const {
  if (kind == Kind::Cancelled) return "Cancelled";
  const std::string quoted = quoted_for_log(sentence);
  if (multi_line) return std::string(node_error_kind_name(kind)) + "(\n    " + quoted + ",\n)";
  return std::string(node_error_kind_name(kind)) + "(" + quoted + ")";
}

// The two kinds with fixed texts are translated at each call, so their sentence field is ignored
// even if it is filled.
std::string ActionError::message() const {
  if (kind == Kind::Cancelled) return translate("Operation cancelled.");
  if (kind == Kind::NotPinnable) {
    return translate("Only folders and network shares can be pinned to Quick access.");
  }
  return sentence;
}

}  // namespace tw
