// The error values that failed operations hand upwards, each with its user sentence.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tw {

// The error of an item primitive. Every kind but Cancelled carries its user sentence.
struct NodeError {
  enum class Kind : std::uint8_t {
    Cancelled,
    NotFound,
    Exists,
    NotMounted,
    NotSupported,
    ReplaceUnsupported,
    RecoveryRequired,
    PermissionDenied,
    NoSpace,
    Busy,
    InsideSource,
    Failed,
  };

  Kind kind = Kind::Failed;
  std::string sentence;
  // Left undone on purpose, and the sentence says why: it is told as it stands, not as an
  // unexpected error.
  bool refusal = false;

  [[nodiscard]] static NodeError cancelled() { return {Kind::Cancelled, {}}; }
  [[nodiscard]] static NodeError failed(std::string sentence) {
    return {Kind::Failed, std::move(sentence)};
  }
  [[nodiscard]] static NodeError refused(std::string sentence) {
    return {Kind::Failed, std::move(sentence), true};
  }

  // "Operation cancelled." (translated) for Cancelled, the carried sentence otherwise.
  [[nodiscard]] std::string message() const;
  // The form for logs: `Cancelled`, or the kind's name and the sentence quoted and escaped,
  // `NotFound("…")`; `multi_line` puts the quoted sentence on an indented line of its own.
  [[nodiscard]] std::string diagnostic_text(bool multi_line = false) const;
  friend bool operator==(const NodeError&, const NodeError&) = default;
};

// The failure of an item action or a folder listing; the failure of a GIO call made for one.
// Every kind but Cancelled and NotPinnable carries its sentence.
struct ActionError {
  enum class Kind : std::uint8_t {
    NotMounted,
    PermissionDenied,
    NotFound,
    NotDirectory,
    NotSupported,
    NotConnected,
    Cancelled,
    Message,  // a failure given only as text, such as an address that cannot be used
    NotPinnable,
    Other,
    InvalidAddress = Message,
  };

  Kind kind = Kind::Other;
  std::string sentence;

  [[nodiscard]] static ActionError cancelled() { return {Kind::Cancelled, {}}; }

  // The user text: the two fixed texts translated, every other kind its sentence unchanged.
  [[nodiscard]] std::string message() const;
  friend bool operator==(const ActionError&, const ActionError&) = default;
};

using GioFailure = ActionError;

}  // namespace tw
