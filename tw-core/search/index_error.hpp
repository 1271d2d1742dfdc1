// The one error type of the search index: every index operation gives its value or an
// IndexError, and windows and logs show its message as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/system_error/io_error.hpp"
#include "tw-core/system_error/operation_error.hpp"

namespace tw {

// A failed SQLite call: its result code and SQLite's own description.
struct DatabaseFailure {
  int code = 0;
  std::string description;
  friend bool operator==(const DatabaseFailure&, const DatabaseFailure&) = default;
};

struct IndexError {
  // Stored and compared by number: never reorder.
  enum class Kind : std::uint8_t {
    Invalid = 0,
    ServerShareList = 1,
    ConnectedDevice = 2,
    NotEnabled = 3,
    QueryTooLong = 4,
    EmptySavedSearch = 5,
    Cancelled = 6,
    EntryLimit = 7,
    TooLargeForAutomatic = 8,
    FolderTooLarge = 9,
    TooManyNewDirectories = 10,
    Listing = 11,
    StateFileRefused = 12,
    Io = 13,
    Database = 14,
    StartFailed = 15,
  };

  Kind kind = Kind::Invalid;
  // Invalid: the user text; Listing: the lister's error; StateFileRefused: the refusal;
  // Io: the path and its I/O error; Database: the SQLite failure; StartFailed: the I/O error.
  std::variant<std::monostate, std::string, ActionError, PrivateStorageError::Refused,
               PrivateStorageError::System, DatabaseFailure, IoError>
      payload;

  [[nodiscard]] static IndexError of(Kind kind);
  [[nodiscard]] static IndexError invalid(std::string text);
  [[nodiscard]] static IndexError listing(ActionError error);
  [[nodiscard]] static IndexError io(std::filesystem::path path, IoError error);
  [[nodiscard]] static IndexError database(int code, std::string description);
  [[nodiscard]] static IndexError start_failed(IoError error);
  // A refused state file or folder keeps its refusal; a system failure becomes Io.
  [[nodiscard]] static IndexError from_private_storage(PrivateStorageError error);

  // The translated user text.
  [[nodiscard]] std::string message() const;
};

}  // namespace tw
