// The error of whole item operations (recycle bin, links, new items, organizer runs).
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <utility>

#include "tw-core/system_error/io_error.hpp"
#include "tw-core/system_error/operation_error.hpp"

namespace tw {

struct FileOpError {
  enum class Kind : std::uint8_t {
    Cancelled,
    NotMounted,
    NotFound,
    PermissionDenied,
    Exists,
    NotSupported,
    NotDirectory,
    Other,
  };
  Kind kind = Kind::Other;
  std::string sentence;  // empty for Cancelled
  bool refusal = false;  // left undone on purpose, the sentence saying why (as NodeError's)

  [[nodiscard]] static FileOpError cancelled() { return {Kind::Cancelled, {}}; }
  [[nodiscard]] static FileOpError other(std::string sentence) {
    return {Kind::Other, std::move(sentence)};
  }
  [[nodiscard]] static FileOpError refused(std::string sentence) {
    return {Kind::Other, std::move(sentence), true};
  }
  // Takes the error and frees it; the sentence names the file the error concerns.
  [[nodiscard]] static FileOpError from_gio(GError* error);
  // A system error: missing, refused and existing items keep their kind, the rest is Other.
  [[nodiscard]] static FileOpError from_io(const IoError& error);
  // The coarser kind of a primitive's error, with its text unchanged.
  [[nodiscard]] static FileOpError from_node_error(const NodeError& error);

  // "Operation cancelled." (translated) for Cancelled, the sentence otherwise.
  [[nodiscard]] std::string message() const;
  friend bool operator==(const FileOpError&, const FileOpError&) = default;
};

}  // namespace tw
